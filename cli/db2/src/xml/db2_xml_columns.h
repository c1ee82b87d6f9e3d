// A new XML column of a registered table in either storage kind (see db2_xml_columns.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend/xml.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;
struct DB_DBTUNE_KEYWORD;

namespace vyr::db2 {

// The column made; the engine storage writes its new column id into it, the native one
// may add the row-id column to the registration.
int db_xml_column_create(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                         DB_REGINFO* registration);

// The registration's business and adds tables as statements name them, and its id
// generator.
std::u16string db_xml_business_table(const DB_REGINFO& reg);
std::u16string db_xml_adds_table(const DB_REGINFO& reg);
std::u16string db_xml_generator(const DB_REGINFO& reg);
// The value indexes of a native column on one of the registration's tables (the adds
// table's with `adds`): one over all text without an index, else one per tag; -317 for a
// tag's data type no value index takes, -477 for a name too long.
int db_xml_value_indexes(DB_INSTANCE* inst, const DB_XMLINDEX_INFO* index, const DB_REGINFO& reg,
                         const std::u16string& table, const std::u16string& column, int32_t ordinal, bool adds,
                         const DB_DBTUNE_KEYWORD* keyword);

}  // namespace vyr::db2

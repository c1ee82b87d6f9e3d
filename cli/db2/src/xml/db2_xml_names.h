// The tables and names of DB2's XML columns: the catalogue tables in the current
// database, a column's document and index-values tables in its table's owner's schema.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/db2_names.h"

#include "vyr/backend/xml.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;
struct DB_DBTUNE_KEYWORD;

namespace vyr::db2 {

// "<owner>.VYR_XML_DOC<n>" and "<owner>.VYR_XML_IDX<n>": a column's tables live beside its
// table, whoever is connected, so every reader finds them (the name alone without an owner).
std::u16string db_xml_doc_table(std::u16string_view owner, int32_t column_id);
std::u16string db_xml_idx_table(std::u16string_view owner, int32_t column_id);
// The owner of the column's table, from its qualified name (the connected user for a name
// without one).
std::u16string db_xml_column_owner(const DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column);
// Document ids of column n come from the registration's generator under this type + n.
constexpr int32_t kXmlDocumentIdType = 1000;
// Whether the registration has adds and deletes tables.
bool db_xml_versioned(const DB_REGINFO& reg);
// The decimal text of a number, for the names made of one.
std::u16string db_xml_number(int64_t n);
// Whether the index has an index-values table (a shared or a column's own index).
bool db_xml_has_index_table(const DB_XMLINDEX_INFO* index);
// The column's keyword record (null without a keyword): -87 for a keyword DBTUNE does not
// hold.
int db_xml_keyword(DB_INSTANCE* inst, int64_t registration_flags, const VYRWCHAR* keyword,
                   const DB_DBTUNE_KEYWORD** out);
// A parameter of the keyword's ("" without a keyword or a value).
std::u16string db_xml_param(const DB_DBTUNE_KEYWORD* keyword, int32_t param);

}  // namespace vyr::db2

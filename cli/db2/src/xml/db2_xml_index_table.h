// The index-values table of an engine-storage XML column, its text-search indexes, and
// the column's load mode, in which its indexes are dropped for a bulk load.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend/xml.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// A statement of the XML code's DDL on the primary connection, committed after success,
// its failure the extended error.
int db_xml_ddl(DB_INSTANCE* inst, const std::u16string& sql);
// A text-search index of the connected user's schema over `column` of `table` (qualified
// by its owner), with the keyword's options.
int db_xml_text_index_create(DB_INSTANCE* inst, const std::u16string& index, const std::u16string& table,
                             const char16_t* column, const DB_REGINFO* registration, const VYRWCHAR* keyword);
// A text-search index of the connected user's dropped; with `missing_ok` one Text Search
// does not know counts as dropped.
int db_xml_text_index_drop(DB_INSTANCE* inst, const std::u16string& index, bool missing_ok);
// " ORGANIZE BY ROW " on DB2 10.5 and later, which would otherwise organise by column.
std::u16string db_xml_organize_by_row(const DB_INSTANCE* inst);
// A DBTUNE clause appended to DDL: 0, or -66 for one that would end the statement.
int db_xml_clause(const std::u16string& clause);

}  // namespace vyr::db2

// DB2 Text Search indexes of XML columns, made, refreshed and dropped through Text
// Search's own procedures: every name and option reaches the call as a bound value.
#pragma once

#include <cstdint>

#include "tables/db2_table_triggers.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The longest index name Text Search keeps.
constexpr size_t kTextIndexNameChars = 160;

// A text-search index of the connected user's schema on the table's column (both
// upper-cased), with the options the keyword's full-text parameters give (none without
// a keyword). -56 for an index name wider than Text Search keeps, -322 for a table or
// column that is no name, -87 for a keyword DBTUNE does not hold, else the call's code.
int db_text_index_create(DB_INSTANCE* inst, const VYRWCHAR* index, const VYRWCHAR* column, const VYRWCHAR* table,
                         const DB_REGINFO* registration, const VYRWCHAR* keyword);
// Brings the connected user's text-search index up to date with its table.
int db_text_index_update(DB_INSTANCE* inst, const VYRWCHAR* index);
// A text-search index dropped by its catalogue names (a table's drop does this first).
int db_text_index_drop(DB_INSTANCE* inst, const Db2ObjectName& index);

}  // namespace vyr::db2

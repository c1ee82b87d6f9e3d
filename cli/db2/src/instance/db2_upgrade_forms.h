// What an upgrade of the catalogue tables asks of each build's DBMS: the reorganisation
// an altered table needs, and the column registry's statement for its XML columns.
#pragma once

#include <string>

struct DB_INSTANCE;

namespace vyr::db2 {

// `bare` is the table's name in the admin schema; `failure` the log line (with %d) of a
// failed reorganisation. 0 or the failure's code.
int db_upgraded_table_reorganise(DB_INSTANCE* inst, const char16_t* bare, const char* failure);

// The UPDATE that gives the XML columns of the column registry `table` their size and
// storage flags.
std::u16string db_column_registry_upgrade_sql(const std::u16string& table);

}  // namespace vyr::db2

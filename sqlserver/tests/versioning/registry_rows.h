// The table registry's result columns as the scripted driver describes them: in the
// scans' order (database, table, owner) or in the order of the reads by id and name
// (table, owner, database).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "vyr/odbc/scripted.h"

namespace msstest {

inline void registry_columns(vyr::odbc::ScriptedOdbc& odbc, bool scan_order) {
  odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  const char* scan[] = {"database_name", "table_name", "owner", "rowid_column", "description"};
  const char* read[] = {"table_name", "owner", "database_name", "rowid_column", "description"};
  for (const char* c : scan_order ? scan : read) odbc.column(c, SQL_WVARCHAR, 128, 0, true);
  odbc.column("object_flags", SQL_INTEGER, 10, 0, false);
  odbc.column("registration_date", SQL_INTEGER, 10, 0, false);
  odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  odbc.column("minimum_id", SQL_BIGINT, 19, 0, true);
  odbc.column("imv_view_name", SQL_WVARCHAR, 128, 0, true);
}

}  // namespace msstest

// The described columns of a VYR_versions read, for the tests that answer one.
#pragma once

#include <sql.h>

#include "vyr/odbc/scripted.h"

namespace msstest {

inline void version_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("name", SQL_WVARCHAR, 64, 0, false);
  odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc.column("version_id", SQL_INTEGER, 10, 0, false);
  odbc.column("status", SQL_INTEGER, 10, 0, false);
  odbc.column("state_id", SQL_BIGINT, 19, 0, false);
  odbc.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc.column("parent_name", SQL_WVARCHAR, 64, 0, true);
  odbc.column("parent_owner", SQL_WVARCHAR, 32, 0, true);
  odbc.column("parent_version_id", SQL_INTEGER, 10, 0, true);
  odbc.column("creation_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
}

}  // namespace msstest

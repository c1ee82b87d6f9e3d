// The catalogue query of a table's indexes (key columns in key order) as the scripted
// driver expects it, with its described columns; rows follow with odbc.row().
#pragma once

#include <string>

#include <sql.h>
#include <sqlext.h>

#include "vyr/odbc/scripted.h"

namespace msstest {

// `table` the table's name the query binds, where given.
inline void expect_index_list(vyr::odbc::ScriptedOdbc& odbc, const std::string& table = "") {
  odbc.expect(
      "SELECT i.name, c.name, cast(i.is_unique as INTEGER),  cast(ic.is_descending_key as INTEGER),i.type FROM  "
      "sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = ic.object_id  AND i.index_id = ic.index_id "
      "INNER JOIN sys.columns c ON   ic.object_id = c.object_id AND ic.column_id = c.column_id WHERE  i.object_id = "
      "object_id(?) AND i.is_hypothetical = 0 AND ic.key_ordinal > 0 ORDER BY i.index_id, ic.key_ordinal");
  if (!table.empty()) odbc.binds({table});
  odbc.column("index", SQL_WVARCHAR, 128, 0, false);
  odbc.column("column", SQL_WVARCHAR, 128, 0, false);
  odbc.column("is_unique", SQL_INTEGER, 10, 0, false);
  odbc.column("is_descending", SQL_INTEGER, 10, 0, false);
  odbc.column("type", SQL_INTEGER, 10, 0, false);
}

}  // namespace msstest

// The catalogue query of a table's metadata columns as the scripted driver answers it:
// the text without defaults and rights, and its ten columns described.
#pragma once

#include "vyr/odbc/scripted.h"

namespace msstest {

inline void expect_table_metadata_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect(
      "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,    t2.name,c.is_identity,c.is_computed,"
      "o.type FROM sys.columns c INNER JOIN sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN "
      "sys.objects o ON o.object_id = c.object_id     LEFT OUTER JOIN sys.types t2 on t.system_type_id = "
      "t2.user_type_id WHERE o.name = ? and  schema_name(o.schema_id) = ?     ORDER BY c.column_id");
  for (const char* c : {"name", "type"}) odbc.column(c, SQL_WVARCHAR, 128, 0, true);
  for (const char* c : {"is_nullable", "max_length", "precision", "scale"}) odbc.column(c, SQL_INTEGER, 10, 0, true);
  odbc.column("base", SQL_WVARCHAR, 128, 0, true);
  odbc.column("is_identity", SQL_INTEGER, 10, 0, true);
  odbc.column("is_computed", SQL_INTEGER, 10, 0, true);
  odbc.column("type", SQL_VARCHAR, 2, 0, true);
}

}  // namespace msstest

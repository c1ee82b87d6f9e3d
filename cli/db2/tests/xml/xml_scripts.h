// Statements the XML cases script alike.
#pragma once

#include <string>

#include <sql.h>

#include "db2_scripted.h"

namespace db2test {

// The drop of one of the connected user's tables: its triggers and text-search indexes
// (none), then the table.
inline void expect_owned_table_drop(const char* table) {
  for (const char* sql : {"SELECT TRIGSCHEMA, TRIGNAME FROM SYSCAT.TRIGGERS WHERE TABSCHEMA = ? AND TABNAME = ?",
                          "SELECT INDSCHEMA, INDNAME FROM SYSIBMTS.TSINDEXES WHERE TABSCHEMA = ? AND TABNAME = ?"}) {
    scripted_db2().expect(sql);
    scripted_db2().binds({"GIS", table});
    scripted_db2().column("1", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("2", SQL_VARCHAR, 128, 0, false);
  }
  scripted_db2().expect(("DROP TABLE GIS." + std::string(table)).c_str());
}

}  // namespace db2test

// Statements the XML cases script alike.
#pragma once

#include <string>

#include <sql.h>

#include "db2_scripted.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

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

// GIS.BOOKS, registration 12: the table of the XPath cases.
inline DB_REGINFO books_registration() {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"BOOKS");
  return reg;
}

}  // namespace db2test

// The DBMS's type names the table DDL writes, asked of the driver once per process: the
// first case of a program to create or alter a table scripts the lookups.
#pragma once

#include <utility>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "catalog/ifx_describe.h"
#include "tables/ifx_table_create.h"

namespace ifxtest {

inline void script_type_names_once(vyr::odbc::ScriptedOdbc& odbc, DB_INSTANCE* inst) {
  static bool asked = false;
  if (asked) return;
  asked = true;
  const std::pair<int, const char*> types[] = {{SQL_INTEGER, "integer"}, {SQL_SMALLINT, "smallint"},
                                               {vyr::informix::kSqlInfxBigint, "bigint"}, {SQL_CHAR, "char"},
                                               {SQL_VARCHAR, "varchar"}, {SQL_DOUBLE, "float"},
                                               {SQL_DECIMAL, "decimal"}, {vyr::informix::kSqlInfxClob, "clob"},
                                               {-102, "blob"}};
  for (const auto& [type, name] : types) {
    odbc.expect_type_info(type);
    odbc.column("TYPE_NAME", SQL_WVARCHAR, 128, 0, false);
    odbc.row({name});
  }
  vyr::informix::IfxTypeNames names;
  ASSERT_EQ(vyr::informix::db_table_type_names(inst, &names), 0);
  EXPECT_EQ(names.decimal, u"decimal") << "NUMERIC shares DECIMAL's name";
}

}  // namespace ifxtest

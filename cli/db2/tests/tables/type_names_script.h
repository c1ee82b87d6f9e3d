// The driver's type information a first table creation or column addition reads, as
// the scripted driver answers it.
#pragma once

#include <utility>

#include <sql.h>

#include "db2_scripted.h"

namespace db2test {

// The driver's type information of a type on `connection`: its first column the name.
inline void expect_type_info(int connection, int type) {
  scripted_db2().expect_type_info(type);
  scripted_db2().on_connection(connection);
  scripted_db2().column("TYPE_NAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().column("DATA_TYPE", SQL_SMALLINT, 5, 0, false);
}

// The type-information lookups of a first create or add (NUMERIC shares DECIMAL's
// entry); `smallint` false: the driver knows no SMALLINT, which then takes INTEGER's.
inline void expect_type_names(int connection, bool xml, bool smallint = true) {
  const std::pair<int, const char*> types[] = {{4, "INTEGER"}, {5, "SMALLINT"}, {-5, "BIGINT"},   {1, "CHAR"},
                                               {12, "VARCHAR"}, {8, "DOUBLE"},  {3, "DECIMAL"},  {-99, "CLOB"},
                                               {-98, "BLOB"},  {-370, "XML"}};
  for (const auto& [type, name] : types) {
    if (type == -370 && !xml) break;
    expect_type_info(connection, type);
    if (type == 5 && !smallint) {
      expect_type_info(connection, 4);
      scripted_db2().row({"INTEGER"});
      continue;
    }
    scripted_db2().row({name});
  }
}

}  // namespace db2test

// A registered column's new definition on DB2 for z/OS: SET DATA TYPE on the business
// table and on A12 (no reorganisation asked) before the registry row; VARCHAR up to
// 32,704 characters, a fixed-point type from the precision and scale asked for, and no
// NULL rule ever changed; changes the rows or the type do not allow refused before DDL.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db2_scripted.h"
#include "registry/db2_column_alter_fixture.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

class Db2ZosColumnTypeChange : public db2test::Db2ColumnAlterTest {};

TEST_F(Db2ZosColumnTypeChange, EachChangeIsAlteredOrRefusedBeforeAnyStatement) {
  struct Case {
    const char* name;
    const char *type, *size, *digits;  // the registered column
    int sql_type, dbms_size;           // as the DBMS describes it
    DB_COLUMN_REGINFO wanted;
    bool versioned;
    const char* adds_rows;  // nullptr: the tables' rows are not counted
    const char* type_text;  // the SET DATA TYPE text, nullptr for none
    int expected;
  };
  DB_COLUMN_REGINFO not_null = wanted(DB_CT_STRING, 40);
  not_null.object_flags = 0;
  const Case cases[] = {
      {"INTEGER 5 to 7 on data", "2", "5", nullptr, SQL_NUMERIC, 5, wanted(DB_CT_INTEGER, 7), true, "1",
       "NUMERIC(7,0)", 0},
      {"VARCHAR to z/OS's longest", "5", "40", nullptr, SQL_VARCHAR, 40, wanted(DB_CT_STRING, 32704), true, "1",
       "VARCHAR(32704)", 0},
      {"beyond it a large object", "5", "40", nullptr, SQL_VARCHAR, 40, wanted(DB_CT_STRING, 32705), true, "1",
       "CLOB(32705)", 0},
      {"DOUBLE made fixed point as asked", "4", "15", "3", SQL_DOUBLE, 15, wanted(DB_CT_DOUBLE, 20, 3), true, "0",
       "NUMERIC(20,3)", 0},
      {"a string shrunk on data", "5", "40", nullptr, SQL_VARCHAR, 40, wanted(DB_CT_STRING, 20), true, "1", nullptr,
       QO_UNSUPPORTED},
      {"SMALLINT size 6", "1", "5", nullptr, SQL_SMALLINT, 5, wanted(DB_CT_SMALLINT, 6), true, "0", nullptr,
       QO_NAME_TOO_LONG},
      {"NUMERIC wider than 31 digits", "4", "15", "2", SQL_DOUBLE, 15, wanted(DB_CT_DOUBLE, 32, 2), true, "0",
       nullptr, QO_NAME_TOO_LONG},
      {"NOT NULL on a versioned table with adds rows", "5", "40", nullptr, SQL_VARCHAR, 40, not_null, true, "1",
       nullptr, QO_UNSUPPORTED},
      {"NOT NULL on an unversioned table", "5", "40", nullptr, SQL_VARCHAR, 40, not_null, false, "", nullptr,
       QO_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg_.object_flags = c.versioned ? DB_REG_MULTIVERSION : 0;
    expect_column(c.type, c.size, c.digits, c.sql_type, c.dbms_size);
    expect_count("GIS.ROADS", "3");
    if (c.versioned) expect_count("GIS.A12", c.adds_rows);
    if (c.type_text) {
      for (const char* t : {"ROADS", "A12"})
        scripted_db2().expect(
            (std::string("ALTER TABLE GIS.") + t + " ALTER COLUMN NOTE SET DATA TYPE " + c.type_text).c_str());
      expect_registry_write(c.type, std::to_string(c.wanted.column_size).c_str(),
                            c.wanted.decimal_digits ? std::to_string(c.wanted.decimal_digits).c_str() : "<null>");
    }
    if (c.expected == 0) expect_registry_stamp();
    EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &c.wanted), c.expected);
  }
}

}  // namespace

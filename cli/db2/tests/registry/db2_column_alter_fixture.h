// A registered column's new definition under test: GIS.ROADS (registration 12,
// multiversioned, adds table A12) with its NOTE column, the driver's type names, the
// registry's row and the DBMS's description of the column, the tables' row counts and the
// registry's write.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace db2test {

// Scripts what the driver answers while a column is altered, and builds the registration and the
// new definition a test passes in. SetUp opens the instance as GIS, answers the type name queries
// and lends the fixture's own server configuration to the instance. A test then queues its
// statements with the expect helpers and takes its definition from wanted(). Both sides name
// GISDB, GIS, ROADS and NOTE, so a change to one name has to be made in both.
class Db2ColumnAlterTest : public Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    // The driver's type names, however often the build's cache asks.
    for (const auto& [type, name] : std::vector<std::pair<int, const char*>>{
             {4, "INTEGER"}, {5, "SMALLINT"}, {-5, "BIGINT"}, {12, "VARCHAR"}, {8, "DOUBLE"},
             {2, "NUMERIC"}, {3, "DECIMAL"}, {-99, "CLOB"}}) {
      scripted_db2().standing(("SQLGetTypeInfo(" + std::to_string(type) + ")").c_str());
      scripted_db2().column("TYPE_NAME", SQL_VARCHAR, 128, 0, false);
      scripted_db2().column("DATA_TYPE", SQL_SMALLINT, 5, 0, false);
      // The code serves as query argument and as DATA_TYPE: 12 scripts SQLGetTypeInfo(12) with the
      // row VARCHAR, 12.
      scripted_db2().row({name, std::to_string(type).c_str()});
    }
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    reg_.object_flags = DB_REG_MULTIVERSION;
    config_.int64types = 1;
    // The instance gets a plain pointer to a fixture member, which is valid only as long as the
    // fixture lives.
    inst_->server_config = &config_;
  }
  void TearDown() override {
    // Cleared before the base class tears down, so nothing there reads the configuration through
    // the instance.
    inst_->server_config = nullptr;
    Db2OpenTest::TearDown();
  }
  // The registry's row of the column and the column as DB2 describes it.
  void expect_column(const char* type, const char* size, const char* digits, int sql_type, int dbms_size) {
    scripted_db2().expect(
        "SELECT column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,description FROM   "
        "GISDB.VYR.COLUMN_REGISTRY WHERE  database_name = ? AND owner = ? AND table_name = ? ");
    scripted_db2().binds({"GISDB", "GIS", "ROADS"});
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
    for (const char* c : {"VYR_TYPE", "COLUMN_SIZE", "DECIMAL_DIGITS", "OBJECT_FLAGS", "OBJECT_ID"})
      scripted_db2().column(c, SQL_INTEGER, 10, 0, true);
    scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
    scripted_db2().row({"NOTE", type, size, digits, "4", nullptr, nullptr});
    // Only the column's shape is scripted, with no row. Its type and size are separate arguments
    // from the registry's, so a test can make the two disagree.
    scripted_db2().expect("SELECT NOTE FROM GIS.ROADS");
    scripted_db2().column("NOTE", sql_type, dbms_size, 0, true);
  }
  // The table name goes into the text as given: GIS.ROADS with "5" scripts select count(*) from
  // GIS.ROADS, answering 5.
  void expect_count(const char* table, const char* rows) {
    scripted_db2().expect((std::string("select count(*) from ") + table).c_str());
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({rows});
  }
  void expect_registry_write(const char* type, const char* size, const char* digits = "<null>",
                             const char* flags = "4") {
    scripted_db2().expect("call VYR.vyr_update_colreg (?,?,?,?,?,?,?,?,?,?,?,?)");
    scripted_db2().on_connection(primary_);
    // The table comes before the owner here, unlike in the registry's SELECT. The two <out> places
    // are parameters 11 and 12, answered below.
    scripted_db2().binds({"GISDB", "ROADS", "GIS", "NOTE", type, size, digits, "<null>", flags, "<null>", "<out>",
                           "<out>"});
    scripted_db2().output(11, "0");
    scripted_db2().output(12, "");
  }
  // Fields not set here stay zero, because the record is value-initialised.
  static DB_COLUMN_REGINFO wanted(int32_t type, int32_t size, int32_t digits = 0) {
    DB_COLUMN_REGINFO c{};
    vyr::core::wcopy(c.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(c.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(c.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(c.column_name, DB_COLREG_COLUMN_LEN, u"NOTE");
    c.vyr_type = type;
    c.column_size = size;
    c.decimal_digits = digits;
    c.object_flags = DB_COLREG_NULLABLE;
    return c;
  }
  DB_REGINFO reg_{};
  DB_SERVER_CONFIG config_{};
};

}  // namespace db2test

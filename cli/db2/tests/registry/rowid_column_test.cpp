// The engine's row-id column on a registered DB2 table over the scripted driver: added
// when missing and numbered before its index, kept when its values are positive and its
// index is made, numbered again when they are not, its type checked against what the
// registration, the schema's release and the server's settings allow, and the failures
// of the probe.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace db2_rowid_column_test {

using db2test::scripted_db2;

constexpr const char* kProbe = "SELECT OBJECTID FROM EDITOR1.ROADS";
constexpr const char* kMinimum = "SELECT MIN(OBJECTID) FROM EDITOR1.ROADS";
constexpr const char* kCreateIndex = "CREATE UNIQUE INDEX R12_RK1 on EDITOR1.ROADS (OBJECTID ASC) ";
constexpr const char* kPrimaryKeyProbe =
    " SELECT    si.INDNAME AS pk_name  FROM    SYSCAT.INDEXES si,  SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND "
    "si.TABNAME = ?  AND sc.COLNAME = ?  AND si.UNIQUERULE = 'P'  AND si.COLCOUNT = 1  AND si.INDSCHEMA = "
    "sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME ";

class Db2RowidColumn : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    config_.int64types = 1;
    inst_->server_config = &config_;
    inst_->release_above_103001 = 1;
  }
  void TearDown() override {
    inst_->server_config = nullptr;
    Db2OpenTest::TearDown();
  }
  static DB_REGINFO roads(int32_t flags) {
    DB_REGINFO reg{};
    reg.registration_id = 12;
    reg.object_flags = flags;
    vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return reg;
  }
  void expect_probe(int sql_type) {
    scripted_db2().expect(kProbe);
    scripted_db2().on_connection(primary_);
    scripted_db2().column("OBJECTID", sql_type, sql_type == SQL_BIGINT ? 19 : 10, 0, false);
  }
  void expect_create_index() {
    scripted_db2().expect(kPrimaryKeyProbe);
    scripted_db2().binds({"EDITOR1", "ROADS", "OBJECTID"});
    scripted_db2().column("PK_NAME", SQL_VARCHAR, 128, 0, false);
    scripted_db2().expect(kCreateIndex);
    scripted_db2().on_connection(primary_);
  }
  void expect_minimum(const char* value) {
    scripted_db2().expect(kMinimum);
    scripted_db2().column("1", SQL_BIGINT, 19, 0, true);
    scripted_db2().row({value});
  }
  // The index dropped under the name the catalogue keeps (`found`: it is there), the
  // rows numbered 1 to 3 in cursor order (the registration names no first id: no row
  // keeps 0), the index made again.
  void expect_renumber(bool found) {
    scripted_db2().expect(
        "SELECT INDSCHEMA, INDNAME FROM SYSCAT.INDEXES WHERE TABSCHEMA = ? AND TABNAME = ? AND (INDNAME = ? OR "
        "INDNAME = ?)");
    scripted_db2().binds({"EDITOR1", "ROADS", "R12_RK1", "R12_RK1"});
    scripted_db2().column("INDSCHEMA", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("INDNAME", SQL_VARCHAR, 128, 0, false);
    if (found) {
      scripted_db2().row({"EDITOR1", "R12_RK1"});
      scripted_db2().expect("DROP INDEX \"EDITOR1\".\"R12_RK1\"");
      scripted_db2().on_connection(primary_);
    }
    scripted_db2().expect("SELECT OBJECTID FROM EDITOR1.ROADS FOR UPDATE");
    scripted_db2().on_connection(primary_);
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, true);
    for (int i = 0; i < 3; ++i) scripted_db2().row({"0"});
    scripted_db2().cursor_name("SQLCUR4");
    scripted_db2().expect("UPDATE EDITOR1.ROADS SET OBJECTID = ? WHERE CURRENT OF SQLCUR4");
    for (const char* id : {"1", "2", "3"}) scripted_db2().binds({id});
    expect_create_index();
  }
  DB_SERVER_CONFIG config_{};
};

// A column there already, indexed, whose values are all positive: nothing else runs.
TEST_F(Db2RowidColumn, APositiveIndexedColumnIsKeptAsItIs) {
  expect_probe(SQL_INTEGER);
  expect_create_index();
  expect_minimum("5");
  DB_REGINFO reg = roads(0);
  int64_t max = -1;
  ASSERT_EQ(DB_registered_table_add_rowid_column(inst_, &reg, &max), 0) << scripted_db2().faults();
  EXPECT_EQ(max, -1) << "DB2 reports no largest id";
}

// A missing column is added NOT NULL DEFAULT 0 and numbered before its index is made.
TEST_F(Db2RowidColumn, AMissingColumnIsAddedThenNumberedThenIndexed) {
  scripted_db2().expect(kProbe);
  scripted_db2().fail_prepare("42S22", -206, "SQL0206N  \"OBJECTID\" is not valid in the context where it is used.");
  scripted_db2().expect("ALTER TABLE EDITOR1.ROADS ADD OBJECTID INTEGER NOT NULL DEFAULT 0");
  scripted_db2().on_connection(primary_);
  expect_renumber(false);
  DB_REGINFO reg = roads(0);
  ASSERT_EQ(DB_registered_table_add_rowid_column(inst_, &reg, nullptr), 0) << scripted_db2().faults();
}

// A registration asking for 64-bit ids gets a BIGINT column only where the schema's
// release and the server's settings allow it; elsewhere INTEGER, and the flag is cleared.
TEST_F(Db2RowidColumn, TheNewColumnIsWideOnlyWhereEverythingAllowsIt) {
  struct Case {
    const char* what;
    int32_t release, int64types;
    const char* type;
    int32_t flags_after;
  };
  const Case cases[] = {{"allowed", 1, 1, "BIGINT", DB_REG_ROWID_INT64},
                        {"an older schema", 0, 1, "INTEGER", 0},
                        {"64-bit integers off", 1, 0, "INTEGER", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst_->release_above_103001 = c.release;
    config_.int64types = c.int64types;
    scripted_db2().expect(kProbe);
    scripted_db2().fail_prepare("42S22", -206, "SQL0206N  \"OBJECTID\" is not valid in the context where it is used.");
    scripted_db2().expect(("ALTER TABLE EDITOR1.ROADS ADD OBJECTID " + std::string(c.type) + " NOT NULL DEFAULT 0").c_str());
    expect_renumber(false);
    DB_REGINFO reg = roads(DB_REG_ROWID_INT64);
    ASSERT_EQ(DB_registered_table_add_rowid_column(inst_, &reg, nullptr), 0) << scripted_db2().faults();
    EXPECT_EQ(reg.object_flags, c.flags_after);
  }
}

// Values of 0 or less are numbered again though the index could be made.
TEST_F(Db2RowidColumn, ANonPositiveMinimumNumbersTheColumnAgain) {
  expect_probe(SQL_INTEGER);
  expect_create_index();
  expect_minimum("0");
  expect_renumber(true);
  DB_REGINFO reg = roads(0);
  ASSERT_EQ(DB_registered_table_add_rowid_column(inst_, &reg, nullptr), 0) << scripted_db2().faults();
}

// The index made again after the numbering is what keeps the ids unique: its failure is
// the answer, not 0.
TEST_F(Db2RowidColumn, TheIndexMadeAgainAfterTheNumberingIsChecked) {
  expect_probe(SQL_INTEGER);
  expect_create_index();
  expect_minimum("0");
  expect_renumber(true);
  scripted_db2().fail("57011", -904, "SQL0904N  unavailable");
  DB_REGINFO reg = roads(0);
  EXPECT_NE(DB_registered_table_add_rowid_column(inst_, &reg, nullptr), 0);
}

// An existing column of a width the registration does not allow, or no integer, is
// refused before anything is made.
TEST_F(Db2RowidColumn, AColumnOfTheWrongTypeIsRefused) {
  struct Case {
    const char* what;
    int sql_type;
    int32_t flags, int64types;
    int rc;
  };
  const Case cases[] = {
      {"32-bit where 64-bit ids are asked for", SQL_INTEGER, DB_REG_ROWID_INT64, 1, QO_INVALID_COLUMN_TYPE},
      {"64-bit where they are not asked for", SQL_BIGINT, 0, 1, QO_INVALID_COLUMN_TYPE},
      {"64-bit while 64-bit integers are off", SQL_BIGINT, DB_REG_ROWID_INT64, 0, QO_INVALID_COLUMN_TYPE},
      {"no integer", SQL_DOUBLE, 0, 1, QO_INVALID_COLUMN_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_.int64types = c.int64types;
    expect_probe(c.sql_type);
    DB_REGINFO reg = roads(c.flags);
    EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &reg, nullptr), c.rc) << scripted_db2().faults();
  }
  // The allowed 64-bit column goes on to its index.
  expect_probe(SQL_BIGINT);
  expect_create_index();
  expect_minimum("1");
  config_.int64types = 1;
  DB_REGINFO reg = roads(DB_REG_ROWID_INT64);
  EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &reg, nullptr), 0) << scripted_db2().faults();
}

// The row-id index cannot be made (here: the column has an index already): a unique
// one-column index on it serves; a non-unique one is dropped and the column numbered.
TEST_F(Db2RowidColumn, AnIndexOnTheColumnAlreadyIsKeptWhenUniqueElseReplaced) {
  for (bool unique : {true, false}) {
    SCOPED_TRACE(unique ? "unique" : "not unique");
    expect_probe(SQL_INTEGER);
    expect_create_index();
    scripted_db2().fail("42501", -551, "SQL0551N  EDITOR1 does not have the required authorization.");
    scripted_db2().expect(
        " SELECT    si.INDNAME,    sc.COLNAME,    ( CASE WHEN si.UNIQUERULE IN ( 'U', 'P' )      THEN 1      ELSE 0   "
        "   END ) AS is_unique,    ( CASE WHEN sc.COLORDER = 'D'      THEN 1      ELSE 0      END ) AS is_descending,  "
        "  0 AS index_type  FROM    SYSCAT.INDEXES si,    SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND "
        "si.TABNAME = ?  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME   ORDER BY si.INDNAME , "
        "sc.COLSEQ ");
    scripted_db2().binds({"EDITOR1", "ROADS"});
    scripted_db2().column("INDNAME", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("COLNAME", SQL_VARCHAR, 128, 0, false);
    for (const char* c : {"IS_UNIQUE", "IS_DESCENDING", "INDEX_TYPE"})
      scripted_db2().column(c, SQL_INTEGER, 10, 0, false);
    // An index the column only leads is no row-id index.
    scripted_db2().row({"ROADS_IX1", "objectid", "1", "0", "0"});
    scripted_db2().row({"ROADS_IX1", "NAME", "1", "0", "0"});
    scripted_db2().row({"ROADS_IX2", "objectid", unique ? "1" : "0", "0", "0"});
    if (!unique) {
      scripted_db2().expect(
          "SELECT INDSCHEMA, INDNAME FROM SYSCAT.INDEXES WHERE TABSCHEMA = ? AND TABNAME = ? AND (INDNAME = ? OR "
          "INDNAME = ?)");
      scripted_db2().binds({"EDITOR1", "ROADS", "ROADS_IX2", "ROADS_IX2"});
      scripted_db2().column("INDSCHEMA", SQL_VARCHAR, 128, 0, false);
      scripted_db2().column("INDNAME", SQL_VARCHAR, 128, 0, false);
      scripted_db2().row({"EDITOR1", "ROADS_IX2"});
      scripted_db2().expect("DROP INDEX \"EDITOR1\".\"ROADS_IX2\"");
    }
    expect_minimum("4");
    if (!unique) expect_renumber(false);
    DB_REGINFO reg = roads(0);
    EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &reg, nullptr), 0) << scripted_db2().faults();
  }
}

// The probe's failures: a missing table, another failure, names that are no identifier.
TEST_F(Db2RowidColumn, TheProbesFailuresAreNamed) {
  struct Case {
    const char* state;
    int native, rc;
  };
  const Case cases[] = {{"42S02", -204, QO_TABLE_NOEXIST}, {"42704", -204, QO_TABLE_NOEXIST}, {"57011", -904, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    scripted_db2().expect(kProbe);
    scripted_db2().fail_prepare(c.state, c.native, "refused");
    DB_REGINFO reg = roads(0);
    EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &reg, nullptr), c.rc);
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.native);
  }
  scripted_db2().expect(kProbe);
  scripted_db2().fail_prepare("42S22", -206, "no such column");
  scripted_db2().expect("ALTER TABLE EDITOR1.ROADS ADD OBJECTID INTEGER NOT NULL DEFAULT 0");
  scripted_db2().fail("42501", -551, "SQL0551N  EDITOR1 does not have the required authorization.");
  DB_REGINFO reg = roads(0);
  EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &reg, nullptr), QO_DB_IO_ERROR);
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"ID; DROP");
  EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &reg, nullptr), QO_INVALID_NAME);
}

}  // namespace db2_rowid_column_test

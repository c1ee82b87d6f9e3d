// Columns of a registered DB2 table changed together with its adds table A<n> and its
// history table: a rename reaches every table and then each table's registry row
// through vyr_update_colreg_name (its code read), a refused step takes the renames
// back; a drop goes from the business table and then A<n>, each reorganised; an added
// UUID column's registry row takes the UUID type.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

int32_t columns_history_of(void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO* out) {
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.ROADS_H");
  return 0;
}

class Db2RegisteredColumns : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    inst_->common.hooks.archive_find_hook = columns_history_of;
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_ARCHIVING;
  }
  void expect_rename(const char* table, const char* fail_state = nullptr) {
    scripted_db2().expect((std::string(" ALTER TABLE ") + table + " RENAME COLUMN NOTE TO REMARK ").c_str());
    if (fail_state) scripted_db2().fail(fail_state, -612, "refused");
  }
  void expect_rows_read(const char* table, bool has_row) {
    scripted_db2().expect(
        "SELECT column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,description FROM   "
        "GISDB.VYR.COLUMN_REGISTRY WHERE  database_name = ? AND owner = ? AND table_name = ? ");
    scripted_db2().binds({"GISDB", "GIS", table});
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
    for (const char* c : {"VYR_TYPE", "COLUMN_SIZE", "DECIMAL_DIGITS", "OBJECT_FLAGS", "OBJECT_ID"})
      scripted_db2().column(c, SQL_INTEGER, 10, 0, true);
    scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
    if (has_row) scripted_db2().row({"NOTE", "5", "40", "0", "4", "0", nullptr});
  }
  void expect_colreg_rename(const char* table, const char* from, const char* to, const char* code) {
    scripted_db2().expect("call VYR.vyr_update_colreg_name (?,?,?,?,?,?,?)");
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"GISDB", "GIS", table, from, to, "<out>", "<out>"});
    scripted_db2().output(6, code);
    scripted_db2().output(7, "");
  }
  // The driver's names of the types a column add writes.
  static void expect_type_names() {
    for (const auto& [type, name] : std::vector<std::pair<int, const char*>>{
             {4, "INTEGER"}, {5, "SMALLINT"}, {-5, "BIGINT"}, {1, "CHAR"}, {12, "VARCHAR"}, {8, "DOUBLE"},
             {2, "NUMERIC"}, {3, "DECIMAL"}, {-99, "CLOB"}, {-98, "BLOB"}}) {
      scripted_db2().standing(("SQLGetTypeInfo(" + std::to_string(type) + ")").c_str());
      scripted_db2().column("TYPE_NAME", SQL_VARCHAR, 128, 0, false);
      scripted_db2().column("DATA_TYPE", SQL_SMALLINT, 5, 0, false);
      scripted_db2().row({name, std::to_string(type).c_str()});
    }
  }
  DB_REGINFO reg_{};
};

// Every table first, then the registry rows of the business and the history table; a
// table or a registry row that refuses takes back what went before, and its failure is
// the answer.
TEST_F(Db2RegisteredColumns, ARenameReachesEveryTableAndTheirRegistryRows) {
  struct Case {
    const char* name;
    int failing;  // 0 none, 1 the adds table's rename, 2 the history's registry row
    int expected;
  };
  const Case cases[] = {{"renamed", 0, 0}, {"adds refuses", 1, QO_OBJECT_EXISTS},
                        {"history row refused", 2, QO_NO_PERMISSIONS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_rename("GIS.ROADS");
    expect_rename("GIS.A12", c.failing == 1 ? "42710" : nullptr);
    if (c.failing != 1) {
      expect_rename("GIS.ROADS_H");
      expect_rows_read("ROADS", true);
      expect_colreg_rename("ROADS", "NOTE", "REMARK", "0");
      expect_rows_read("ROADS_H", true);
      expect_colreg_rename("ROADS_H", "NOTE", "REMARK", c.failing == 2 ? "-20025" : "0");
    }
    if (c.failing == 2) {
      // The business table's row read again under its new name and given the old one.
      expect_rows_read("ROADS", false);
      scripted_db2().expect(" ALTER TABLE GIS.ROADS_H RENAME COLUMN REMARK TO NOTE ");
    }
    if (c.failing) {
      if (c.failing == 2) scripted_db2().expect(" ALTER TABLE GIS.A12 RENAME COLUMN REMARK TO NOTE ");
      scripted_db2().expect(" ALTER TABLE GIS.ROADS RENAME COLUMN REMARK TO NOTE ");
    }
    // Only a rename that took moves the registry's stamp.
    if (!c.failing) expect_registry_stamp();
    EXPECT_EQ(DB_registered_table_rename_column(inst_, &reg_, u"NOTE", u"REMARK"), c.expected);
  }
  // Another user's table: nothing sent.
  DB_REGINFO other = reg_;
  vyr::core::wcopy(other.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_registered_table_rename_column(inst_, &other, u"NOTE", u"REMARK"), QO_NO_PERMISSIONS);
  EXPECT_EQ(scripted_db2().statements(), before);
}

// The column goes from the business table, then from A12, each reorganised and its
// statistics renewed; a business table that refuses leaves A12 untouched.
TEST_F(Db2RegisteredColumns, ADropGoesFromTheBusinessTableThenTheAddsTable) {
  reg_.object_flags = DB_REG_MULTIVERSION;
  auto expect_cmd = [](const char* command) {
    scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
    scripted_db2().binds({command});
  };
  scripted_db2().expect("ALTER TABLE GIS.ROADS DROP COLUMN NOTE ");
  expect_cmd("REORG TABLE \"GIS\".\"ROADS\"");
  expect_cmd("RUNSTATS ON TABLE \"GIS\".\"ROADS\" WITH DISTRIBUTION AND DETAILED INDEXES ALL");
  scripted_db2().expect("ALTER TABLE GIS.A12 DROP COLUMN NOTE ");
  expect_cmd("REORG TABLE \"GIS\".\"A12\"");
  expect_cmd("RUNSTATS ON TABLE \"GIS\".\"A12\" WITH DISTRIBUTION AND DETAILED INDEXES ALL");
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_table_drop_column(inst_, &reg_, u"NOTE"), 0);
  scripted_db2().expect("ALTER TABLE GIS.ROADS DROP COLUMN NOTE ");
  scripted_db2().fail("42S22", -205, "SQL0205N  no such column");
  EXPECT_EQ(DB_registered_table_drop_column(inst_, &reg_, u"NOTE"), QO_COLUMN_NOEXIST);
}

// The column reaches the business table, then A12; A12 refusing takes the business
// table's column back (reorganised and analysed again), and its failure is the answer.
TEST_F(Db2RegisteredColumns, AnAddThatA12RefusesTakesTheBusinessColumnBack) {
  reg_.object_flags = DB_REG_MULTIVERSION;
  expect_type_names();
  auto expect_cmd = [](const char* command) {
    scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
    scripted_db2().binds({command});
  };
  DB_COLUMN_DEF note{};
  vyr::core::wcopy(note.name, DB_COLUMN_NAME_LEN, u"NOTE");
  note.type = DB_CT_STRING;
  note.size = 40;
  note.nullable = 1;
  note.rowid_kind = 3;
  for (bool adds_refuses : {false, true}) {
    SCOPED_TRACE(adds_refuses ? "A12 refuses" : "added");
    scripted_db2().expect("ALTER TABLE GIS.ROADS ADD COLUMN NOTE  VARCHAR(40)");
    scripted_db2().expect("ALTER TABLE GIS.A12 ADD COLUMN NOTE  VARCHAR(40)");
    if (adds_refuses) {
      scripted_db2().fail("57011", -904, "SQL0904N  unavailable");
      scripted_db2().expect("ALTER TABLE GIS.ROADS DROP COLUMN NOTE ");
      expect_cmd("REORG TABLE \"GIS\".\"ROADS\"");
      expect_cmd("RUNSTATS ON TABLE \"GIS\".\"ROADS\" WITH DISTRIBUTION AND DETAILED INDEXES ALL");
    }
    if (!adds_refuses) expect_registry_stamp();
    EXPECT_EQ(DB_registered_table_add_column(inst_, &reg_, &note), adds_refuses ? QO_DB_IO_ERROR : 0);
  }
}

// A UUID column is a CHAR(38) to DB2: once the table has it, its registry row is written
// with the UUID type the add asked for, not the string the table describes it as. Any
// other column writes no registry row here.
TEST_F(Db2RegisteredColumns, AUuidColumnIsRegisteredWithItsTypeAfterTheAdd) {
  reg_.object_flags = 0;
  vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  DB_COLUMN_DEF gid{};
  vyr::core::wcopy(gid.name, DB_COLUMN_NAME_LEN, u"GID");
  gid.type = DB_CT_UUID;
  gid.size = 38;
  gid.nullable = 1;
  gid.rowid_kind = 3;
  expect_type_names();
  scripted_db2().expect("ALTER TABLE GIS.ROADS ADD COLUMN GID  CHAR(38)");
  expect_rows_read("ROADS", true);
  scripted_db2().expect("SELECT * FROM GISDB.GIS.ROADS");
  scripted_db2().column("NOTE", SQL_VARCHAR, 40, 0, true);
  scripted_db2().column("GID", SQL_CHAR, 38, 0, true);
  scripted_db2().expect("call VYR.vyr_insert_colreg (?,?,?,?,?,?,?,?,?,?,?,?)");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"GISDB", "ROADS", "GIS", "GID", "12", "38", "<null>", "<null>", "4", "<null>", "<out>", "<out>"});
  scripted_db2().output(11, "0");
  scripted_db2().output(12, "");
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_table_add_column(inst_, &reg_, &gid), 0);
  // A text column: the add alone.
  DB_COLUMN_DEF note = gid;
  vyr::core::wcopy(note.name, DB_COLUMN_NAME_LEN, u"REMARK");
  note.type = DB_CT_STRING;
  note.size = 40;
  scripted_db2().expect("ALTER TABLE GIS.ROADS ADD COLUMN REMARK  VARCHAR(40)");
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_table_add_column(inst_, &reg_, &note), 0);
}

}  // namespace

// Schema changes of registered tables over the scripted client: indexes copied onto the
// adds table and taken back when the copy fails, unique indexes refused on versioned
// tables, columns added with a fresh UUID per row, dropped from the adds table first,
// the owner rule on every change, and the view made again after the columns changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../statement/ora_test_instance.h"
#include "ora_registry_stamp.h"
#include "registry/ora_row_range_block.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_registered_column_ddl_test {

using vyr::ora::testing::expect_registry_stamp;
using vyr::ora::testing::OraInstanceTest;

constexpr int32_t kMv = 0x8;

int history_record(void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO* out) {
  *out = DB_ARCHIVE_INFO{};
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.ROADS_H");
  return 0;
}
int history_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 13;
  return 0;
}

class OraRegisteredColumnDdlTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = vyr::ora::services();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    reg.registration_id = 12;
    reg.object_flags = kMv;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  }
  void TearDown() override {
    DB_trans_set_autocommit(&inst, 0);
    OraInstanceTest::TearDown();
  }
  // The registry read, the table described with its new column, and that column's
  // row written with the UUID type rather than the string the DBMS describes.
  void uuid_column_registered(const char* column, bool nullable) {
    script.expect(
        "SELECT /* TULO PLK_8 */ column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,description "
        "FROM   VYR.column_registry WHERE  owner = :owner AND table_name = :table_name");
    script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS"});
    for (const char* c : {"COLUMN_NAME", "VYR_TYPE", "COLUMN_SIZE", "DECIMAL_DIGITS", "OBJECT_FLAGS", "OBJECT_ID",
                          "DESCRIPTION"})
      script.column(c, SQLT_CHR, 64);
    // The table's one column is the new one: no other row comes into question.
    script.expect("SELECT * FROM \"GIS\".\"ROADS\"");
    script.column(column, SQLT_AFC, 38, 0, 0, nullable);
    script.expect(
        "DECLARE reg_column  VYR.registry_util.registered_column_record_t; BEGIN /* Wendal plsql */ "
        "reg_column.table_name := :table_name; reg_column.owner := :owner; reg_column.column_name := :column_name; "
        "reg_column.vyr_type := :vyr_type; reg_column.column_size := :column_size; reg_column.decimal_digits := "
        ":decimal_digits; reg_column.description := :description; reg_column.object_flags := :object_flags; "
        "reg_column.object_id := :object_id; VYR.registry_util.insert_registered_column (reg_column); :sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    const std::string name = std::string(":column_name 5/") + std::to_string(2 * std::strlen(column) + 2) + "=" + column;
    script.binds({":table_name 5/12=ROADS", ":owner 5/8=GIS", name, ":vyr_type 3/4=12", ":column_size 3/4=38",
                  ":decimal_digits 3/4=<null>", ":description 5/2=<null>",
                  std::string(":object_flags 3/4=") + (nullable ? "4" : "0"), ":object_id 3/4=<null>",
                  ":sql_code 3/4=0", ":error_string 5/1024="});
    script.output(":sql_code", "0");
  }
  DB_REGINFO reg{};
};

TEST_F(OraRegisteredColumnDdlTest, AnIndexIsCopiedOntoTheAddsTableAndTakenBackWhenTheCopyFails) {
  script.expect("CREATE  INDEX ROADS_NAME_IX on GIS.ROADS (NAME )");
  script.expect("CREATE  INDEX ROADS_NAME_IX_a on GIS.A12 (NAME )");
  EXPECT_EQ(DB_registered_table_create_index(&inst, &reg, u"NAME", 0, u"ROADS_NAME_IX", u"  "), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The copy fails: the index on the table goes again, the copy's failure is answered.
  script.expect("CREATE  INDEX ROADS_NAME_IX on GIS.ROADS (NAME )");
  script.expect("CREATE  INDEX ROADS_NAME_IX_a on GIS.A12 (NAME )");
  script.fail(1652, "ORA-01652: unable to extend temp segment");
  script.expect("drop index GIS.ROADS_NAME_IX");
  EXPECT_NE(DB_registered_table_create_index(&inst, &reg, u"NAME", 0, u"ROADS_NAME_IX", nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A dropped index whose copy is already gone.
  script.expect("drop index GIS.ROADS_NAME_IX");
  script.expect("drop index GIS.ROADS_NAME_IX_A");
  script.fail(1418, "ORA-01418: specified index does not exist");
  EXPECT_EQ(DB_registered_table_drop_index(&inst, &reg, u"ROADS_NAME_IX"), 0);
  EXPECT_EQ(script.faults(), "");
}

// A failure at each table of an archiving versioned table's index: what was made before
// it is dropped again and the failure answered.
TEST_F(OraRegisteredColumnDdlTest, AFailureAtEachTableTakesBackTheIndexesMadeBeforeIt) {
  inst.common.hooks.archive_find_hook = history_record;
  inst.common.hooks.registration_by_name_hook = history_registration;
  reg.object_flags = kMv | 0x40000;
  const char* creates[] = {"CREATE  INDEX ROADS_NAME_IX on GIS.ROADS (NAME )",
                           "CREATE  INDEX ROADS_NAME_IX_a on GIS.A12 (NAME )",
                           "CREATE  INDEX H13_ROADS_NAME_IX on GIS.ROADS_H (NAME )"};
  const char* drops[] = {"drop index GIS.ROADS_NAME_IX", "drop index GIS.ROADS_NAME_IX_A"};
  for (int failing = 0; failing <= 3; ++failing) {
    SCOPED_TRACE(failing);
    for (int i = 0; i < 3 && i <= failing; ++i) {
      script.expect(creates[i]);
      if (i == failing) script.fail(1652, "ORA-01652: unable to extend temp segment");
    }
    for (int i = 0; i < failing && failing < 3; ++i) script.expect(drops[i]);
    const int rc = DB_registered_table_create_index(&inst, &reg, u"NAME", 0, u"ROADS_NAME_IX", nullptr);
    EXPECT_EQ(rc == 0, failing == 3) << rc;
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  inst.common.hooks = DB_INSTANCE_HOOKS{};
}

TEST_F(OraRegisteredColumnDdlTest, RefusalsSendNothing) {
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, u"NOTE");
  c.type = DB_CT_STRING;
  c.size = 20;
  c.nullable = 1;
  // A unique index on a versioned table, one or in a list, whether or not a
  // multiversioned view reads the table: its adds-table copy could not hold a version's
  // rows to it.
  VYRWCHAR name_column[1][DB_INDEX_COLUMN_LEN] = {u"NAME"};
  int32_t ascending[1] = {1};
  DB_INDEX_DESC uk{};
  uk.column_count = 1, uk.column_names = name_column, uk.unique = 1, uk.sort_orders = ascending;
  vyr::core::wcopy(uk.index_name, DB_INDEX_NAME_LEN, u"ROADS_UK");
  for (const int32_t flags : {kMv, kMv | DB_REG_HAS_MV_VIEW, kMv | DB_REG_HAS_MV_VIEW | DB_REG_ARCHIVING}) {
    SCOPED_TRACE(flags);
    reg.object_flags = flags;
    EXPECT_EQ(DB_registered_table_create_index(&inst, &reg, u"NAME", 1, u"ROADS_UK", nullptr),
              QO_UNIQUE_INDEX_NOT_COPIED);
    EXPECT_EQ(DB_registered_table_create_indexes(&inst, &reg, 1, &uk, nullptr), QO_UNIQUE_INDEX_NOT_COPIED);
  }
  reg.object_flags = kMv;
  // Another user than the owner: every change of the table is refused.
  inst.current_user = u"EDITOR";
  EXPECT_EQ(DB_registered_table_create_index(&inst, &reg, u"NAME", 0, u"ROADS_IX", nullptr), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_registered_table_drop_index(&inst, &reg, u"ROADS_IX"), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_registered_table_add_column(&inst, &reg, &c), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_registered_table_drop_column(&inst, &reg, u"NOTE"), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_registered_table_rename_column(&inst, &reg, u"NOTE", u"REMARK"), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_registered_column_metadata_update(&inst, &reg, nullptr), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.faults(), "");
}

// A new NOT NULL global-id column: every row gets its own UUID, in one statement
// without AUTOCOMMIT and in committed ranges with it, on the table and its adds table;
// its registry row says UUID, which the DBMS's CHAR(38) does not.
TEST_F(OraRegisteredColumnDdlTest, ANewGlobalIdColumnGetsAFreshUuidPerRow) {
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, u"GLOBALID");
  c.type = DB_CT_UUID;
  c.size = 38;
  c.nullable = 0;
  const char* fresh =
      "'{' || REGEXP_REPLACE (RAWTOHEX (SYS_GUID ()), '(.{8})(.{4})(.{4})(.{4})(.{12})', '\\1-\\2-\\3-\\4-\\5') || '}'";
  for (const char* t : {"GIS.ROADS", "GIS.A12"}) {
    script.expect((std::string("ALTER TABLE ") + t + " ADD (GLOBALID  CHAR(38) NULL) ").c_str());
    script.expect((std::string("UPDATE ") + t + " SET GLOBALID = " + fresh).c_str());
    script.expect((std::string("ALTER TABLE ") + t + " MODIFY (GLOBALID NOT NULL)").c_str());
  }
  uuid_column_registered("GLOBALID", false);
  expect_registry_stamp(script, inst);
  EXPECT_EQ(DB_registered_table_add_column(&inst, &reg, &c), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // With AUTOCOMMIT the block fills committed ranges of that many rows.
  DB_trans_set_autocommit(&inst, 500);
  reg.object_flags = 0;
  script.expect("ALTER TABLE GIS.ROADS ADD (GLOBALID  CHAR(38) NULL) ");
  VYRWCHAR* block = nullptr;
  ASSERT_EQ(vyr::ora::db_make_row_range_update_block(&inst, &reg, 500, 0, u"GLOBALID", vyr::ora::kRangeBlockTable,
                                                     &block),
            0);
  const std::string text = vyr::core::narrow(block);
  std::free(block);
  EXPECT_NE(text.find("commit_interval INTEGER := 500; BEGIN"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("SET    GLOBALID = ") + fresh), std::string::npos) << text;
  script.expect(text.c_str());
  script.expect("ALTER TABLE GIS.ROADS MODIFY (GLOBALID NOT NULL)");
  uuid_column_registered("GLOBALID", false);
  expect_registry_stamp(script, inst);
  EXPECT_EQ(DB_registered_table_add_column(&inst, &reg, &c), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A nullable one is left empty, and registered as a UUID column all the same.
  c.nullable = 1;
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, u"gid");
  script.expect("ALTER TABLE GIS.ROADS ADD (gid  CHAR(38)) ");
  uuid_column_registered("GID", true);
  expect_registry_stamp(script, inst);
  EXPECT_EQ(DB_registered_table_add_column(&inst, &reg, &c), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
}

// A renamed column moves the registry's stamp once the table has the new name, so that
// other sessions describe the table again; a rename the DBMS refuses moves none.
TEST_F(OraRegisteredColumnDdlTest, ARenamedColumnMovesTheRegistrysStamp) {
  reg.object_flags = 0;
  // The server's records hold no row of the column: no registry row is written.
  inst.common.hooks.column_defs_hook = [](void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) -> int32_t {
    *out = nullptr;
    *count = 0;
    return 0;
  };
  inst.common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO*) {};
  script.expect("ALTER TABLE GIS.ROADS RENAME COLUMN NOTE TO REMARK");
  expect_registry_stamp(script, inst);
  EXPECT_EQ(DB_registered_table_rename_column(&inst, &reg, u"NOTE", u"REMARK"), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  script.expect("ALTER TABLE GIS.ROADS RENAME COLUMN NOTE TO REMARK");
  script.fail(957, "ORA-00957: duplicate column name");
  EXPECT_EQ(DB_registered_table_rename_column(&inst, &reg, u"NOTE", u"REMARK"), QO_COLUMN_RENAME_FAILED);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  inst.common.hooks.column_defs_hook = nullptr;
  inst.common.hooks.column_defs_release = nullptr;
}

TEST_F(OraRegisteredColumnDdlTest, AColumnIsDroppedFromTheAddsTableFirstAndTakenBackWhenTheAddsTableRefusesIt) {
  for (const char* t : {"GIS.A12", "GIS.ROADS"}) {
    script.describe_object(t, OCI_PTYPE_TABLE, 5001);
    script.describe_column("NOTE", SQLT_CHR, 20);
    script.expect((std::string("ALTER TABLE ") + t + " DROP (NOTE) CASCADE CONSTRAINTS CHECKPOINT 5000").c_str());
  }
  expect_registry_stamp(script, inst);
  EXPECT_EQ(DB_registered_table_drop_column(&inst, &reg, u"NOTE"), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // An archiving table's history table loses it as well, after the table.
  inst.common.hooks.archive_find_hook = history_record;
  inst.common.hooks.registration_by_name_hook = history_registration;
  reg.object_flags = kMv | 0x40000;
  for (const char* t : {"GIS.A12", "GIS.ROADS", "GIS.ROADS_H"}) {
    script.describe_object(t, OCI_PTYPE_TABLE, 5001);
    script.describe_column("NOTE", SQLT_CHR, 20);
    script.expect((std::string("ALTER TABLE ") + t + " DROP (NOTE) CASCADE CONSTRAINTS CHECKPOINT 5000").c_str());
  }
  expect_registry_stamp(script, inst);
  EXPECT_EQ(DB_registered_table_drop_column(&inst, &reg, u"NOTE"), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  reg.object_flags = kMv;
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, u"NOTE");
  c.type = DB_CT_STRING;
  c.size = 20;
  c.nullable = 1;
  script.expect("ALTER TABLE GIS.ROADS ADD (NOTE  VARCHAR2(20) NULL) ");
  script.expect("ALTER TABLE GIS.A12 ADD (NOTE  VARCHAR2(20) NULL) ");
  script.fail(1031, "ORA-01031: insufficient privileges");
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
  script.describe_column("NOTE", SQLT_CHR, 20);
  script.expect("ALTER TABLE GIS.ROADS DROP (NOTE) CASCADE CONSTRAINTS CHECKPOINT 5000");
  EXPECT_EQ(DB_registered_table_add_column(&inst, &reg, &c), QO_NO_PERMISSIONS);
  EXPECT_NE(log_text().find("Adding column NOTE to adds table, GIS.A12, failed"), std::string::npos) << log_text();
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_registered_column_ddl_test

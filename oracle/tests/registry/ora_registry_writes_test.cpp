// Registry rows through registry_util over the scripted client: the registration
// writes with their NULL rules and no commit, the layer code's update with its commit
// flag, the column-registry writers' NULL rules by client type, the -55 refusal, the
// first refused row ending an insert, and the package's codes mapped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "registry/ora_registry_writes.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/core/wstring.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/testing/early_second.h"
#include "../layers/ora_layer_row_script.h"
#include "../statement/ora_test_instance.h"
#include "instance/ora_instances.h"

namespace {

using namespace vyr::ora;

// The tail of the package blocks. An exception inside the block does not fail the execute: it is
// caught and handed back in :sql_code and :error_string, so the writers have to read those binds
// to learn of a refusal.
const char* kEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";

// Builds the block for an insert or an update. The call text is the caller's because it may carry
// further arguments, such as :txn_commit.
std::string registration(bool insert, const char* call) {
  std::string s =
      "DECLARE registration  VYR.registry_util.registration_record_t; BEGIN /* Wendal plsql */ "
      "registration.registration_id := :registration_id; ";
  // Table name and owner, like the registration date below, are assigned only for an insert. An
  // update finds its row by registration id and leaves these three alone.
  if (insert) s += "registration.table_name := :table_name; registration.owner := :owner; ";
  s += "registration.rowid_column := :rowid_column; registration.description := :description; "
       "registration.object_flags := :object_flags; ";
  if (insert) s += "registration.registration_date := :registration_date; ";
  s += "registration.config_keyword := :config_keyword; registration.minimum_id := :minimum_id; "
       "registration.imv_view_name := :imv_view_name; VYR.registry_util.";
  return s + call + kEnd;
}

// With all false only the key of the row is assigned (table, owner and column), which is all a
// delete needs.
std::string column(const char* call, bool all = true) {
  std::string s =
      "DECLARE reg_column  VYR.registry_util.registered_column_record_t; BEGIN /* Wendal plsql */ "
      "reg_column.table_name := :table_name; reg_column.owner := :owner; reg_column.column_name := :column_name; ";
  if (all)
    s += "reg_column.vyr_type := :vyr_type; reg_column.column_size := :column_size; reg_column.decimal_digits := "
         ":decimal_digits; reg_column.description := :description; reg_column.object_flags := :object_flags; "
         "reg_column.object_id := :object_id; ";
  return s + "VYR.registry_util." + call + kEnd;
}

// Adds the two output binds, which come last in each block, after any extra argument. The values
// listed are those before the execute, 0 and empty; script.output sets what the block hands back.
std::vector<std::string> outputs(std::vector<std::string> v) {
  v.push_back(":sql_code 3/4=0");
  v.push_back(":error_string 5/1024=");
  return v;
}

const char* kInstanceStamp =
    "BEGIN /* Wendal plsql */ VYR.set_instance_last_modified (:schema_name,:time_last_modified); :sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";

class OraRegistryWritesTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    // The clock's answer is a local date and time without a zone. Under UTC, 2023-11-14 22:13:20
    // is 1700000000, the registration date the tests expect; on a machine in another zone the
    // number would differ.
    setenv("TZ", "UTC0", 1);
    tzset();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    // This offset makes the next use of the DBMS clock read SYSDATE again, which is why the insert
    // test scripts that query.
    inst.clock_offset = 0x7FFFFFFF;
    r.registration_id = 31;
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    vyr::core::wcopy(r.config_keyword, DB_REGINFO_NAME_LEN, u"DEFAULTS");
    // 2^32 does not fit in four bytes and would be cut to 0, so the binds below show that the
    // minimum id travels in eight.
    r.minimum_id = 4294967296LL;
  }
  // Size 10 and digits 2 are set whatever the type, so a NULL in the binds comes from the writer's
  // rule for the type and not from an empty field. Flag 0x4 marks a column that allows NULLs.
  DB_COLUMN_REGINFO col(int32_t type, const char16_t* name = u"C") {
    DB_COLUMN_REGINFO c{};
    vyr::core::wcopy(c.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(c.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(c.column_name, DB_COLREG_COLUMN_LEN, name);
    c.vyr_type = type;
    c.column_size = 10;
    c.decimal_digits = 2;
    c.object_flags = 0x4;
    return c;
  }
  DB_REGINFO r{};
};

// Without a row-id column the record's row-id name and minimum id are stored NULL; the
// date is the DBMS clock's; nothing commits. The instance's stamp follows the insert.
TEST_F(OraRegistryWritesTest, RegistrationWritesAndTheirNulls) {
  // Both cases start from the same record and differ in the flags alone. With 0x0 the row-id name
  // OBJECTID and the minimum id 4294967296 are held back as NULL; with 0x1 both are stored.
  // stamp_code is what the instance stamp's block answers after the insert.
  struct Case {
    const char* what;
    int32_t flags;
    const char* stamp_code;
    std::vector<std::string> binds;
  } cases[] = {
      {"no row-id column", 0x0, "0",
       {":registration_id 3/4=31", ":table_name 5/16=PARCELS", ":owner 5/8=GIS", ":rowid_column 5/2=<null>",
        ":description 5/2=<null>", ":object_flags 3/4=0", ":registration_date 68/8=1700000000",
        ":config_keyword 5/18=DEFAULTS", ":minimum_id 68/8=<null>", ":imv_view_name 5/2=<null>"}},
      {"a user-maintained row-id column", 0x1, "-1",
       {":registration_id 3/4=31", ":table_name 5/16=PARCELS", ":owner 5/8=GIS", ":rowid_column 5/18=OBJECTID",
        ":description 5/2=<null>", ":object_flags 3/4=1", ":registration_date 68/8=1700000000",
        ":config_keyword 5/18=DEFAULTS", ":minimum_id 68/8=4294967296", ":imv_view_name 5/2=<null>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.object_flags = c.flags;
    // Set again on each pass, because the script expects the clock to be read in each.
    inst.clock_offset = 0x7FFFFFFF;
    // The clock's read and the stamp after it within one second.
    vyr::testing::start_early_in_a_second();
    script.expect("SELECT SYSDATE FROM DUAL ");
    // One clock read serves twice: as the registration date, bound as the number 1700000000, and
    // as the instance's stamp, bound as a seven-byte Oracle DATE.
    script.row({"2023-11-14 22:13:20"});
    script.expect(registration(true, "insert_registration (registration);").c_str());
    script.binds(outputs(c.binds));
    script.output(":sql_code", "0");
    // Then the instance's stamp moves, so the other instances read its tables again; a
    // stamp that fails leaves the inserted row's answer as it was.
    script.expect(kInstanceStamp);
    script.binds({":schema_name 5/8=VYR", ":time_last_modified 12/7=2023-11-14 22:13:20", ":sql_code 3/4=0",
                  ":error_string 5/1024="});
    // The second case lets the stamp fail with -1. The insert must still return 0 and leave no
    // DBMS code in the error record, as the row was written.
    script.output(":sql_code", c.stamp_code);
    EXPECT_EQ(DB_sp_registry_def_insert(&inst, &r), 0);
    EXPECT_EQ(inst.common.xerr.dbms_code, 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // The update stores the minimum id only for engine ids.
  r.object_flags = 0x1;
  // With flags 0x1 the insert above stored 4294967296, but the update binds NULL for the same
  // record. The row-id name is kept by both.
  script.expect(registration(false, "update_registration (registration);").c_str());
  script.binds(outputs({":registration_id 3/4=31", ":rowid_column 5/18=OBJECTID", ":description 5/2=<null>",
                        ":object_flags 3/4=1", ":config_keyword 5/18=DEFAULTS", ":minimum_id 68/8=<null>",
                        ":imv_view_name 5/2=<null>"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_registry_def_update(&inst, &r), 0);
  // With 0x2 added the minimum id is stored by an update too.
  r.object_flags = 0x3;
  script.expect(registration(false, "update_registration (registration, :txn_commit);").c_str());
  script.binds(outputs({":registration_id 3/4=31", ":rowid_column 5/18=OBJECTID", ":description 5/2=<null>",
                        ":object_flags 3/4=3", ":config_keyword 5/18=DEFAULTS", ":minimum_id 68/8=4294967296",
                        ":imv_view_name 5/2=<null>", ":txn_commit 3/4=1"}));
  script.output(":sql_code", "0");
  // The 7 given as the commit flag is bound as 1. The package acts on that flag on the server, so
  // no commit of the client's is counted for it.
  EXPECT_EQ(db_sp_registry_def_update_txn(&inst, &r, 7), 0);
  script.expect((std::string("BEGIN /* Wendal plsql */ VYR.registry_util.delete_registration(:registration_id);") +
                 kEnd)
                    .c_str());
  script.binds(outputs({":registration_id 3/4=31"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_registry_def_delete(&inst, 31), 0);
  script.expect((std::string("BEGIN /* Wendal plsql */ VYR.registry_util.change_registration_table_name "
                             "(:table_name, :registration_id);") +
                 kEnd)
                    .c_str());
  // The new name is bound before the id, in the order of the procedure's arguments. PLOTS2 takes
  // (6 + 1) * 2 = 14 bytes with its terminator.
  script.binds(outputs({":table_name 5/14=PLOTS2", ":registration_id 3/4=31"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_registry_def_change_table_name(&inst, 31, u"PLOTS2"), 0);
  EXPECT_EQ(script.faults(), "");
  // The counts start again at each reset, so these zeros are for the two updates, the delete and
  // the table name's change. Ending the transaction is left to the caller.
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.counts().rollbacks, 0);
}

TEST_F(OraRegistryWritesTest, PackageCodesMapped) {
  // The package raises its own codes below -20000, and the offset is taken off: -20005 becomes -5
  // with no DBMS code kept. Any other Oracle error, here -1400, becomes QO_DB_IO_ERROR with the
  // original number in dbms_code.
  struct Case {
    const char* code;
    int rc, dbms;
  } cases[] = {{"-20005", -5, 0}, {"-1400", QO_DB_IO_ERROR, -1400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    script.expect((std::string("BEGIN /* Wendal plsql */ VYR.registry_util.delete_registration(:registration_id);") +
                   kEnd)
                      .c_str());
    script.binds(outputs({":registration_id 3/4=31"}));
    script.output(":sql_code", c.code);
    script.output(":error_string", "refused");
    EXPECT_EQ(DB_sp_registry_def_delete(&inst, 31), c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms);
    // The message names the procedure that was called, while the text carries what the block put
    // in :error_string. Both are filled for either kind of code.
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
              "Error executing stored procedure vyr.registry_util.delete_registration");
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "refused");
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

TEST(OraColumnRegistryNullsTest, ByClientType) {
  // True means the value is stored, false that NULL is written instead. Only types 3 and 4 keep
  // decimal digits, and only 8 and 9 an object id. Type 6, for one, keeps none of the three.
  struct Case {
    int32_t type;
    bool size, digits, object_id;
  } cases[] = {{1, true, false, false},  {2, true, false, false},  {3, true, true, false},   {4, true, true, false},
               {5, true, false, false},  {6, false, false, false}, {7, true, false, false},  {8, false, false, true},
               {9, false, false, true},  {10, false, false, false}, {11, true, false, false}, {12, true, false, false},
               {13, false, false, false}, {14, true, false, false}, {15, false, false, false}, {31, false, false, false}};
  for (const Case& c : cases) {
    const ColumnRegistryNulls n = db_column_registry_stored(c.type);
    EXPECT_EQ(n.size, c.size) << c.type;
    EXPECT_EQ(n.digits, c.digits) << c.type;
    EXPECT_EQ(n.object_id, c.object_id) << c.type;
  }
}

// The insert runs the block once a row and commits after the last; a refused row ends
// it with the rows before it uncommitted; type 99 is refused before any SQL.
TEST_F(OraRegistryWritesTest, ColumnWritersCommitAfterTheirRows) {
  // Both rows run the same block, so the statement is expected twice and only the binds tell the
  // rows apart.
  const std::string insert = column("insert_registered_column (reg_column);");
  const DB_COLUMN_REGINFO rows[] = {col(4, u"AREA"), col(5, u"NAME")};
  // Both columns come from col() with digits 2. AREA, type 4, keeps them; NAME, type 5, has them
  // bound as NULL.
  for (const auto& b : {std::vector<std::string>{":table_name 5/16=PARCELS", ":owner 5/8=GIS",
                                                  ":column_name 5/10=AREA", ":vyr_type 3/4=4", ":column_size 3/4=10",
                                                  ":decimal_digits 3/4=2", ":description 5/2=<null>",
                                                  ":object_flags 3/4=4", ":object_id 3/4=<null>"},
                        std::vector<std::string>{":table_name 5/16=PARCELS", ":owner 5/8=GIS",
                                                  ":column_name 5/10=NAME", ":vyr_type 3/4=5", ":column_size 3/4=10",
                                                  ":decimal_digits 3/4=<null>", ":description 5/2=<null>",
                                                  ":object_flags 3/4=4", ":object_id 3/4=<null>"}}) {
    script.expect(insert.c_str());
    script.binds(outputs(b));
    script.output(":sql_code", "0");
  }
  EXPECT_EQ(DB_column_registry_def_insert(&inst, rows, 2), 0);
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect(insert.c_str());
  script.binds(outputs({":table_name 5/16=PARCELS", ":owner 5/8=GIS", ":column_name 5/10=AREA", ":vyr_type 3/4=4",
                        ":column_size 3/4=10", ":decimal_digits 3/4=2", ":description 5/2=<null>",
                        ":object_flags 3/4=4", ":object_id 3/4=<null>"}));
  // -20250 comes back as -250 by the same offset as the other package codes.
  script.output(":sql_code", "-20250");
  EXPECT_EQ(DB_column_registry_def_insert(&inst, rows, 2), -250);
  EXPECT_EQ(script.counts().commits, 0);
  // The insert does not roll back either. After a refusal the caller decides what becomes of any
  // rows already written in the transaction.
  EXPECT_EQ(script.counts().rollbacks, 0);
  EXPECT_EQ(script.statements().find("NAME"), std::string::npos) << "the second row is not tried";
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The type is checked before a block is built, for the insert and the update alike, so an
  // unknown one leaves nothing to undo.
  const DB_COLUMN_REGINFO none = col(99);
  EXPECT_EQ(DB_column_registry_def_insert(&inst, &none, 1), QO_INVALID_DATA_TYPE);
  EXPECT_EQ(DB_column_registry_def_update(&inst, &none), QO_INVALID_DATA_TYPE);
  EXPECT_EQ(script.statements(), "");

  // The delete names the column alone; the rename finds the row under its old name.
  script.expect(column("delete_registered_column (reg_column);", false).c_str());
  // Only the key is bound, so the type 2 set in the record plays no part in a delete.
  script.binds(outputs({":table_name 5/16=PARCELS", ":owner 5/8=GIS", ":column_name 5/4=C"}));
  script.output(":sql_code", "0");
  const DB_COLUMN_REGINFO gone = col(2);
  EXPECT_EQ(DB_column_registry_def_delete(&inst, &gone), 0);
  script.expect(column("update_registered_column (reg_column, :old_column_name);").c_str());
  // The record holds the new name, and the old one goes in its own argument. Type 8 stores an
  // object id, so the 12 passed by the caller is bound, while the size and digits from col()
  // become NULL.
  script.binds(outputs({":table_name 5/16=PARCELS", ":owner 5/8=GIS", ":column_name 5/4=C", ":vyr_type 3/4=8",
                        ":column_size 3/4=<null>", ":decimal_digits 3/4=<null>", ":description 5/2=<null>",
                        ":object_flags 3/4=4", ":object_id 3/4=12", ":old_column_name 5/30=VYR_CONVERSION"}));
  script.output(":sql_code", "0");
  const DB_COLUMN_REGINFO shape = col(8);
  EXPECT_EQ(db_column_registry_def_rename(&inst, &shape, 12, u"VYR_CONVERSION"), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 1) << "the delete commits, the rename leaves it to its caller";
}

// The plain INSERT of the registry's first fill, with the same NULL rules.
TEST_F(OraRegistryWritesTest, DirectInsert) {
  script.expect(
      "INSERT INTO VYR.column_registry (table_name, owner, column_name, vyr_type, column_size, decimal_digits, "
      "description, object_flags, object_id) VALUES (:table_name, :owner, :column_name, :vyr_type, :column_size, "
      ":decimal_digits, :description, :object_flags, :object_id)");
  // A plain statement has no :sql_code or :error_string to read back. Its strings are bound
  // without a terminator: PARCELS takes 7 * 2 = 14 bytes here and 16 in the package blocks.
  script.binds({":table_name 1/14=PARCELS", ":owner 1/6=GIS", ":column_name 1/2=C", ":vyr_type 3/4=6",
                ":column_size 3/4=<null>", ":decimal_digits 3/4=<null>", ":description 1/1=<null>",
                ":object_flags 3/4=4", ":object_id 3/4=<null>"});
  const DB_COLUMN_REGINFO blob = col(6);
  EXPECT_EQ(DB_column_registry_def_direct_insert(&inst, &blob, 1), 0);
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace

namespace {

using namespace vyr::ora;

// The registration the hook hands out. It is a global because the hook is a plain function and
// cannot reach the fixture; tests change it after SetUp to stand for another table or for a view.
DB_REGINFO g_parcels;
// Answers with g_parcels whatever name is asked for, so the column code gets its registration
// without a registry query in the script.
int parcels_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = g_parcels;
  return 0;
}

const char* kRows =
    "SELECT /* TULO PLK_8 */ column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,description FROM   "
    "VYR.column_registry WHERE  owner = :owner AND table_name = :table_name";

// The column list: each row corrected by the one decision, a row made for a new column
// and one deleted for a dropped column, then the list in the table's order. A user who
// may not correct the registry gets -407.
class OraRegisteredColumnsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    // The global outlives each test, so it is cleared here, or a table name or description set by
    // one test would reach the next.
    g_parcels = DB_REGINFO{};
    g_parcels.registration_id = 31;
    g_parcels.object_flags = 0x3;
    vyr::core::wcopy(g_parcels.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(g_parcels.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(g_parcels.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    inst.common.hooks.registration_by_name_hook = parcels_registration;
  }
  // Scripts one read of the column registry. Each row lists its values in the order of the columns
  // named below, with nullptr for NULL.
  void rows(const std::vector<std::vector<const char*>>& values) {
    script.expect(kRows);
    script.binds({":owner 1/6=GIS", ":table_name 1/14=PARCELS"});
    for (const char* c : {"COLUMN_NAME", "VYR_TYPE", "COLUMN_SIZE", "DECIMAL_DIGITS", "OBJECT_FLAGS", "OBJECT_ID",
                          "DESCRIPTION"})
      script.column(c, SQLT_CHR, 64);
    for (const auto& r : values) script.row(r);
  }
  // The table as the DBMS has it now, which the registry rows are compared with. The last argument
  // makes OBJECTID a column that refuses NULLs.
  void describe() {
    script.expect("SELECT * FROM \"GIS\".\"PARCELS\"");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column("NAME", SQLT_CHR, 40);
    script.column("CODE", SQLT_NUM, 22, 4, 0);
  }
};

TEST_F(OraRegisteredColumnsTest, CorrectedAddedDroppedAndInTableOrder) {
  // The registry differs from the table in three ways: NAME is recorded with 20 instead of 40, OLD
  // no longer exists, and CODE has no row. OBJECTID agrees and must cause no write.
  rows({{"NAME", "5", "20", nullptr, "4", nullptr, "parcel name"},
        {"OLD", "2", "9", nullptr, "4", nullptr, nullptr},
        {"OBJECTID", "2", "38", nullptr, "3", nullptr, nullptr}});
  describe();
  // NAME widened to 40: the row is updated, no row added for it.
  script.expect(column("update_registered_column (reg_column);").c_str());
  // The description is read from the old row and written back with the new size, so a correction
  // does not lose it.
  script.binds(outputs({":table_name 5/16=PARCELS", ":owner 5/8=GIS", ":column_name 5/10=NAME", ":vyr_type 3/4=5",
                        ":column_size 3/4=40", ":decimal_digits 3/4=<null>", ":description 5/24=parcel name",
                        ":object_flags 3/4=4", ":object_id 3/4=<null>"}));
  script.output(":sql_code", "0");
  // CODE is new: its row is inserted, nullable.
  script.expect(column("insert_registered_column (reg_column);").c_str());
  // NUMBER(4) with no scale is stored as type 1 with size 4 and no digits.
  script.binds(outputs({":table_name 5/16=PARCELS", ":owner 5/8=GIS", ":column_name 5/10=CODE", ":vyr_type 3/4=1",
                        ":column_size 3/4=4", ":decimal_digits 3/4=<null>", ":description 5/2=<null>",
                        ":object_flags 3/4=4", ":object_id 3/4=<null>"}));
  script.output(":sql_code", "0");
  // OLD is gone from the table: its row goes.
  script.expect(column("delete_registered_column (reg_column);", false).c_str());
  script.binds(outputs({":table_name 5/16=PARCELS", ":owner 5/8=GIS", ":column_name 5/8=OLD"}));
  script.output(":sql_code", "0");
  // The registry is read again after the corrections. Its rows come as CODE, NAME, OBJECTID, and
  // the list must still follow the table: OBJECTID, NAME, CODE.
  rows({{"CODE", "1", "4", nullptr, "4", nullptr, nullptr},
        {"NAME", "5", "40", nullptr, "4", nullptr, "parcel name"},
        {"OBJECTID", "2", "38", nullptr, "3", nullptr, nullptr}});
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t count = 0;
  ASSERT_EQ(DB_registered_columns_get_list(&inst, u"PARCELS", &list, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(vyr::core::narrow(list[0].column_name), "OBJECTID");
  EXPECT_EQ(list[0].object_flags, 0x3);
  EXPECT_EQ(vyr::core::narrow(list[1].column_name), "NAME");
  EXPECT_EQ(list[1].column_size, 40);
  EXPECT_EQ(vyr::core::narrow(list[1].description), "parcel name");
  EXPECT_EQ(vyr::core::narrow(list[2].column_name), "CODE");
  // The list belongs to the caller and is released with free, not delete.
  std::free(list);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 3) << "each writer commits its row";
}

TEST_F(OraRegisteredColumnsTest, StaleRegistryOfAnotherUserIs407) {
  // All three columns have rows, and only the size of NAME is stale, so exactly one correction is
  // tried.
  rows({{"NAME", "5", "20", nullptr, "4", nullptr, nullptr},
        {"CODE", "1", "4", nullptr, "4", nullptr, nullptr},
        {"OBJECTID", "2", "38", nullptr, "3", nullptr, nullptr}});
  describe();
  script.expect(column("update_registered_column (reg_column);").c_str());
  script.binds(outputs({":table_name 5/16=PARCELS", ":owner 5/8=GIS", ":column_name 5/10=NAME", ":vyr_type 3/4=5",
                        ":column_size 3/4=40", ":decimal_digits 3/4=<null>", ":description 5/2=<null>",
                        ":object_flags 3/4=4", ":object_id 3/4=<null>"}));
  // By the usual offset this code would come back as -25. The list call turns it into
  // QO_SCHEMA_OUT_OF_DATE, as the user can do nothing but have the owner or the administrator try
  // again.
  script.output(":sql_code", "-20025");
  script.output(":error_string", "ORA-20025: not the owner");
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t count = 0;
  EXPECT_EQ(DB_registered_columns_get_list(&inst, u"PARCELS", &list, &count), QO_SCHEMA_OUT_OF_DATE);
  // On failure no list is handed out, so there is nothing for the caller to free.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(inst.common.xerr.code, QO_SCHEMA_OUT_OF_DATE);
  // The package's refusal is replaced as a whole: neither its number nor its text remains in the
  // error record, and the table's name goes to the log instead.
  EXPECT_EQ(inst.common.xerr.dbms_code, 0);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
            "Schema metadata is out of date Retry operation as Owner or Vyradmin");
  EXPECT_NE(log_text().find("Column metadata is out of date for PARCELS"), std::string::npos);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace

namespace {

using namespace vyr::ora;

// A table checked before its registration: its user-maintained row-id column must hold
// integers (NUMBER(9), NUMBER(38) and NUMBER without a precision do, VARCHAR2 does not),
// a view is marked, a missing table or column fails the describe.
class OraRegistrationVerifyTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    // The check of which instance a user's tables belong in is reached through this pointer. It
    // sends the query on VYR.instances that opens each script below.
    inst.registration_user_check = &vyr::ora::db_instance_check_user;
  }
};

TEST_F(OraRegistrationVerifyTest, RowIdColumnTypesAndTheViewMark) {
  struct Case {
    const char* what;
    int type, precision, scale;
    // An Oracle error for the describe to fail with, or 0 for a describe that succeeds. 942 and
    // 904 must come back as a missing table and a missing column.
    int ora;
    bool twice;  // described again for NUMBER without a precision
    // Whether the lookup in all_views finds the name. That alone decides the 0x80 mark, since a
    // describe looks the same for a table and a view.
    bool view;
    int rc;
  } cases[] = {
      {"NUMBER(9)", SQLT_NUM, 9, 0, 0, false, false, 0},
      {"NUMBER(38)", SQLT_NUM, 38, 0, 0, false, true, 0},
      {"NUMBER", SQLT_NUM, 0, -127, 0, true, false, 0},
      {"VARCHAR2", SQLT_CHR, 0, 0, 0, true, false, QO_INVALID_COLUMN_TYPE},
      {"no such table", 0, 0, 0, 942, false, false, QO_TABLE_NOEXIST},
      {"no such column", 0, 0, 0, 904, false, false, QO_COLUMN_NOEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set to 0 on each pass, so that the count of instances is expected anew for every case that
    // gets that far.
    inst.registry_conflict_check = 0;
    DB_REGINFO reg{};
    // Flag 0x1 declares a user-maintained row-id column, which is what calls for PID to be
    // described and its type checked.
    reg.object_flags = 0x1;
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"PID");
    // GIS keeps no instance of his own: the master takes his tables.
    script.expect(
        "SELECT instance_id,UPPER(instance_name),creation_date,status FROM VYR.instances WHERE instance_name in "
        "(select username from all_users) ORDER BY instance_id");
    script.row({"1", "VYR", "2024-03-05 12:34:56", "1"});
    for (int i = 0; i < (c.twice ? 2 : 1); ++i) {
      // The registration gives no owner, so the table is looked for under the current user, GIS.
      script.expect("SELECT PID FROM GIS.PARCELS");
      if (c.ora) script.fail(c.ora, "ORA-failure");
      else script.column("PID", c.type, 22, c.precision, c.scale);
    }
    // A bad type or a failed describe ends the check, so the view lookup and the count of
    // instances are expected only where it succeeds.
    if (c.rc == 0) {
      script.expect("SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table");
      script.binds({":owner 1/6=GIS", ":view_table 1/14=PARCELS"});
      script.column("VIEW_NAME", SQLT_CHR, 128);
      if (c.view) script.row({"PARCELS"});
      // A count of 1 means the master is the only instance, and no further statement is expected.
      script.expect("SELECT COUNT(*) FROM VYR.instances");
      script.row({"1"});
    }
    EXPECT_EQ(DB_registration_verify_table(&inst, &reg), c.rc);
    // The mark must be absent as well as present: the four cases that are neither a view nor
    // NUMBER(38) must leave the bit clear.
    EXPECT_EQ((reg.object_flags & 0x80) != 0, c.view);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// A user whose tables belong in his own instance is refused before the table is looked at.
TEST_F(OraRegistrationVerifyTest, AUserWithAnInstanceOfHisOwnRegistersThere) {
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  script.expect(
      "SELECT instance_id,UPPER(instance_name),creation_date,status FROM VYR.instances WHERE instance_name in "
      "(select username from all_users) ORDER BY instance_id");
  script.row({"1", "VYR", "2024-03-05 12:34:56", "1"});
  // Unlike the cases above, GIS has a row here, so he owns an instance. That alone does not refuse
  // him; the query after it still decides.
  script.row({"2", "GIS", "2024-03-05 12:34:56", "1"});
  script.expect("select 1 from VYR.table_registry where owner = upper(:owner_in)");
  script.binds({":owner_in 1/6=GIS"});
  // A column and no row: GIS has no table registered with the master. With nothing of his there,
  // his new tables belong in his own instance.
  script.column("1", SQLT_NUM, 22);
  // No describe of PARCELS is scripted, so the refusal has to come before the table is touched.
  EXPECT_EQ(DB_registration_verify_table(&inst, &reg), QO_USER_HAS_OWN_INSTANCE);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace

namespace {

using namespace vyr::ora;

// The rows of a newly registered table, in its column order: the registration's row-id
// bits on its row-id column, NULLs allowed, a BLOB's storage, the caller's type over the
// described one; all inserted and committed once.
TEST_F(OraRegisteredColumnsTest, RowsOfANewlyRegisteredTable) {
  // The registration's description is copied to each column's row, so all three inserts below bind
  // "parcels".
  vyr::core::wcopy(g_parcels.description, DB_REGINFO_DESCRIPTION_LEN, u"parcels");
  script.expect("SELECT * FROM \"GIS\".\"PARCELS\"");
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.column("NAME", SQLT_CHR, 40);
  script.column("DOC", SQLT_BLOB, 4000);
  const std::string insert = column("insert_registered_column (reg_column);");
  // What differs between the three inserts. OBJECTID has flags 3, the registration's bits without
  // 0x4 as it refuses NULLs, and size 10 although it is described with 38. DOC has 20, which is
  // 0x10 for the BLOB's storage plus 0x4, and no size.
  struct Row {
    const char* name;
    const char* type;
    const char* size;
    const char* flags;
  } rows[] = {{"5/18=OBJECTID", "2", "10", "3"}, {"5/10=NAME", "14", "40", "4"}, {"5/8=DOC", "6", "<null>", "20"}};
  for (const Row& r : rows) {
    script.expect(insert.c_str());
    script.binds(outputs({":table_name 5/16=PARCELS", ":owner 5/8=GIS", std::string(":column_name ") + r.name,
                          std::string(":vyr_type 3/4=") + r.type, std::string(":column_size 3/4=") + r.size,
                          ":decimal_digits 3/4=<null>", ":description 5/16=parcels",
                          std::string(":object_flags 3/4=") + r.flags, ":object_id 3/4=<null>"}));
    script.output(":sql_code", "0");
  }
  DB_COLUMN_DEF given{};
  // The caller's name is in lower case and must still match the described NAME. Its type 14 is
  // then stored where the description alone would give 5.
  vyr::core::wcopy(given.name, DB_COLUMN_NAME_LEN, u"name");
  given.type = 14;
  given.size = 40;
  EXPECT_EQ(DB_registered_column_metadata_create(&inst, &g_parcels, &given, 1), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 1);
}

}  // namespace

namespace {

using namespace vyr::ora;

// A registered view's rows: the caller's as given; for a view of an ST_Geometry layer
// with more columns than the caller gave, one row per described column, the shape
// column stored as the layer's type.
TEST_F(OraRegisteredColumnsTest, RowsOfANewlyRegisteredView) {
  // No row-id bits and no layer: the caller's row is then written as it stands, and no describe of
  // the view is scripted.
  g_parcels.object_flags = 0;
  vyr::core::wcopy(g_parcels.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS_V");
  DB_COLUMN_REGINFO given{};
  vyr::core::wcopy(given.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(given.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS_V");
  vyr::core::wcopy(given.column_name, DB_COLREG_COLUMN_LEN, u"NAME");
  given.vyr_type = 5;
  given.column_size = 40;
  given.object_flags = 0x4;
  script.expect(column("insert_registered_column (reg_column);").c_str());
  script.binds(outputs({":table_name 5/20=PARCELS_V", ":owner 5/8=GIS", ":column_name 5/10=NAME", ":vyr_type 3/4=5",
                        ":column_size 3/4=40", ":decimal_digits 3/4=<null>", ":description 5/2=<null>",
                        ":object_flags 3/4=4", ":object_id 3/4=<null>"}));
  script.output(":sql_code", "0");
  // The registration comes from the hook, which must already hold PARCELS_V. The single row is
  // inserted and committed by the call itself.
  EXPECT_EQ(DB_registered_column_metadata_view(&inst, u"PARCELS_V", &given, 1), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 1);
}

}  // namespace

namespace vyr::ora {
// Declared here by hand, in the namespace that defines it, so that the tests below can give the
// instance its backend.
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

TEST_F(OraRegisteredColumnsTest, AViewOfAnStGeometryLayerIsDescribed) {
  // The backend is set before the layer cache is made and filled.
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  // A constant stamp, so no statement for it needs scripting and the cached layer has nothing
  // newer to be compared with.
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  QO_LAYER row{};
  // The layer the view's shape column belongs to. Its id 21 comes back below as the object id of
  // the column's row.
  row.layer_id = 21;
  row.eflags = 0x4000000 | 0x10;
  vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"PARCELS_V");
  vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
  // The test frees its own coordinate reference straight after the store and before the cached
  // layer is used, so the cache must not depend on it.
  db_coordref_free_with_text(row.coordref);
  g_parcels.object_flags = 0x4;
  vyr::core::wcopy(g_parcels.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS_V");
  // The view has two columns and the caller gave one, which is what leads to the describe and to a
  // row for each column found.
  script.expect("SELECT * FROM \"GIS\".\"PARCELS_V\"");
  script.column("OBJECTID", SQLT_NUM, 22, 9, 0, false);
  // The DBMS describes the shape column as a plain NUMBER(9). Going by that, it would be stored as
  // an integer; the layer's entry is what makes it type 8.
  script.column("SHAPE", SQLT_NUM, 22, 9, 0);
  const std::string insert = column("insert_registered_column (reg_column);");
  script.expect(insert.c_str());
  // The names are stored in lower case here, although they are described in upper case. OBJECTID
  // refuses NULLs and the registration has no row-id bits, so its flags are 0.
  script.binds(outputs({":table_name 5/20=PARCELS_V", ":owner 5/8=GIS", ":column_name 5/18=objectid",
                        ":vyr_type 3/4=2", ":column_size 3/4=9", ":decimal_digits 3/4=<null>",
                        ":description 5/2=<null>", ":object_flags 3/4=0", ":object_id 3/4=<null>"}));
  script.output(":sql_code", "0");
  script.expect(insert.c_str());
  // 32772 is 0x8000 + 0x4, a storage bit and NULLs allowed. Owner and table come from the
  // registration, as the caller's record names only the column.
  script.binds(outputs({":table_name 5/20=PARCELS_V", ":owner 5/8=GIS", ":column_name 5/12=shape", ":vyr_type 3/4=8",
                        ":column_size 3/4=<null>", ":decimal_digits 3/4=<null>", ":description 5/2=<null>",
                        ":object_flags 3/4=32772", ":object_id 3/4=21"}));
  script.output(":sql_code", "0");
  DB_COLUMN_REGINFO given{};
  vyr::core::wcopy(given.column_name, DB_COLREG_COLUMN_LEN, u"SHAPE");
  given.vyr_type = 8;
  EXPECT_EQ(DB_registered_column_metadata_view(&inst, u"PARCELS_V", &given, 1), 0);
  EXPECT_EQ(script.faults(), "");
  db_layer_cache_free(&inst);
}

}  // namespace

namespace {

using namespace vyr::ora;

// A spatial column of a table that is no layer yet (a history table before its layer)
// takes its storage from the type the DBMS describes.
TEST_F(OraRegisteredColumnsTest, ASpatialColumnOutsideALayerIsClassifiedByItsType) {
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  // The flags expected for each type are a storage bit plus 0x4 for NULLs: 131076 is 0x20000 + 4
  // and 32772 is 0x8000 + 4.
  const struct {
    const char *type, *schema, *flags;
    int rc;
  } cases[] = {{"SDO_GEOMETRY", "MDSYS", "131076", 0}, {"ST_GEOMETRY", "VYR", "32772", 0}};
  // No layer of the column.
  const auto no_layer = [&] {
    // The layer lookup by table, column and owner. It describes its 47 columns and gets no row, so
    // the column belongs to no layer.
    script.expect((oratest::kColumns + oratest::kFrom +
                   "ly.srid = sr.srid AND ly.table_name = :table_name AND spatial_column = :column_name AND "
                   "ly.owner = :owner_name")
                      .c_str());
    for (int i = 1; i <= 47; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 4000);
    script.binds({":table_name 1/14=PARCELS", ":column_name 1/10=SHAPE", ":owner_name 1/6=GIS"});
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The order matters: the whole table is described, the layer is looked for, the shape column
    // is described on its own for its type, and only then does the writer run.
    script.expect("SELECT * FROM \"GIS\".\"PARCELS\"");
    script.column("SHAPE", SQLT_NTY, 8);
    // The storage is told from the object type's name and schema, as SQLT_NTY is the same for both
    // cases.
    script.column_object(c.type, c.schema);
    no_layer();
    script.expect("SELECT SHAPE FROM GIS.PARCELS");
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object(c.type, c.schema);
    if (c.flags) {
      no_layer();  // the writer's own look for the column's layer id
      script.expect(column("insert_registered_column (reg_column);").c_str());
      // Type 8 always stores an object id, so without a layer 0 is bound and not NULL. The
      // registration's row-id bits stay off, as SHAPE is not its row-id column.
      script.binds(outputs({":table_name 5/16=PARCELS", ":owner 5/8=GIS", ":column_name 5/12=SHAPE",
                            ":vyr_type 3/4=8", ":column_size 3/4=<null>", ":decimal_digits 3/4=<null>",
                            ":description 5/2=<null>", std::string(":object_flags 3/4=") + c.flags,
                            ":object_id 3/4=0"}));
      script.output(":sql_code", "0");
    }
    // No column definitions are passed, so the type and storage come from the describe alone.
    EXPECT_EQ(DB_registered_column_metadata_create(&inst, &g_parcels, nullptr, 0), c.rc);
    if (c.rc) EXPECT_EQ(inst.common.xerr.code, c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // Released once after both cases, while the instance it hangs on still exists.
  db_layer_cache_free(&inst);
}

}  // namespace

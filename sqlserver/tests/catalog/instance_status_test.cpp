// What the instance says of itself: whether its procedure set is current, its release
// row, its status, counts and highest ids of the catalogue (64-bit where ids are), and
// the bitmaps of the layer and raster-column numbers in use.
#include <cstdlib>
#include <string>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

// An answer of 0 means the set will do and 1 that it will not. The value has to satisfy two
// conditions at once: 4000103 passes at level 4 but fails at level 5, and 4000102 fails at level 4
// although its leading digit fits.
TEST(MssProcedureSet, WhatTheReleaseProcedureAnswered) {
  struct Case {
    int32_t value, level, answer;
  };
  // The last digits alone are not enough: 103 and 104 have no leading part and both give 1 at
  // level 4. A higher ending is accepted, so 4000104 gives 0 just as 4000103 does.
  const Case cases[] = {{4000103, 4, 0}, {4000103, 5, 1}, {4000102, 4, 1}, {4000104, 4, 0},
                        {103, 4, 1},     {104, 4, 1},     {6000103, 6, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(vyr::sqlserver::db_stored_procedures_answer(c.value, c.level), c.answer) << c.value << "/" << c.level;
}

using MssInstanceStatus = Scripted;

TEST_F(MssInstanceStatus, ProcedureSetAndRelease) {
  open_ready();
  // A null check pointer asks for nothing. No statement is scripted before this call, and the
  // answer is still 0.
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, nullptr), 0) << "no check asked";
  int check = 1;
  odbc_.expect("{ call gisdb.vyr.VYR_procedure_release }");
  odbc_.row({"6000103"});
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, &check), 0);
  odbc_.expect("{ call gisdb.vyr.VYR_procedure_release }");
  // A procedure that does not exist is an answer here and not an error code: the call gives 1, the
  // same value as for a set that is too old.
  odbc_.fail("42000", 2812, "Could not find stored procedure.");
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, &check), 1);

  // The same text is expected at each release read in this test, and the columns are then
  // described in the order of this select list, because the row's values are matched to them by
  // position.
  const char* read = "SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version";
  odbc_.expect(read);
  odbc_.column("MAJOR", SQL_INTEGER, 10, 0, false);
  odbc_.column("MINOR", SQL_INTEGER, 10, 0, false);
  odbc_.column("BUGFIX", SQL_INTEGER, 10, 0, false);
  odbc_.column("RELEASE", SQL_INTEGER, 10, 0, false);
  odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
  odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
  odbc_.row({"10", "3", "0", "103006", "10.3.1 kwexstore", "93001"});
  RELEASE_RECORD rel{};
  ASSERT_EQ(DB_instance_get_release(inst_, &rel), 0);
  EXPECT_EQ(rel.release, 103006);
  EXPECT_EQ(rel.release_low, 93001);
  EXPECT_EQ(msstest::N(rel.desc), "10.3.1 kwexstore");
  EXPECT_EQ(inst_->admin_release, 103006) << "the connection's later DDL follows the schema's release";
  EXPECT_EQ(inst_->inline_cad, 0) << "inline CAD data only when asked for";
  // Asked for through the environment, from release 103006 on.
  for (const char* release : {"103005", "103006"}) {
    SCOPED_TRACE(release);
    odbc_.expect(read);
    for (const char* c : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
    odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
    odbc_.row({"10", "3", "0", release, "10.3.1 kwexstore", "93001"});
    // Cleared before each round, so that the value checked below comes from this read and not from
    // the round before.
    inst_->inline_cad = 0;
    // The variable is set just around the read, since the reads further down are to run without
    // it.
    setenv("VYRSQLSERVERINLINECAD", "1", 1);
    ASSERT_EQ(DB_instance_get_release(inst_, &rel), 0);
    unsetenv("VYRSQLSERVERINLINECAD");
    EXPECT_EQ(inst_->admin_release, std::stoi(release));
    // Both rounds ask for inline CAD data, but the schema's release decides as well: 103005 leaves
    // the flag at 0 and 103006 sets it to 1.
    EXPECT_EQ(inst_->inline_cad, std::string(release) == "103006" ? 1 : 0);
  }
  odbc_.expect(read);
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_version'.");
  EXPECT_EQ(DB_instance_get_release(inst_, &rel), QO_RELEASE_TABLE_INVALID);
  // With installed at 0 no statement is expected and the call still returns 0. A caller therefore
  // learns that there are no system tables from a release of -1, not from the return code.
  inst_->installed = 0;
  EXPECT_EQ(DB_instance_get_release(inst_, &rel), 0);
  EXPECT_EQ(rel.release, -1) << "no system tables";
  EXPECT_EQ(inst_->admin_release, -1);

  // The apostrophe is there for the quoting: the description goes into the statement as a literal,
  // so o'clock has to arrive as o''clock.
  vyr::core::wcopy(rel.desc, RELEASE_DESC_LEN, u"10.3.1 o'clock");
  rel.major = 10;
  rel.minor = 3;
  rel.release = 103006;
  rel.release_low = 93001;
  // The WHERE clause carries the release passed as an argument, 103002, while SET takes the new
  // one, 103006, from the record. Mixing up the two would leave the existing row unmatched.
  odbc_.expect(
      "UPDATE gisdb.vyr.VYR_version SET MAJOR = 10, MINOR = 3, BUGFIX = 0, DESCRIPTION = '10.3.1 o''clock',    RELEASE "
      "= 103006, VYRSVR_REL_LOW = 93001 WHERE RELEASE = 103002");
  EXPECT_EQ(DB_instance_update_release(inst_, 103002, &rel), 0);
}

TEST_F(MssInstanceStatus, StatusInTheServerConfiguration) {
  open_ready();
  const char* read = "SELECT num_prop_value FROM gisdb.vyr.VYR_server_config WHERE prop_name = 'STATUS' ";
  struct Case {
    const char* value;
    bool row, fails;
    int32_t status;
    int rc;
  };
  // A NULL value and a missing row both read as status 1 with success. A refused SELECT gives
  // status 0 together with the permission error.
  const Case cases[] = {{"5", true, false, 5, 0},
                        {nullptr, true, false, 1, 0},
                        {nullptr, false, false, 1, 0},
                        {nullptr, false, true, 0, QO_NO_PERMISSIONS}};
  for (const Case& c : cases) {
    odbc_.expect(read);
    odbc_.column("num_prop_value", SQL_INTEGER, 10, 0, true);
    if (c.row) odbc_.row({c.value});
    if (c.fails) odbc_.fail("42000", 229, "The SELECT permission was denied.");
    // The odd starting value shows that the output is written in each case, the failing one
    // included.
    int32_t status = -7;
    EXPECT_EQ(DB_instance_get_status(inst_, &status), c.rc);
    EXPECT_EQ(status, c.status);
  }
  odbc_.expect("UPDATE gisdb.vyr.VYR_server_config SET num_prop_value = ? WHERE prop_name = 'STATUS'");
  odbc_.binds({"4"});
  // Setting the status has to commit by itself, so the counter must rise by exactly one over the
  // call.
  const int32_t commits = inst_->trans_commits;
  EXPECT_EQ(DB_instance_set_status(inst_, 4), 0);
  EXPECT_NE(odbc_.params_log().find("1=4;"), std::string::npos) << odbc_.params_log();
  EXPECT_EQ(inst_->trans_commits, commits + 1);
  // The server test sends a trivial query. Its failure becomes one general I/O error for the
  // caller, and the DBMS's own number, 4060, is kept in the log.
  odbc_.expect("SELECT 1");
  odbc_.fail("HY000", 4060, "Cannot open database.");
  EXPECT_EQ(DB_instance_test_server(inst_), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("Error in testing server status (4060)"), std::string::npos) << log_text();
}

TEST_F(MssInstanceStatus, CountsAndHighestIds) {
  open_ready();
  // These readers share one signature with a 64-bit output, so a function pointer can stand in the
  // table. The version id has a 32-bit output and is read separately below.
  struct Case {
    const char* name;
    int (*read)(DB_INSTANCE*, int64_t*);
    const char* sql;
    const char* answer;
    int64_t want;
  };
  // 5000000000 does not fit in 32 bits, so a narrower variable on the way would show. MAX over an
  // empty table yields NULL, which has to read as 0.
  const Case cases[] = {
      {"raster columns", DB_instance_get_rascol_count, "SELECT count(*) FROM gisdb.vyr.VYR_raster_columns", "3", 3},
      {"states", DB_instance_get_state_count, "SELECT count(*) FROM gisdb.vyr.VYR_states", "12", 12},
      {"state id past 32 bits", DB_instance_get_max_state_id, "SELECT MAX(state_id) FROM gisdb.vyr.VYR_states",
       "5000000000", 5000000000LL},
      {"no metadata", DB_instance_get_max_metadata_id, "SELECT MAX(record_id) FROM gisdb.vyr.VYR_metadata", nullptr,
       0},
      {"locators", DB_instance_get_max_locator_id, "SELECT MAX(locator_id) FROM gisdb.vyr.VYR_locators", "40", 40},
  };
  for (const Case& c : cases) {
    odbc_.expect(c.sql);
    odbc_.row({c.answer});
    int64_t value = -1;
    ASSERT_EQ(c.read(inst_, &value), 0) << c.name;
    EXPECT_EQ(value, c.want) << c.name;
  }
  odbc_.expect("SELECT MAX(version_id) FROM gisdb.vyr.VYR_versions");
  odbc_.row({"9"});
  int32_t version = 0;
  ASSERT_EQ(DB_instance_get_max_version_id(inst_, &version), 0);
  EXPECT_EQ(version, 9);
  odbc_.expect("SELECT MAX(version_id) FROM gisdb.vyr.VYR_versions");
  // 3000000000 is above 2147483647, the largest value the 32-bit output can hold.
  odbc_.row({"3000000000"});
  EXPECT_EQ(DB_instance_get_max_version_id(inst_, &version), QO_INVALID_PARAM_VALUE) << "refused, not cut";
}

// The caller's condition loses its leading blanks and "where"; the table's own count
// takes its names as parameters.
TEST_F(MssInstanceStatus, MetadataCounts) {
  open_ready();
  struct Case {
    const char16_t* where;
    const char* sql;
  };
  // Null and blank conditions must add no WHERE at all. Where the caller wrote the keyword it must
  // appear once, not twice.
  const Case cases[] = {
      {nullptr, "SELECT count(*) FROM gisdb.vyr.VYR_metadata"},
      {u"   ", "SELECT count(*) FROM gisdb.vyr.VYR_metadata"},
      {u"  WHERE object_type = 1", "SELECT count(*) FROM gisdb.vyr.VYR_metadata WHERE object_type = 1"},
      {u"property = 'x'", "SELECT count(*) FROM gisdb.vyr.VYR_metadata WHERE property = 'x'"},
  };
  for (const Case& c : cases) {
    odbc_.expect(c.sql);
    odbc_.row({"2"});
    int64_t n = 0;
    ASSERT_EQ(DB_instance_get_metadata_count(inst_, c.where, &n), 0) << c.sql;
    EXPECT_EQ(n, 2);
  }
  odbc_.expect("SELECT count(*) FROM gisdb.vyr.VYR_metadata WHERE object_name = ? AND object_owner = ?");
  // The argument is a bare lower-case table name, yet two values are bound: the name in capitals,
  // and an owner the caller did not give.
  odbc_.binds({"PARCELS", "EDITOR1"});
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"4"});
  int32_t n = 0;
  ASSERT_EQ(DB_instance_get_metadata_count_by_table(inst_, u"parcels", &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_NE(odbc_.params_log().find("1=PARCELS;2=EDITOR1;"), std::string::npos) << odbc_.params_log();
}

TEST_F(MssInstanceStatus, NumberBitmaps) {
  open_ready();
  odbc_.expect("SELECT layer_id FROM gisdb.vyr.VYR_layers");
  odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
  // Ids 1 and 3 are in use, and the two scans below give 0 and 2, each one less than its id.
  for (const char* id : {"1", "3"}) odbc_.row({id});
  MUB_BITMAP* bits = nullptr;
  ASSERT_EQ(DB_instance_get_layer_number_bitmap(inst_, 4, &bits), 0);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 0, 1), 0);
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 1, 1), 2);
  // The bitmap belongs to the caller after a successful read and has to be destroyed here.
  MUB_Bitmap_Destroy(bits);
  struct Case {
    int (*read)(DB_INSTANCE*, int32_t, MUB_BITMAP**);
    const char* sql;
    const char* id;
    int rc;
  };
  // With a size of 4 the ids 0 and 5 fall just outside 1 to 4. Each reader has its own error code
  // for this.
  const Case cases[] = {
      {DB_instance_get_layer_number_bitmap, "SELECT layer_id FROM gisdb.vyr.VYR_layers", "0",
       QO_LAYER_NUMBER_OUT_OF_RANGE},
      {DB_instance_get_rascol_number_bitmap, "SELECT rastercolumn_id FROM gisdb.vyr.VYR_raster_columns", "5",
       QO_RASTERCOLUMN_NUMBER_OUT_OF_RANGE},
  };
  for (const Case& c : cases) {
    odbc_.expect(c.sql);
    odbc_.column("id", SQL_INTEGER, 10, 0, false);
    odbc_.row({c.id});
    // A non-null dummy pointer shows that a failed read sets the output to null, so there is
    // nothing to destroy.
    bits = reinterpret_cast<MUB_BITMAP*>(1);
    EXPECT_EQ(c.read(inst_, 4, &bits), c.rc) << c.sql;
    EXPECT_EQ(bits, nullptr);
  }
}

}  // namespace

namespace {

using MssUpgradeable = msstest::Scripted;

// An instance needs an upgrade when its procedure set is older, VERSIONS lacks its state
// index, or the generator procedures are of an older form.
TEST_F(MssUpgradeable, WhatAnUpgradeWouldChange) {
  open_ready();
  const char* release = "{ call gisdb.vyr.VYR_procedure_release }";
  const char* index =
      "SELECT count(*) FROM gisdb.sys.indexes WHERE object_id = OBJECT_ID('gisdb.vyr.VYR_versions') AND name = "
      "'ver_state_ix'";
  const char* generators = "{ call gisdb.vyr.VYR_generator_release }";
  const char* oid = "{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }";
  struct Case {
    const char* name;
    const char* procedures;  // what the release procedure answers
    const char* has_index;   // null: not asked
    const char* generator_release;
    const char* oid_form;  // null: the procedure is missing
    int32_t answer;
  };
  // The checks run from first to last and stop at an early finding: a null means that the
  // statement must not be sent, because the answer is already 1. An old generator release does not
  // stop them, as the object-id procedure is still called in that case.
  const Case cases[] = {
      {"current", "6000103", "1", "3", "3", 0},
      {"older procedure set", "6000102", nullptr, nullptr, nullptr, 1},
      {"no state index", "6000103", "0", nullptr, nullptr, 1},
      {"older generator release", "6000103", "1", "2", "3", 1},
      {"no object-id procedure", "6000103", "1", "3", nullptr, 1},
  };
  for (const Case& c : cases) {
    odbc_.expect(release);
    odbc_.row({c.procedures});
    if (c.has_index) {
      odbc_.expect(index);
      odbc_.row({c.has_index});
    }
    if (c.generator_release) {
      odbc_.expect(generators);
      odbc_.row({c.generator_release});
      odbc_.expect(oid);
      // The third parameter is an output, which the script fills below with the procedure's form.
      odbc_.binds({"-1", "1", "<out>"});
      if (c.oid_form)
        odbc_.output(3, c.oid_form);
      else
        odbc_.fail("42000", 2812, "Could not find stored procedure 'VYR_get_primary_oid'.");
    }
    int32_t answer = -1;
    // The call succeeds even when the object-id procedure is missing; that failure turns into an
    // answer of 1.
    ASSERT_EQ(DB_connection_is_instance_upgradeable(inst_, &answer), 0) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
  }
}

}  // namespace

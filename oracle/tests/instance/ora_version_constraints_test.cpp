// The state foreign keys made or switched on again, the rows that break them removed
// where that is safe, and switched off: the system tables' four, then each versioned
// table's three, the registry's owners quoted; ALTER ANY TABLE required.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "../versioning/ora_log_model.h"
#include "logfile/ora_log.h"
#include "raster_store/ora_raster_column.h"
#include "registry/ora_registration_scan.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/raster_cache.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
// Declared in vyr::ora itself, because a declaration inside the unnamed namespace below would name
// a different function with internal linkage and the link would fail.
vyr::common::BackendServices* services();
namespace {

using testing::OraInstanceTest;

// Direct grants and grants through roles are both searched. UNION drops duplicates, so a user who
// holds the privilege both ways still counts as 1.
const char* kPrivilege =
    "SELECT DISTINCT COUNT(*) FROM (SELECT privilege FROM user_sys_privs WHERE privilege IN ('ALTER ANY TABLE') UNION "
    "SELECT privilege FROM role_sys_privs WHERE privilege IN ('ALTER ANY TABLE'))";

// Each helper queues one step's statements with their binds and answers, so the order of helper
// calls in a test is the order in which the code under test has to send its SQL.
class OraVersionConstraintsTest : public OraInstanceTest {
 protected:
  // The connected user is the admin schema here, so the system tables belong to it. The raster
  // test switches to GIS after this has run.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    inst.global_privileges = 2;  // SELECT ANY TABLE: the scan reads every registration
    inst.global_privileges_read = 1;
  }
  // Faults of the script are not checked here, so each test has to compare script.faults() with
  // the empty string itself, and again before each reset. The scan and the cache are freed while
  // the base fixture still has its instance up.
  void TearDown() override {
    db_registration_scan_free(&inst);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // A key's status: nullptr for none.
  void expect_status(const std::string& owner, const std::string& name, const std::string& table, const char* status,
                     const char* validated = "VALIDATED") {
    script.expect(
        "SELECT status,validated FROM all_constraints WHERE owner = :table_owner AND constraint_name = "
        ":constraint_name AND table_name = :table_name");
    script.column("STATUS", SQLT_CHR, 16);
    script.column("VALIDATED", SQLT_CHR, 26);
    // Text is bound as UTF-16, two bytes a character, so VYR is expected as 1/6 and STATES_FK as
    // 1/18. The doubling counts the bytes of a narrow string and therefore holds for ASCII names
    // only.
    const auto bytes = [](const std::string& t) { return std::to_string(t.size() * 2); };
    script.binds({":table_owner 1/" + bytes(owner) + "=" + owner + "; :constraint_name 1/" + bytes(name) + "=" + name +
                  "; :table_name 1/" + bytes(table) + "=" + table});
    // A key that does not exist is a query without rows, not a row with an empty status. That is
    // what leads the code to ADD CONSTRAINT instead of ENABLE.
    if (status) script.row({status, validated});
  }
  // A count of "0" has the index created before the VERSIONS key is looked at; "1" goes straight
  // on to the key.
  void expect_index(const char* count) {
    script.expect(
        "SELECT COUNT(*) FROM user_ind_columns WHERE table_name = :table_name AND column_name = :column_name AND "
        "index_name = :index_name");
    script.column("COUNT(*)", SQLT_NUM, 22);
    script.binds({":table_name 1/16=VERSIONS; :column_name 1/16=STATE_ID; :index_name 1/38=VERSIONS_STATEID_IX"});
    script.row({count});
  }
  // The value is the name of a vyr_util constant, spliced into the procedure's body: C_true gives
  // "flag_value := VYR.vyr_util.C_true". CREATE OR REPLACE serves a first run and a repeated one
  // alike, and the grant follows each time.
  void expect_flag(const char* value) {
    script.expect((std::string("CREATE OR REPLACE PROCEDURE VYR.VYR_FLAG_DELTA_RI_ENABLED (flag_value OUT NUMBER) IS "
                               "BEGIN flag_value := VYR.vyr_util.") +
                   value + "; END VYR_FLAG_DELTA_RI_ENABLED;")
                      .c_str());
    script.expect("GRANT EXECUTE ON VYR.VYR_FLAG_DELTA_RI_ENABLED TO PUBLIC");
  }
  // For the system tables' keys only, since the owner is fixed to VYR; keys of delta tables go
  // through expect_status with the registration's owner.
  void enabled(const char* name, const char* table) { expect_status("VYR", name, table, "ENABLED"); }
  // Both switching off and enforcing ask this first, so it opens every script in this fixture.
  void expect_privilege(const char* count) {
    script.expect(kPrivilege);
    script.column("COUNT(*)", SQLT_NUM, 22);
    script.row({count});
  }
  // A row gives its values in the order of the select list. The tests vary the id, which names the
  // delta tables (4 gives A4 and D4), the table name, the owner and, in sixth place, the object
  // flags.
  void expect_scan(std::vector<std::vector<const char*>> rows) {
    script.expect(
        "SELECT /* TULO PLK_10 */ registration_id,table_name,       owner,rowid_column,       description,"
        "object_flags,registration_date,       config_keyword,minimum_id,imv_view_name FROM   VYR.table_registry "
        "ORDER BY registration_id");
    for (const char* c : {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                          "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
      script.column(c, SQLT_CHR, 320);
    // The registry is read as an array fetch of 100 rows at a time, so even a single registration
    // is expected with this size.
    script.iterations(100);
    script.fetch_rows(100);
    // Each entry is the position, then the OCI type code and the buffer size in bytes. 5/322 is a
    // terminated string of 160 UTF-16 characters plus its terminator, 3/8 a 64-bit integer and
    // 68/4 an unsigned 32-bit one.
    script.defines({"1 3/4", "2 5/322", "3 5/66", "4 5/66", "5 5/132", "6 3/4", "7 68/4", "8 5/66", "9 3/8", "10 5/322"});
    for (auto& r : rows) script.row(r);
  }
};

// ORA-2431 means the key was never there, which is as good as switched off: the run goes on after
// it, for a system table and for a delta table, and still answers 0.
TEST_F(OraVersionConstraintsTest, EveryStateKeyIsSwitchedOffAndTheFlagProcedureDropped) {
  expect_privilege("1");
  script.expect("ALTER TABLE VYR.STATES DISABLE CONSTRAINT STATES_FK");
  script.expect("ALTER TABLE VYR.STATE_LINEAGES DISABLE CONSTRAINT STATES_LINEAGE_FK");
  script.fail(2431, "cannot disable constraint - no such constraint");
  script.expect("ALTER TABLE VYR.MVTABLES_MODIFIED DISABLE CONSTRAINT STATES_MVTABLES_FK");
  script.expect("ALTER TABLE VYR.VERSIONS DISABLE CONSTRAINT STATES_VERSIONS_FK");
  // A plain registration has no delta tables; a versioned one's owner goes in quoted.
  expect_scan({{"3", "ROADS", "GIS", "OBJECTID", nullptr, "3", "1700000000", nullptr, nullptr, nullptr},
               {"4", "PARCELS", "GIS", "OBJECTID", nullptr, "11", "1700000000", nullptr, nullptr, nullptr},
               {"9", "T", "ED\"; DROP USER X; --", "OBJECTID", nullptr, "8", "1700000000", nullptr, nullptr, nullptr}});
  // Bit 0x8 of the flags decides. ROADS has 3 (2 + 1) and gets no statement, PARCELS has 11 (8 + 2
  // + 1), and the third registration has 8 alone, which is enough.
  script.expect("ALTER TABLE \"GIS\".A4 DISABLE CONSTRAINT A4_STATES_FK");
  script.expect("ALTER TABLE \"GIS\".D4 DISABLE CONSTRAINT D4_STATES_FK1");
  script.expect("ALTER TABLE \"GIS\".D4 DISABLE CONSTRAINT D4_STATES_FK2");
  script.fail(2431, "cannot disable constraint - no such constraint");
  // The quote inside the owner's name is doubled, so the whole text, semicolons and dashes
  // included, stays one identifier and cannot end the statement.
  script.expect("ALTER TABLE \"ED\"\"; DROP USER X; --\".A9 DISABLE CONSTRAINT A9_STATES_FK");
  script.expect("ALTER TABLE \"ED\"\"; DROP USER X; --\".D9 DISABLE CONSTRAINT D9_STATES_FK1");
  script.expect("ALTER TABLE \"ED\"\"; DROP USER X; --\".D9 DISABLE CONSTRAINT D9_STATES_FK2");
  // The procedure goes last, after every key. ORA-4043 says there was none to drop and does not
  // change the answer.
  script.expect("DROP PROCEDURE VYR.VYR_FLAG_DELTA_RI_ENABLED");
  script.fail(4043, "object does not exist");
  EXPECT_EQ(DB_instance_disable_version_constraints(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraVersionConstraintsTest, WithoutAlterAnyTableNothingIsTouchedAndAFailureStops) {
  // With a count of 0 no ALTER is queued, so one that was sent would show up as a fault of the
  // script.
  expect_privilege("0");
  EXPECT_EQ(DB_instance_disable_version_constraints(&inst), QO_NO_PERMISSIONS);
  EXPECT_NE(log_text().find("requires the ALTER ANY TABLE privilege"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  expect_privilege("1");
  script.expect("ALTER TABLE VYR.STATES DISABLE CONSTRAINT STATES_FK");
  // Unlike ORA-2431, a busy table is a real failure. The run ends at this first key with an I/O
  // error, and neither the other system tables nor the registry are reached.
  script.fail(54, "resource busy and acquire with NOWAIT specified");
  EXPECT_EQ(DB_instance_disable_version_constraints(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

// Keys that are on are left alone; the system tables alone make the flag answer false.
TEST_F(OraVersionConstraintsTest, KeysInPlaceAreLeftAloneAndTheFlagSaysWhatWasDone) {
  // Enforcement is given the backend services and a layer cache before it runs; the tests that
  // switch keys off do without both.
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 10), 0);
  expect_privilege("1");
  enabled("STATES_FK", "STATES");
  enabled("STATES_LINEAGE_FK", "STATE_LINEAGES");
  enabled("STATES_MVTABLES_FK", "MVTABLES_MODIFIED");
  expect_index("1");
  enabled("STATES_VERSIONS_FK", "VERSIONS");
  expect_flag("C_false");
  // The last argument 1 limits the run to the system tables: no grant on STATES, no registry scan,
  // and the flag procedure answers C_false. With 0, as in the tests below, all three change.
  EXPECT_EQ(DB_instance_enforce_version_constraints(&inst, nullptr, 1), 0);
  EXPECT_EQ(script.faults(), "");
}

// A switched-off lineage key whose rows break it: the rows go and the key is switched on;
// a missing key is made, the index too; each versioned table's keys follow, an adds table
// with rows of gone states cleaned before its key is made.
TEST_F(OraVersionConstraintsTest, BrokenRowsAreRemovedAndTheKeysMade) {
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 10), 0);
  expect_privilege("1");
  enabled("STATES_FK", "STATES");
  // The key exists but is off, so it is enabled with validation and not added a second time.
  expect_status("VYR", "STATES_LINEAGE_FK", "STATE_LINEAGES", "DISABLED", "NOT VALIDATED");
  script.expect("ALTER TABLE VYR.STATE_LINEAGES ENABLE VALIDATE CONSTRAINT STATES_LINEAGE_FK");
  // ORA-2298 is the one failure that starts the cleaning: the rows without a state are deleted and
  // the same ALTER is sent again. Without the delete the second attempt would fail like the first.
  script.fail(2298, "cannot validate - parent keys not found");
  script.expect("DELETE FROM VYR.STATE_LINEAGES WHERE lineage_id NOT IN (SELECT STATE_ID FROM VYR.STATES)");
  script.row_count(3);
  script.expect("ALTER TABLE VYR.STATE_LINEAGES ENABLE VALIDATE CONSTRAINT STATES_LINEAGE_FK");
  // No row for this key, so it is added. ON DELETE CASCADE makes the removal of a state take its
  // MVTABLES_MODIFIED rows along; otherwise such rows would block it.
  expect_status("VYR", "STATES_MVTABLES_FK", "MVTABLES_MODIFIED", nullptr);
  script.expect(
      "ALTER TABLE VYR.MVTABLES_MODIFIED ADD CONSTRAINT STATES_MVTABLES_FK FOREIGN KEY (STATE_ID) REFERENCES "
      "VYR.STATES (STATE_ID) ON DELETE CASCADE");
  // The index is settled before the key on VERSIONS. No storage configuration is passed in this
  // test, so the statement carries the built-in storage text.
  expect_index("0");
  script.expect(
      "CREATE INDEX VERSIONS_STATEID_IX ON VERSIONS (STATE_ID)  INITRANS 4 STORAGE (FREELISTS 4 INITIAL 128K NEXT "
      "128K MINEXTENTS 1 MAXEXTENTS 200)");
  enabled("STATES_VERSIONS_FK", "VERSIONS");
  // An owner such as GIS needs the REFERENCES privilege on VYR.STATES before a table of its own
  // can have a foreign key to it, so the grant has to come before the delta tables' keys.
  script.expect("GRANT REFERENCES (STATE_ID) ON VYR.STATES TO PUBLIC");
  expect_scan({{"4", "PARCELS", "GIS", "OBJECTID", nullptr, "11", "1700000000", nullptr, nullptr, nullptr}});
  expect_status("GIS", "A4_STATES_FK", "A4", nullptr);
  const char* add_a4 =
      "ALTER TABLE \"GIS\".A4 ADD CONSTRAINT A4_STATES_FK FOREIGN KEY (VYR_STATE_ID) REFERENCES VYR.STATES "
      "(STATE_ID)";
  script.expect(add_a4);
  // For a delta table the offending rows are counted before the delete, a step the lineages above
  // do not have. Here 2 are found, 2 are removed, and then the key is added again.
  script.fail(2298, "cannot validate - parent keys not found");
  script.expect("SELECT COUNT(*) FROM \"GIS\".A4 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)");
  script.fetch_rows(100);
  script.row({"2"});
  script.expect("DELETE FROM \"GIS\".A4 WHERE VYR_STATE_ID NOT IN (SELECT STATE_ID FROM VYR.STATES)");
  script.row_count(2);
  script.expect(add_a4);
  expect_status("GIS", "D4_STATES_FK1", "D4", "ENABLED");
  expect_status("GIS", "D4_STATES_FK2", "D4", "ENABLED");
  expect_flag("C_true");
  // Taken before the call so that only its own commits are compared. Three are required at least:
  // the removal from STATE_LINEAGES, the removal from A4, and the grant.
  const int commits = script.counts().commits;
  EXPECT_EQ(DB_instance_enforce_version_constraints(&inst, nullptr, 0), 0);
  EXPECT_GE(script.counts().commits, commits + 3) << "each removal is committed, and the grant";
  EXPECT_EQ(script.faults(), "");
}

// An XML table's adds rows of vanished states go, then the documents no base or adds
// row holds any more, before the key is made again.
TEST_F(OraVersionConstraintsTest, BrokenAddsRowsOfAnXmlTableTakeTheirDocuments) {
  // The system tables' keys are all in place here, so the only cleaning in the script is that of
  // the adds table.
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 10), 0);
  expect_privilege("1");
  enabled("STATES_FK", "STATES");
  enabled("STATES_LINEAGE_FK", "STATE_LINEAGES");
  enabled("STATES_MVTABLES_FK", "MVTABLES_MODIFIED");
  expect_index("1");
  enabled("STATES_VERSIONS_FK", "VERSIONS");
  script.expect("GRANT REFERENCES (STATE_ID) ON VYR.STATES TO PUBLIC");
  // 0x2000 | 0x8 | 0x2 | 0x1: versioned, with XML columns.
  expect_scan({{"4", "PARCELS", "GIS", "OBJECTID", nullptr, "8203", "1700000000", nullptr, nullptr, nullptr}});
  expect_status("GIS", "A4_STATES_FK", "A4", nullptr);
  const char* add_a4 =
      "ALTER TABLE \"GIS\".A4 ADD CONSTRAINT A4_STATES_FK FOREIGN KEY (VYR_STATE_ID) REFERENCES VYR.STATES "
      "(STATE_ID)";
  script.expect(add_a4);
  script.fail(2298, "cannot validate - parent keys not found");
  script.expect("SELECT COUNT(*) FROM \"GIS\".A4 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)");
  script.fetch_rows(100);
  script.row({"2"});
  script.expect("DELETE FROM \"GIS\".A4 WHERE VYR_STATE_ID NOT IN (SELECT STATE_ID FROM VYR.STATES)");
  script.row_count(2);
  // The XML columns are looked up after the broken adds rows are gone. Earlier, those rows would
  // still count as holders of their documents and the documents would stay behind.
  script.expect("SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id");
  script.binds({":registration_id 3/4=4"});
  script.column("COLUMN_ID", SQLT_NUM, 22);
  script.column("COLUMN_NAME", SQLT_CHR, 64);
  script.row({"3", "BODY"});
  // Column id 3 names the document table vyr_xml_doc3. A document goes only when neither PARCELS
  // nor A4 holds its id; without the second test, documents used only by the remaining edits in A4
  // would be lost.
  script.expect(
      "DELETE FROM GIS.vyr_xml_doc3 WHERE NOT EXISTS (SELECT BODY FROM GIS.PARCELS WHERE GIS.PARCELS.BODY = "
      "GIS.vyr_xml_doc3.VYR_XML_ID) AND  NOT EXISTS (SELECT BODY FROM GIS.A4 WHERE GIS.A4.BODY = "
      "GIS.vyr_xml_doc3.VYR_XML_ID)");
  script.expect(add_a4);
  expect_status("GIS", "D4_STATES_FK1", "D4", "ENABLED");
  expect_status("GIS", "D4_STATES_FK2", "D4", "ENABLED");
  expect_flag("C_true");
  EXPECT_EQ(DB_instance_enforce_version_constraints(&inst, nullptr, 0), 0) << log_text();
  EXPECT_EQ(script.faults(), "");
}

// A raster table's adds rows of vanished states: the rasters they name are logged before
// they go, and those no base or adds row names afterwards are removed, the log gone, before
// the key is made again. Without the raster code's logs the key is refused untouched.
TEST_F(OraVersionConstraintsTest, BrokenAddsRowsOfARasterTableTakeTheirRasters) {
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 10), 0);
  // The raster log is written to and read from GIS.vyr_logfile_data, the schema of the connected
  // user, who is also the owner of PARCELS.
  inst.current_user = u"GIS";
  inst.own_vyr_id = inst.vyr_id_in_effect = 1234;
  DB_SERVER_CONFIG config{};
  inst.config = &config;
  ASSERT_EQ(DB_log_init(&inst), 0);
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  // The cached column ties GIS.PARCELS.IMG to id 5, and from that id come the names of its raster
  // tables, VYR_RAS_5 and VYR_BND_5.
  QO_RASTERCOLUMN col{};
  col.rastercolumn_id = 5;
  vyr::core::wcopy(col.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  col.rastercolumn_mask = 0x10000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &col, 1), 0);
  testing::LogModel logs;
  const char* add_a4 =
      "ALTER TABLE \"GIS\".A4 ADD CONSTRAINT A4_STATES_FK FOREIGN KEY (VYR_STATE_ID) REFERENCES VYR.STATES "
      "(STATE_ID)";
  // Shared by both runs, up to the failing key. The log model is installed inside it because the
  // script is reset between the runs.
  auto up_to_the_adds_key = [&] {
    logs.install(script);
    expect_privilege("1");
    enabled("STATES_FK", "STATES");
    enabled("STATES_LINEAGE_FK", "STATE_LINEAGES");
    enabled("STATES_MVTABLES_FK", "MVTABLES_MODIFIED");
    expect_index("1");
    enabled("STATES_VERSIONS_FK", "VERSIONS");
    script.expect("GRANT REFERENCES (STATE_ID) ON VYR.STATES TO PUBLIC");
    // 0x40 | 0x8 | 0x2 | 0x1: versioned, with a raster column.
    expect_scan({{"4", "PARCELS", "GIS", "OBJECTID", nullptr, "75", "1700000000", nullptr, nullptr, nullptr}});
    expect_status("GIS", "A4_STATES_FK", "A4", nullptr);
    script.expect(add_a4);
    script.fail(2298, "cannot validate - parent keys not found");
  };
  // Neither raster hook is set yet. The run stops after the failed key and before the count or
  // delete of adds rows, since removing the rows without a log would lose track of the rasters
  // they name.
  up_to_the_adds_key();
  EXPECT_EQ(DB_instance_enforce_version_constraints(&inst, nullptr, 0), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Drops the registrations read by the first run, as the second run's script expects the registry
  // to be queried again.
  db_registration_scan_free(&inst);

  inst.raster_log_where = &db_rastercolumn_log_raster_ids_where;
  inst.raster_delete_logged = &db_rastercolumn_delete_logged_orphans;
  up_to_the_adds_key();
  script.expect("SELECT COUNT(*) FROM \"GIS\".A4 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)");
  script.fetch_rows(100);
  script.row({"2"});
  // The raster ids have to be in the log by now, because the next statement deletes the adds rows
  // that name them. The log id 41 is the same one bound when the orphans are searched.
  script.expect("SELECT count(DISTINCT vyr_row_id) FROM  GIS.vyr_logfile_data WHERE logfile_data_id = :id");
  script.binds({":id 3/4=41"});
  script.row({"1"});
  script.expect("DELETE FROM \"GIS\".A4 WHERE VYR_STATE_ID NOT IN (SELECT STATE_ID FROM VYR.STATES)");
  script.row_count(2);
  // Only logged rasters are candidates, and a raster still named by a row of PARCELS or A4 is
  // kept. Here raster 12 is left over.
  script.expect(
      "SELECT raster_id FROM GIS.VYR_RAS_5 WHERE raster_id IN (SELECT vyr_row_id FROM GIS.vyr_logfile_data WHERE "
      "logfile_data_id = :logfile_data_id) AND NOT EXISTS (SELECT IMG FROM GIS.PARCELS WHERE GIS.PARCELS.IMG = "
      "GIS.VYR_RAS_5.raster_id) AND NOT EXISTS (SELECT IMG FROM GIS.A4 WHERE GIS.A4.IMG = GIS.VYR_RAS_5.raster_id)");
  script.binds({":logfile_data_id 3/4=41"});
  script.column("RASTER_ID", SQLT_CHR, 40);
  script.row({"12"});
  script.expect(
      "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
      "band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM "
      "GIS.VYR_BND_5 WHERE raster_id = :raster_id ORDER BY rasterband_id");
  script.binds({":raster_id 3/4=12"});
  // One column for each of the 18 in the select list. No row is queued, so raster 12 has no bands
  // and only its VYR_RAS_5 row is deleted.
  for (int i = 1; i <= 18; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 40);
  script.expect("DELETE FROM GIS.VYR_RAS_5 WHERE raster_id = :raster_id");
  script.binds({":raster_id 3/4=12"});
  script.expect(add_a4);
  expect_status("GIS", "D4_STATES_FK1", "D4", "ENABLED");
  expect_status("GIS", "D4_STATES_FK2", "D4", "ENABLED");
  expect_flag("C_true");
  EXPECT_EQ(DB_instance_enforce_version_constraints(&inst, nullptr, 0), 0) << log_text();
  // An ASSERT, because the next check indexes the first element. The logged statement has the same
  // condition as the delete, so the rasters logged are exactly those of the rows that go; null IMG
  // values are left out.
  ASSERT_EQ(logs.selects.size(), 1u);
  EXPECT_EQ(logs.selects[0],
            "INSERT INTO GIS.vyr_logfile_data (logfile_data_id, vyr_row_id) SELECT /*+ USE_CONCAT */ "
            ":logfile_data_id, IMG FROM \"GIS\".A4 t  WHERE VYR_STATE_ID NOT IN (SELECT STATE_ID FROM VYR.STATES) AND "
            "IMG IS NOT NULL");
  EXPECT_TRUE(logs.catalogue.empty()) << "the raster log is gone";
  EXPECT_EQ(script.faults(), "");
  db_rastercolumn_cache_free(&inst);
  db_log_state_free(&inst);
}

// STATES_FK has no recovery: rows that break it refuse the whole run; a storage text
// that would end the statement is refused; without ALTER ANY TABLE nothing is asked.
TEST_F(OraVersionConstraintsTest, RefusalsOfTheEnforcement) {
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 10), 0);
  expect_privilege("1");
  // The key points from STATES to itself, parent to state. On ORA-2298 no delete and no second
  // ALTER follow: the answer is -1 and the lineages are not looked at.
  expect_status("VYR", "STATES_FK", "STATES", nullptr);
  script.expect(
      "ALTER TABLE VYR.STATES ADD CONSTRAINT STATES_FK FOREIGN KEY (PARENT_STATE_ID) REFERENCES VYR.STATES "
      "(STATE_ID)");
  script.fail(2298, "cannot validate - parent keys not found");
  EXPECT_EQ(DB_instance_enforce_version_constraints(&inst, nullptr, 0), -1);
  // The log writes each message on one line.
  EXPECT_NE(log_text().find("Error in enabling referential integrity for the VYR.States table, States referencing "
                            "nonexistent states found."),
            std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  static DB_SYSTAB_STORAGE_CONFIG st{};
  // The texts are marked as filled in, so the one for the VERSIONS index is taken from here and
  // not from the built-in default.
  st.state = DB_SYSTAB_STORAGE_FILLED;
  vyr::core::wcopy(st.text[DB_SYSTAB_VERSIONS_INDEX], DB_SYSTAB_STORAGE_TEXT_LEN, u"PCTFREE 0; DROP TABLE X");
  expect_privilege("1");
  enabled("STATES_FK", "STATES");
  enabled("STATES_LINEAGE_FK", "STATE_LINEAGES");
  enabled("STATES_MVTABLES_FK", "MVTABLES_MODIFIED");
  // The index has to be missing for its storage text to be needed. The semicolon in the text is
  // refused before CREATE INDEX is sent, so the count is the last statement in the script.
  expect_index("0");
  EXPECT_EQ(DB_instance_enforce_version_constraints(&inst, &st, 1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  expect_privilege("0");
  EXPECT_EQ(DB_instance_enforce_version_constraints(&inst, nullptr, 0), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora

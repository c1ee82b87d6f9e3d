// The administration entry points of the state-tree tools and the version constraints
// on the Oracle back-end, through the common driver: each opens its own connection over
// the scripted client, runs the back-end's operation and closes again.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "session/ora_connect.h"
#include "vyr/common/setup.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/oci/scripted.h"
#include "../test_bed/ora_open_script.h"
// The grammar check of every statement the program sends.
#include "../statement/ora_test_instance.h"

namespace {

using vyr::oci::ScriptedOci;
using vyr::ora::testing::script_open;

// Drives the administration entry points against a scripted client. A test queues the statements a
// run should send, with their rows or failures, makes one call, and checks the return code, the
// script's faults and, where they matter, the report and the log. Each run needs its own
// script_open, and a further run in the same test needs a reset before it. The fixture owns the
// script, the home folder and the files. The macro holds the leading arguments the entry points
// share and reads the fixture's home, so it works only where that member is in scope.
#define ORA_ADMIN_ARGS u"", "oracle", u"", u"vyr", u"vyr", u"vyr", u"s3cret@orcl", home.c_str()

// A test with several runs reads the script's faults itself before each reset; those of its last
// run are left to TearDown.
class OraAdminDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script.discard();
    vyr::ora::db_set_connect_retry_delay(0);
    // The process id and the test name keep tests that run side by side out of each other's files.
    const std::string base = ::testing::TempDir() + "ora_admin_" + std::to_string(getpid()) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    home_dir = base + "_home";
    // With -p the one command makes the home folder and its etc folder together.
    std::string cmd = "mkdir -p '" + home_dir + "/etc'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Kept as a member because the calls receive a pointer into this string, which has to stay
    // alive while they run.
    home = vyr::core::widen(home_dir);
    log_path = base + ".log";
    report_path = base + ".report";
    // The log is opened for appending, so a file left under the same name would mix old text into
    // what the tests search for.
    std::remove(log_path.c_str());
    std::remove(report_path.c_str());
    ASSERT_EQ(MUB_errlog_open_path(log_path.c_str(), "a+", &log), 0);
  }
  void TearDown() override {
    MUB_errlog_close(log);
    // Faults and handles are read before the reset. A handle count above zero means that a run did
    // not release all it took from the client.
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().handles, 0) << "handles left";
    script.reset();
    std::remove(log_path.c_str());
    std::remove(report_path.c_str());
    std::system(("rm -rf '" + home_dir + "'").c_str());
  }
  // A file that cannot be opened gives an empty text, so a missing report shows up as a failed
  // comparison with the expected wording.
  static std::string text_of(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Queues one query with its result. An empty list stands for a query that finds no row, which is
  // how a sound catalogue answers the checks.
  void rows(const char* sql, const std::vector<std::vector<const char*>>& values) {
    script.expect(sql);
    for (const auto& r : values) script.row(r);
  }

  ScriptedOci script;
  // Opened in SetUp and closed in TearDown; the entry points are only lent it, so one log can
  // gather the messages of several runs.
  VYR_ERRLOG* log = nullptr;
  std::string home_dir, log_path, report_path;
  std::u16string home;
};

// This query and the next are sent by the diagnosis and by the repair alike.
const char kVersionsAtMissingStates[] =
    "SELECT version_id,state_id FROM   VYR.versions WHERE  state_id NOT IN   (SELECT state_id FROM VYR.states)";
const char kStatesWithMissingParents[] =
    "SELECT state_id,parent_state_id FROM   VYR.states WHERE  parent_state_id NOT IN   (SELECT state_id FROM "
    "VYR.states)";
// This query and the next belong to the diagnosis alone: the repair sends a DELETE with the same
// condition in place of each.
const char kLineagesOfMissingStates[] =
    "SELECT lineage_id,lineage_name FROM   VYR.state_lineages WHERE  lineage_id NOT IN   (SELECT state_id FROM "
    "VYR.states)";
const char kModifiedOfMissingStates[] =
    "SELECT state_id,registration_id FROM   VYR.mvtables_modified WHERE  state_id NOT IN   (SELECT state_id FROM "
    "VYR.states)";

// The metadata diagnosis writes its report into the named file, and the repair of a sound
// catalogue changes nothing; each run opens and closes its own connection.
TEST_F(OraAdminDriverTest, TheMetadataDiagnosisReportsIntoItsFile) {
  script_open(script, {});
  rows(kVersionsAtMissingStates, {});
  rows(kStatesWithMissingParents, {});
  rows(kLineagesOfMissingStates, {});
  rows(kModifiedOfMissingStates, {});
  ASSERT_EQ(DB_server_state_tree_diagnose_metadata(ORA_ADMIN_ARGS, report_path.c_str(), log), 0) << text_of(log_path);
  // Only the first three checks put a sentence into the report of a sound catalogue; after the one
  // on lineages nothing but line breaks follows.
  EXPECT_EQ(text_of(report_path),
            "All versions reference valid states.\n\nAll states have valid parent ids.\n\n"
            "All lineage entries have valid state ids.\n\n\n");
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The repair of a sound catalogue: the deletes find no row.
  script_open(script, {});
  rows(kVersionsAtMissingStates, {});
  rows(kStatesWithMissingParents, {});
  // Versions and parent states are only queried in the repair, while lineages and modified tables
  // are cleaned by a DELETE without a query before it.
  script.expect("DELETE FROM VYR.state_lineages WHERE  lineage_id NOT IN   (SELECT state_id FROM VYR.states)");
  script.row_count(0);
  script.expect("DELETE FROM VYR.mvtables_modified WHERE  state_id NOT IN   (SELECT state_id FROM VYR.states)");
  script.row_count(0);
  ASSERT_EQ(DB_server_state_tree_repair_metadata(ORA_ADMIN_ARGS, report_path.c_str(), log), 0) << text_of(log_path);
}


// The refusals reach the caller through the driver: the table tools are the admin's
// alone (-25 before any statement of theirs), and the constraints are switched off only
// with ALTER ANY TABLE (-25, nothing touched).
TEST_F(OraAdminDriverTest, RefusalsOfTheToolsReachTheCaller) {
  // The connection is made as GIS, which is not the admin schema VYR. No statement is queued after
  // the opening ones, so one sent by the tool before its refusal would show as a fault.
  script_open(script, {.user = "GIS"});
  EXPECT_EQ(DB_server_state_tree_diagnose_tables(ORA_ADMIN_ARGS, nullptr, nullptr, report_path.c_str(), log),
            QO_NO_PERMISSIONS);
  EXPECT_NE(text_of(log_path).find("-25"), std::string::npos) << text_of(log_path);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  script_open(script, {.user = "GIS"});
  EXPECT_EQ(DB_server_state_tree_repair_tables(ORA_ADMIN_ARGS, nullptr, nullptr, report_path.c_str(), log),
            QO_NO_PERMISSIONS);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Here the default user connects, and the refusal comes from the privilege count alone: 0 means
  // that the right is held neither directly nor through a role.
  script_open(script, {});
  script.expect(
      "SELECT DISTINCT COUNT(*) FROM (SELECT privilege FROM user_sys_privs WHERE privilege IN ('ALTER ANY TABLE') UNION "
      "SELECT privilege FROM role_sys_privs WHERE privilege IN ('ALTER ANY TABLE'))");
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.row({"0"});
  // Of the two closing numbers the first switches the keys on with 1 and off with 0. The second,
  // when 1, keeps an enforcement to the system tables, as the last test does.
  EXPECT_EQ(DB_version_constraints_enforce(ORA_ADMIN_ARGS, log, 0, 0), QO_NO_PERMISSIONS);
  // The log holds both the reason and the driver's own line on the step that failed.
  EXPECT_NE(text_of(log_path).find("requires the ALTER ANY TABLE privilege"), std::string::npos);
  EXPECT_NE(text_of(log_path).find("Error disabling versioning referential integrity."), std::string::npos);
}

// The registry of two tables, one versioned, and the table locks, as the table tools'
// scan and lock calls meet them; the privilege read a fresh connection's scan makes.
void model_registry(ScriptedOci& script, std::vector<std::string>* locks) {
  // The first function picks the statements the model answers and names their columns; the second
  // supplies the answers. Other statements still have to be queued with expect, which is why the
  // tests queue the privilege read but neither the scan nor the lock calls.
  script.model(
      [](const std::string& sql, std::vector<std::string>* columns) {
        if (sql.find("table_registry ORDER BY registration_id") != std::string::npos) {
          *columns = {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                      "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"};
          return true;
        }
        // The lock calls leave the column list empty, since they answer through an output bind and
        // not with rows.
        return sql.find("lock_util.add_table_lock") != std::string::npos ||
               sql.find("lock_util.delete_table_lock") != std::string::npos;
      },
      [locks](vyr::oci::ScriptedCall& c) {
        // A describe runs nothing, so it must neither return rows nor enter a lock in the list.
        if (c.describe_only) return;
        if (c.sql.find("table_registry") != std::string::npos) {
          // The flags tell the two tables apart: 11 is 8+2+1 and 3 is 2+1, and the 8 marks the
          // versioned table. Registration 7 also names its side tables, A7 for adds and D7 for
          // deletes. A null is spelled <null> in these rows, whereas script.row takes a null
          // pointer.
          c.rows.push_back({"7", "PARCELS", "GIS", "OBJECTID", "<null>", "11", "1700000000", "<null>", "<null>",
                            "<null>"});
          c.rows.push_back({"8", "ROADS", "GIS", "OBJECTID", "<null>", "3", "1700000000", "<null>", "<null>",
                            "<null>"});
          return;
        }
        const bool add = c.sql.find("add_table_lock") != std::string::npos;
        // Entries read "lock S 7" or "unlock 7", in the order of the calls, so a test can compare
        // mode, table and release at once. The function holds the caller's pointer, so the vector
        // has to outlive the calls it records.
        locks->push_back((add ? "lock " + c.value(":lock_type") + " " : std::string("unlock ")) +
                         c.value(":registration_id"));
        // The error code the block hands back; 0 lets the tool go on.
        c.output(":sql_code", "0");
      });
}

// Answers that the user holds one of the four global rights, SELECT ANY TABLE. The read belongs to
// a connection's registration scan, so it is queued where that scan falls in the run.
void global_rights(ScriptedOci& script) {
  script.expect(
      "SELECT privilege FROM user_sys_privs WHERE privilege IN ('SELECT ANY TABLE','UPDATE ANY TABLE','INSERT ANY "
      "TABLE','DELETE ANY TABLE') UNION SELECT privilege FROM role_sys_privs WHERE privilege IN ('SELECT ANY "
      "TABLE','UPDATE ANY TABLE','INSERT ANY TABLE','DELETE ANY TABLE')");
  script.column("PRIVILEGE", SQLT_CHR, 40);
  script.row({"SELECT ANY TABLE"});
}

// The table tools through the driver: every versioned table of the registry is worked
// on under its lock (shared to diagnose, exclusive to repair), the report going into the
// named file.
TEST_F(OraAdminDriverTest, TheTableToolsWorkOnEachVersionedTable) {
  std::vector<std::string> locks;
  model_registry(script, &locks);
  script_open(script, {});
  global_rights(script);
  // Three adds rows point at states that are gone, which gives the report its line on GIS.A7 and
  // counts the table among the faulty ones.
  script.expect("SELECT COUNT (vyr_state_id) FROM GIS.A7 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)");
  script.row({"3"});
  // A deletes row has two state columns and is counted when either names a gone state, except that
  // -1 in VYR_STATE_ID is accepted. The answer 0 leaves D7 out of the report.
  script.expect(
      "SELECT COUNT (DELETED_AT) FROM GIS.D7 WHERE DELETED_AT NOT IN (SELECT state_id FROM VYR.states) OR "
      "(VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states) AND VYR_STATE_ID <> -1)");
  script.row({"0"});
  ASSERT_EQ(DB_server_state_tree_diagnose_tables(ORA_ADMIN_ARGS, nullptr, nullptr, report_path.c_str(), log), 0)
      << text_of(log_path);
  EXPECT_EQ(text_of(report_path),
            "3 rows referencing nonexistent states found in GIS.A7 (GIS.PARCELS)\n"
            "Diagnose Tables: 1 multiversioned tables examined,\n"
            "                 1 multiversioned tables had orphaned, duplicate, missing or redundant rows.\n");
  // One pair only: ROADS is in the registry but not versioned, so it is never locked. The unlock
  // at the end shows that the diagnosis does not leave its lock behind.
  EXPECT_EQ(locks, (std::vector<std::string>{"lock S 7", "unlock 7"}));
  EXPECT_EQ(script.faults(), "");
  script.reset();

  locks.clear();
  // The model is set up again after the reset, before the second connection is scripted.
  model_registry(script, &locks);
  script_open(script, {});
  // The repair reads the layer count before it scans the registry; the diagnosis has no such step.
  script.expect("SELECT count(*) FROM  VYR.layers");
  script.row({"0"});
  global_rights(script);
  // With no orphan counted in the adds table, no removal from A7 is expected.
  script.expect("SELECT COUNT(*) FROM GIS.A7 WHERE VYR_STATE_ID NOT IN (SELECT state_id FROM VYR.states)");
  script.row({"0"});
  script.expect(
      "DELETE FROM GIS.D7 WHERE DELETED_AT NOT IN (SELECT state_id FROM VYR.states) OR (VYR_STATE_ID NOT IN (SELECT "
      "state_id FROM VYR.states) AND VYR_STATE_ID <> -1)");
  // Four removed rows make the table count as updated in the closing line of the report, though
  // its adds table needed nothing.
  script.row_count(4);
  ASSERT_EQ(DB_server_state_tree_repair_tables(ORA_ADMIN_ARGS, nullptr, nullptr, report_path.c_str(), log), 0)
      << text_of(log_path);
  EXPECT_EQ(text_of(report_path),
            "Successfully cleaned GIS.PARCELS\n"
            "  4 delete rows removed, 0 delete rows recreated.\n"
            "Repair Tables: 1 multiversioned tables examined, 1 multiversioned tables updated.\n");
  EXPECT_EQ(locks, (std::vector<std::string>{"lock E 7", "unlock 7"}));
  EXPECT_EQ(script.faults(), "");
  script.discard();
}
// Counts the right among the user's own privileges and those of its roles. The answer 1 lets a run
// go on to the keys.
const char kAlterAnyTable[] =
    "SELECT DISTINCT COUNT(*) FROM (SELECT privilege FROM user_sys_privs WHERE privilege IN ('ALTER ANY TABLE') UNION "
    "SELECT privilege FROM role_sys_privs WHERE privilege IN ('ALTER ANY TABLE'))";

// A key's status as the catalogue answers it: no row when `status` is null.
void expect_key(ScriptedOci& script, const std::string& owner, const std::string& name, const std::string& table,
                const char* status, const char* validated = "VALIDATED") {
  script.expect(
      "SELECT status,validated FROM all_constraints WHERE owner = :table_owner AND constraint_name = "
      ":constraint_name AND table_name = :table_name");
  script.column("STATUS", SQLT_CHR, 16);
  script.column("VALIDATED", SQLT_CHR, 26);
  // Bind sizes are in bytes at two per character, without a terminator: GIS gives 6 and
  // A7_STATES_FK gives 24.
  const auto bytes = [](const std::string& t) { return std::to_string(t.size() * 2); };
  script.binds({":table_owner 1/" + bytes(owner) + "=" + owner + "; :constraint_name 1/" + bytes(name) + "=" + name +
                "; :table_name 1/" + bytes(table) + "=" + table});
  // Without a row the key does not exist and has to be added, while a row that says DISABLED calls
  // for switching it on.
  if (status) script.row({status, validated});
}

// The registration scan of a fresh connection (after its privilege read): GIS.ROADS
// plain, GIS.PARCELS (7) versioned.
void expect_registrations(ScriptedOci& script) {
  global_rights(script);
  script.expect(
      "SELECT /* TULO PLK_10 */ registration_id,table_name,       owner,rowid_column,       description,"
      "object_flags,registration_date,       config_keyword,minimum_id,imv_view_name FROM   VYR.table_registry "
      "ORDER BY registration_id");
  // Every column is described as text, the numbers too, since the rows below are given as strings.
  for (const char* c : {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
    script.column(c, SQLT_CHR, 320);
  script.row({"3", "ROADS", "GIS", "OBJECTID", nullptr, "3", "1700000000", nullptr, nullptr, nullptr});
  script.row({"7", "PARCELS", "GIS", "OBJECTID", nullptr, "11", "1700000000", nullptr, nullptr, nullptr});
}

// The constraints through the driver with the versioned tables' keys: each versioned
// table's three keys are made or switched on, a deletes table's rows of gone states
// removed first, and the flag procedure says they are on; switching them off again
// takes the same keys off and drops the flag procedure.
TEST_F(OraAdminDriverTest, TheVersionedTablesKeysAreEnforcedAndSwitchedOff) {
  script_open(script, {});
  // The failed read does not end the run, which still returns 0.
  script.expect("SELECT config_string FROM VYR.dbtune");
  script.fail(942, "ORA-00942: table or view does not exist");
  script.expect(kAlterAnyTable);
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.row({"1"});
  script.expect("SELECT count(*) FROM  VYR.layers");
  script.row({"0"});
  // Keys that are already on get no ALTER, so the three status reads follow one another directly.
  expect_key(script, "VYR", "STATES_FK", "STATES", "ENABLED");
  expect_key(script, "VYR", "STATES_LINEAGE_FK", "STATE_LINEAGES", "ENABLED");
  expect_key(script, "VYR", "STATES_MVTABLES_FK", "MVTABLES_MODIFIED", "ENABLED");
  // The index on VERSIONS.STATE_ID is looked up before that table's key is read. The count 1 says
  // it is there, so no CREATE INDEX is expected.
  script.expect(
      "SELECT COUNT(*) FROM user_ind_columns WHERE table_name = :table_name AND column_name = :column_name AND "
      "index_name = :index_name");
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.binds({":table_name 1/16=VERSIONS; :column_name 1/16=STATE_ID; :index_name 1/38=VERSIONS_STATEID_IX"});
  script.row({"1"});
  expect_key(script, "VYR", "STATES_VERSIONS_FK", "VERSIONS", "ENABLED");
  // Oracle lets a table in another schema refer to STATES only with the REFERENCES right, so the
  // grant has to come before the keys of the GIS tables.
  script.expect("GRANT REFERENCES (STATE_ID) ON VYR.STATES TO PUBLIC");
  expect_registrations(script);
  // No status row, so the key is created with ADD CONSTRAINT.
  expect_key(script, "GIS", "A7_STATES_FK", "A7", nullptr);
  script.expect(
      "ALTER TABLE \"GIS\".A7 ADD CONSTRAINT A7_STATES_FK FOREIGN KEY (VYR_STATE_ID) REFERENCES VYR.STATES "
      "(STATE_ID)");
  // This key exists but is off, so it is enabled with validation instead of being added a second
  // time.
  expect_key(script, "GIS", "D7_STATES_FK1", "D7", "DISABLED", "NOT VALIDATED");
  script.expect("ALTER TABLE \"GIS\".D7 ENABLE VALIDATE CONSTRAINT D7_STATES_FK1");
  // Error 2298 says that existing rows have no parent state. The run removes them and sends the
  // same ALTER again, instead of giving up on the first failure.
  script.fail(2298, "ORA-02298: cannot validate (GIS.D7_STATES_FK1) - parent keys not found");
  // Both state columns are tested in one DELETE, so the rows that would break the second key of D7
  // go as well.
  script.expect(
      "DELETE FROM \"GIS\".D7 WHERE VYR_STATE_ID NOT IN (SELECT STATE_ID FROM VYR.STATES) OR DELETED_AT NOT IN "
      "(SELECT STATE_ID FROM VYR.STATES)");
  script.row_count(2);
  script.expect("ALTER TABLE \"GIS\".D7 ENABLE VALIDATE CONSTRAINT D7_STATES_FK1");
  expect_key(script, "GIS", "D7_STATES_FK2", "D7", "ENABLED");
  // C_true is written because the versioned tables' keys were handled too; a run on the system
  // tables alone writes C_false.
  script.expect(
      "CREATE OR REPLACE PROCEDURE VYR.VYR_FLAG_DELTA_RI_ENABLED (flag_value OUT NUMBER) IS BEGIN flag_value := "
      "VYR.vyr_util.C_true; END VYR_FLAG_DELTA_RI_ENABLED;");
  script.expect("GRANT EXECUTE ON VYR.VYR_FLAG_DELTA_RI_ENABLED TO PUBLIC");
  // Read just before the call, so that commits made earlier do not count. The check below asks for
  // at least two more, which leaves room for other commits of the run.
  const int commits = script.counts().commits;
  EXPECT_EQ(DB_version_constraints_enforce(ORA_ADMIN_ARGS, log, 1, 0), 0) << text_of(log_path);
  EXPECT_GE(script.counts().commits, commits + 2) << "the grant and the removal are committed";
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Off again: a key that is not there does not stop the rest, nor a missing flag
  // procedure.
  script_open(script, {});
  script.expect(kAlterAnyTable);
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.row({"1"});
  // Switching off asks for no status first: each key is disabled outright, and the error of a
  // missing one is passed over.
  script.expect("ALTER TABLE VYR.STATES DISABLE CONSTRAINT STATES_FK");
  script.expect("ALTER TABLE VYR.STATE_LINEAGES DISABLE CONSTRAINT STATES_LINEAGE_FK");
  script.expect("ALTER TABLE VYR.MVTABLES_MODIFIED DISABLE CONSTRAINT STATES_MVTABLES_FK");
  // Error 2431 is raised in the middle of the system keys, so the statements queued after it prove
  // that the run carries on.
  script.fail(2431, "ORA-02431: cannot disable constraint (STATES_MVTABLES_FK) - no such constraint");
  script.expect("ALTER TABLE VYR.VERSIONS DISABLE CONSTRAINT STATES_VERSIONS_FK");
  // The registry is scanned only after the system tables' keys are done; of its two tables only
  // PARCELS has keys to switch off.
  expect_registrations(script);
  script.expect("ALTER TABLE \"GIS\".A7 DISABLE CONSTRAINT A7_STATES_FK");
  script.expect("ALTER TABLE \"GIS\".D7 DISABLE CONSTRAINT D7_STATES_FK1");
  script.expect("ALTER TABLE \"GIS\".D7 DISABLE CONSTRAINT D7_STATES_FK2");
  script.expect("DROP PROCEDURE VYR.VYR_FLAG_DELTA_RI_ENABLED");
  // Error 4043 comes from the last statement, and the run still returns 0.
  script.fail(4043, "ORA-04043: object VYR_FLAG_DELTA_RI_ENABLED does not exist");
  EXPECT_EQ(DB_version_constraints_enforce(ORA_ADMIN_ARGS, log, 0, 0), 0) << text_of(log_path);
}

// The constraints' enforcement through the driver, system tables only: the keys in place
// are left alone and the flag procedure says they are not all on.
TEST_F(OraAdminDriverTest, TheSystemTableKeysAreEnforced) {
  script_open(script, {});
  // No DBTUNE table: the driver warns and the built-in storage is used.
  script.expect("SELECT config_string FROM VYR.dbtune");
  script.fail(942, "ORA-00942: table or view does not exist");
  script.expect(
      "SELECT DISTINCT COUNT(*) FROM (SELECT privilege FROM user_sys_privs WHERE privilege IN ('ALTER ANY TABLE') UNION "
      "SELECT privilege FROM role_sys_privs WHERE privilege IN ('ALTER ANY TABLE'))");
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.row({"1"});
  // The layer cache the enforcement works with.
  script.expect("SELECT count(*) FROM  VYR.layers");
  script.row({"0"});
  // Queues the status read of a key that is on and validated. The owner is fixed here, hence the
  // constant size 6 for the three letters of VYR.
  const auto enabled = [this](const std::string& name, const std::string& table) {
    script.expect(
        "SELECT status,validated FROM all_constraints WHERE owner = :table_owner AND constraint_name = "
        ":constraint_name AND table_name = :table_name");
    script.column("STATUS", SQLT_CHR, 16);
    script.column("VALIDATED", SQLT_CHR, 26);
    const auto bytes = [](const std::string& t) { return std::to_string(t.size() * 2); };
    script.binds({":table_owner 1/6=VYR; :constraint_name 1/" + bytes(name) + "=" + name + "; :table_name 1/" +
                  bytes(table) + "=" + table});
    script.row({"ENABLED", "VALIDATED"});
  };
  enabled("STATES_FK", "STATES");
  enabled("STATES_LINEAGE_FK", "STATE_LINEAGES");
  enabled("STATES_MVTABLES_FK", "MVTABLES_MODIFIED");
  script.expect(
      "SELECT COUNT(*) FROM user_ind_columns WHERE table_name = :table_name AND column_name = :column_name AND "
      "index_name = :index_name");
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.binds({":table_name 1/16=VERSIONS; :column_name 1/16=STATE_ID; :index_name 1/38=VERSIONS_STATEID_IX"});
  script.row({"1"});
  enabled("STATES_VERSIONS_FK", "VERSIONS");
  // The versioned tables are left out of this run, so the procedure answers C_false. For the same
  // reason neither the REFERENCES grant nor the registry scan is queued, and sending either would
  // be a fault.
  script.expect(
      "CREATE OR REPLACE PROCEDURE VYR.VYR_FLAG_DELTA_RI_ENABLED (flag_value OUT NUMBER) IS BEGIN flag_value := "
      "VYR.vyr_util.C_false; END VYR_FLAG_DELTA_RI_ENABLED;");
  script.expect("GRANT EXECUTE ON VYR.VYR_FLAG_DELTA_RI_ENABLED TO PUBLIC");
  EXPECT_EQ(DB_version_constraints_enforce(ORA_ADMIN_ARGS, log, 1, 1), 0) << text_of(log_path);
  // The unreadable storage table leaves its mark only in the log, since the return code is 0.
  EXPECT_NE(text_of(log_path).find("Unable to read system storage parameters from dbtune"), std::string::npos);
}

}  // namespace

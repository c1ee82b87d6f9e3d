// Ending another connection: who may, which sessions are killed, and that only a killed
// or vanished session's locks and process row go.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// Checks who may end a connection and what ending one does, first statement by statement and then
// over real rows. The scripted tests queue the cluster question, the session query, the kills and
// the row removals in the order the backend must send them. The row tests let an embedded SQLite
// database answer the same session query, so its conditions are evaluated and not just compared as
// text. In both, a session's locks and process row go only after its kill succeeded or reported
// the session as gone.
constexpr const char* kRoles =
    "SELECT granted_role FROM user_role_privs WHERE granted_role IN ('DBA', 'SELECT_CATALOG_ROLE')";
// user_sys_privs lists privileges granted to the user directly; one that comes through a role does
// not count here.
constexpr const char* kAlterSystem = "SELECT count(*) FROM user_sys_privs WHERE privilege = 'ALTER SYSTEM'";
// The condition is in the query, so the presence of a row means a cluster and an empty result
// means a single instance.
constexpr const char* kCluster = "SELECT 1 FROM v$parameter WHERE name = 'cluster_database' AND value = 'TRUE'";
constexpr const char* kPackageEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";

// Helpers queue one expected exchange each, so a test must call them in the order the backend will
// send the statements. SetUp marks the tables as present and sets a release that is accepted; a
// test that lowers it has to restore it.
class OraTerminateTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.system_tables = inst.admin_tables = 1;
    inst.release.release = 100004;
  }
  void expect_roles(const std::vector<const char*>& roles) {
    script.expect(kRoles);
    script.column("GRANTED_ROLE", SQLT_CHR, 128);
    for (const char* r : roles) script.row({r});
  }
  void expect_alter_system(const char* count) {
    script.expect(kAlterSystem);
    script.column("COUNT(*)", SQLT_NUM, 22);
    script.row({count});
  }
  // Without a row the column is still described, which is how the script states an empty result.
  void expect_cluster(bool cluster) {
    script.expect(kCluster);
    script.column("1", SQLT_NUM, 22);
    if (cluster) script.row({"1"});
  }
  // Sessions are matched to process rows by audit session. The cluster form reads gv$session, adds
  // the instance number as a fourth column and skips sessions without a user name. With executes
  // false the binds are left out, for a query that the test then makes fail.
  void expect_sessions(bool cluster, const std::vector<std::vector<const char*>>& rows, bool executes = true) {
    const std::string inner =
        "(SELECT audsid, vyr_id FROM VYR.process_information WHERE audsid != 0 AND (vyr_id = :vyr_id OR "
        "parent_vyr_id = :vyr_id)) pinfo WHERE ses.audsid = pinfo.audsid";
    script.expect(cluster ? ("SELECT ses.sid, ses.serial#, pinfo.vyr_id, ses.inst_id FROM gv$session ses," + inner +
                             " AND ses.username IS NOT NULL")
                                .c_str()
                          : ("SELECT ses.sid, ses.serial#, pinfo.vyr_id FROM v$session ses," + inner).c_str());
    // :vyr_id stands twice in the text but is bound once, by name.
    if (executes) script.binds({":vyr_id 3/4=31"});
    for (const char* c : {"SID", "SERIAL#", "VYR_ID"}) script.column(c, SQLT_NUM, 22);
    if (cluster) script.column("INST_ID", SQLT_NUM, 22);
    for (const auto& r : rows) script.row(r);
  }
  void expect_package(const std::string& call, const char* vyr_id, const char* sql_code = "0") {
    script.expect(("BEGIN /* Wendal plsql */ VYR." + call + kPackageEnd).c_str());
    // The two package routines name their argument differently, so the expected bind name is taken
    // from the call text itself.
    script.binds({call.find(":pid") != std::string::npos ? std::string(":pid 3/4=") + vyr_id
                                                         : std::string(":vyr_id 3/4=") + vyr_id,
                  ":sql_code 3/4=0", ":error_string 5/1024="});
    script.output(":sql_code", sql_code);
  }
  // Locks go before the process row, and both calls carry the id of the session's own row, which
  // for a proxy child is the child's id.
  void expect_rows_removed(const char* vyr_id) {
    expect_package("lock_util.delete_all_locks_by_pid (:vyr_id);", vyr_id);
    expect_package("pinfo_util.delete_pinfo_by_pid (:pid);", vyr_id);
  }
};

// The flag word is 2 for a DBA, or a catalogue reader holding ALTER SYSTEM directly.
TEST_F(OraTerminateTest, WhoMayEndConnections) {
  // A DBA row settles the matter without the privilege query, even when the catalogue role follows
  // it. In the last case the catalogue role comes first, so the count is asked, gives 0, and the
  // DBA row after it still yields 2.
  struct Case {
    const char* name;
    std::vector<const char*> roles;
    const char* alter_system;  // nullptr: not asked
    int32_t rights;
  } cases[] = {
      {"none", {}, nullptr, 0},
      {"dba first", {"DBA", "SELECT_CATALOG_ROLE"}, nullptr, 2},
      {"dba in lower case", {"dba"}, nullptr, 2},
      {"catalogue reader without ALTER SYSTEM", {"SELECT_CATALOG_ROLE"}, "0", 0},
      {"catalogue reader with ALTER SYSTEM", {"SELECT_CATALOG_ROLE"}, "1", 2},
      {"catalogue reader without, then dba", {"SELECT_CATALOG_ROLE", "DBA"}, "0", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_roles(c.roles);
    if (c.alter_system) expect_alter_system(c.alter_system);
    int32_t rights = -1;
    // The role query has no bind: user_role_privs describes the connected user, and the name
    // passed here reaches no statement. The failing call further down passes a null name.
    EXPECT_EQ(DB_connection_user_has_terminate_priv(&inst, u"ANYONE", &rights), 0);
    EXPECT_EQ(rights, c.rights);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  script.expect(kRoles);
  // Here the statement itself fails, so the code is kept as the positive 942. The rights are set
  // to 0 on failure, not left at -1.
  script.fail(942, "table or view does not exist");
  int32_t rights = -1;
  EXPECT_EQ(DB_connection_user_has_terminate_priv(&inst, nullptr, &rights), QO_DB_IO_ERROR);
  EXPECT_EQ(rights, 0);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
  EXPECT_EQ(script.faults(), "");
}

// The connection's own session and its proxy child's go; a session that refuses the kill
// keeps its rows; one already gone is cleaned up; a refused package delete falls back to
// a bound DELETE; the work is committed.
TEST_F(OraTerminateTest, OnlyEndedSessionsLoseTheirRows) {
  expect_cluster(false);
  expect_sessions(false, {{"101", "7", "31"}, {"102", "8", "32"}, {"103", "9", "33"}});
  // Session 101 is killed and its locks go through the package. The process row's package call is
  // refused with -1, so a plain DELETE with the same id follows.
  script.expect("ALTER SYSTEM KILL SESSION '101,7'");
  expect_package("lock_util.delete_all_locks_by_pid (:vyr_id);", "31");
  expect_package("pinfo_util.delete_pinfo_by_pid (:pid);", "31", "-1");
  script.expect("DELETE FROM VYR.process_information WHERE vyr_id = :vyr_id");
  script.binds({":vyr_id 3/4=31"});
  script.expect("ALTER SYSTEM KILL SESSION '102,8'");
  // A refused kill queues no removal for 32: the session is still alive and needs its locks. The
  // loop goes on to the next session.
  script.fail(1031, "insufficient privileges");
  script.expect("ALTER SYSTEM KILL SESSION '103,9'");
  // Error 30 means that the session no longer exists, so its rows are stale and are removed as
  // after a successful kill.
  script.fail(30, "User session ID does not exist.");
  expect_rows_removed("33");
  // One commit covers the whole call, not one per session, and the refused kill does not turn the
  // result into an error.
  const int commits = script.counts().commits;
  EXPECT_EQ(DB_connection_terminate_process(&inst, 31, 4242), 0);
  EXPECT_EQ(script.counts().commits, commits + 1);
  EXPECT_NE(log_text().find("Error (1031) Terminate process with vyr_id = 32: sid = 102: serial# = 8"),
            std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraTerminateTest, ClusterKillsNameTheInstance) {
  expect_cluster(true);
  expect_sessions(true, {{"101", "7", "31", "2"}});
  // The third part, @2, comes from INST_ID; sid and serial number alone identify a session only
  // within one instance.
  script.expect("ALTER SYSTEM KILL SESSION '101,7,@2'");
  expect_rows_removed("31");
  EXPECT_EQ(DB_connection_terminate_process(&inst, 31, 0), 0);
  EXPECT_EQ(script.faults(), "");
}

// Nothing found kills nothing; an old kwexstore and DBMS failures stop before any kill.
TEST_F(OraTerminateTest, NothingToEndAndRefusals) {
  expect_cluster(false);
  expect_sessions(false, {});
  EXPECT_EQ(DB_connection_terminate_process(&inst, 31, 0), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The release is tested first: 93004 is refused with no statement sent, not even the cluster
  // question.
  inst.release.release = 93004;
  EXPECT_EQ(DB_connection_terminate_process(&inst, 31, 0), QO_RELEASE_TABLE_INVALID);
  EXPECT_EQ(script.statements(), "");
  inst.release.release = 100004;

  script.expect(kCluster);
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_connection_terminate_process(&inst, 31, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  expect_cluster(false);
  // The session query fails in this script, so it goes without binds, and no kill may follow it.
  expect_sessions(false, {}, false);
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_connection_terminate_process(&inst, 31, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
  EXPECT_EQ(script.faults(), "");
}

// The session query run on an embedded engine over a table of process rows: top-level
// rows with parent 0 or NULL, rows of unknown audit session (0), and the instance's own
// background sessions (audit session 0) in v$session. Ending a connection kills it and
// its proxy children whose session is known, and nothing else.
class OraTerminateRowsTest : public OraTerminateTest {
 protected:
  void SetUp() override {
    OraTerminateTest::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    // 31 has two children, 32 with a session and 33 with audit session 0. Were the query to drop
    // its audsid != 0 test, 33 and 34 would each match the background sessions 1 and 2, and these
    // would be killed.
    exec("CREATE TABLE process_information (vyr_id INTEGER, parent_vyr_id INTEGER, audsid INTEGER);"
         "INSERT INTO process_information VALUES (30, 0, 500), (31, 0, 501), (32, 31, 502), (33, 31, 0), "
         "(34, NULL, 0), (35, 30, 505), (36, NULL, 506);"
         "CREATE TABLE v_session (sid INTEGER, serial_no INTEGER, audsid INTEGER);"
         "INSERT INTO v_session VALUES (1, 1, 0), (2, 1, 0), (100, 7, 500), (101, 7, 501), (102, 7, 502), "
         "(105, 7, 505), (106, 7, 506);");
    // The first function decides whether a statement is known and which columns it returns; the
    // second supplies rows and outputs. With this model no statement is queued in advance, so a
    // test checks the effects and not the order.
    script.model([](const std::string& sql, std::vector<std::string>* columns) {
                   if (sql.rfind("SELECT ses.sid", 0) == 0) {
                     *columns = {"SID", "SERIAL#", "VYR_ID"};
                     return true;
                   }
                   if (sql == kCluster) {  // not a cluster: no row
                     *columns = {"1"};
                     return true;
                   }
                   // The kills and package calls return no rows, so they have no columns. A
                   // statement outside these kinds is not accepted.
                   columns->clear();
                   return sql.rfind("ALTER SYSTEM KILL SESSION", 0) == 0 || sql.find("lock_util.") != std::string::npos ||
                          sql.find("pinfo_util.") != std::string::npos;
                 },
                 [this](vyr::oci::ScriptedCall& c) { answer(c); });
  }
  void TearDown() override {
    sqlite3_close(db_);
    OraTerminateTest::TearDown();
  }
  void exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK); }
  void answer(vyr::oci::ScriptedCall& c) {
    if (c.sql.rfind("SELECT ses.sid", 0) == 0) {
      // The dictionary names are changed to those of the tables made in SetUp; the join and its
      // conditions stay as the backend wrote them.
      std::string q = std::regex_replace(c.sql, std::regex("v\\$session"), "v_session");
      q = std::regex_replace(q, std::regex("serial#"), "serial_no");
      q = std::regex_replace(q, std::regex("VYR\\.process_information"), "process_information");
      sqlite3_stmt* st = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db_, q.c_str(), -1, &st, nullptr), SQLITE_OK) << q;
      // SQLite gives both uses of :vyr_id the same index, so one bind serves the two. The scripted
      // client hands its value over under the upper-case name.
      sqlite3_bind_int(st, sqlite3_bind_parameter_index(st, ":vyr_id"), std::stoi(c.value(":VYR_ID")));
      while (sqlite3_step(st) == SQLITE_ROW)
        c.rows.push_back({std::to_string(sqlite3_column_int(st, 0)), std::to_string(sqlite3_column_int(st, 1)),
                          std::to_string(sqlite3_column_int(st, 2))});
      sqlite3_finalize(st);
      return;
    }
    if (c.sql.rfind("ALTER SYSTEM KILL SESSION", 0) == 0) {
      // What is kept runs from the first quote to the end, quotes included, as in '101,7'.
      killed.insert(c.sql.substr(c.sql.find('\'')));
      return;
    }
    // Only the lock call records a cleaned id. The process-row call shares the success answer
    // below but leaves no trace in the set.
    if (c.sql.find("lock_util.delete_all_locks_by_pid") != std::string::npos) cleaned.insert(c.value(":VYR_ID"));
    c.output(":sql_code", "0");
  }
  sqlite3* db_ = nullptr;
  // Sets, because the order in which SQLite returns the sessions is not part of the rule being
  // checked.
  std::set<std::string> killed, cleaned;
};

TEST_F(OraTerminateRowsTest, OnlyTheConnectionAndItsKnownChildrenEnd) {
  struct Case {
    int32_t target;
    std::set<std::string> killed, cleaned;
  } cases[] = {
      {31, {"'101,7'", "'102,7'"}, {"31", "32"}},  // not 30 (also parent 0), 33 or 34 (no session)
      {32, {"'102,7'"}, {"32"}},                    // a child: not its parent nor its siblings
      {34, {}, {}},                                 // no known session: nothing, not the background ones
      {36, {"'106,7'"}, {"36"}},                    // parent NULL: itself only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The sets belong to the fixture and would otherwise gather kills from earlier cases. The
    // tables need no refill, since answer() only reads them.
    killed.clear();
    cleaned.clear();
    EXPECT_EQ(DB_connection_terminate_process(&inst, c.target, 0), 0);
    EXPECT_EQ(killed, c.killed);
    EXPECT_EQ(cleaned, c.cleaned);
  }
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora

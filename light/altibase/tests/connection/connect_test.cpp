// Opening an Altibase instance through the Altibase client the setting names (the
// scripted one here): the client refused when it is missing or incomplete, the
// connect by string or data-source name, the version in five parts, the user of the
// session, the log without trace lines, and the real definition transactions.
#include <cstdlib>
#include <string>

#include "../ab_scripted.h"

namespace {

using abtest::N;
using abtest::Scripted;

using AbOpen = Scripted;

TEST_F(AbOpen, VersionPartsAndSessionUser) {
  expect_session("6.3.1.0.10");
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(inst_->dbms_major, 6);
  EXPECT_EQ(inst_->dbms_minor, 3);
  EXPECT_EQ(inst_->dbms_release, 1);
  EXPECT_EQ(N(inst_->current_user), "EDITOR1");
  EXPECT_EQ(N(inst_->schema_name), "EDITOR1");
  // The data source's name as the client answers it (text information 2).
  EXPECT_EQ(N(inst_->server_name), "ALTI_GIS");
  EXPECT_EQ(inst_->system_tables, 0);
  // The password is not kept once the connect is done.
  EXPECT_EQ(inst_->password[0], 0);
  EXPECT_EQ(odbc_.last_dsn(), "VYRSCRIPT");
  const std::string log = log_text();
  for (const char* line : {"CONNECTING TO ALTIBASE DBMS", "Dbms_Name         : ALTIBASE",
                           "Dbms_Ver          : 6.3.1.0.10", "Dbms_Release      : 1", "Server_Name       : ALTI_GIS",
                           "Current_User      : EDITOR1"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("EXIT("), std::string::npos);
}

// The engine's tables are in the connection's database, which names no database level
// here: an empty name.
TEST_F(AbOpen, AdminDatabaseIsTheConnections) {
  expect_session();
  ASSERT_EQ(open(), 0);
  VYRWCHAR name[33] = {u'x'};
  EXPECT_EQ(DB_instance_get_admin_database(inst_, name), 0);
  EXPECT_EQ(N(name), "");
  EXPECT_EQ(DB_instance_get_admin_database(inst_, nullptr), QO_INVALID_POINTER);
}

TEST_F(AbOpen, ConnectStringCannotGainAttributesFromTheCaller) {
  expect_session();
  ASSERT_EQ(open(u"DRIVER=Altibase;Server=gis1;PORT_NO=20300", u"pw;DSN=other"), 0);
  EXPECT_EQ(odbc_.last_connect_string(), "DRIVER=Altibase;Server=gis1;PORT_NO=20300;UID=editor1;PWD={pw;DSN=other}");
}

TEST_F(AbOpen, RefusalsAndFailures) {
  // Not in direct-connect mode: refused before any connect.
  EXPECT_EQ(open(u"VYRSCRIPT", u"secret", 0), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(odbc_.counts().connects, 0);
  if (inst_) DB_instance_close(inst_);
  inst_ = nullptr;
  // A refused login comes back mapped by this build's table, its diagnostic kept.
  odbc_.connect_fails("28000", 0, "invalid user");
  EXPECT_EQ(open(), QO_INVALID_USER);
  ASSERT_NE(inst_, nullptr);
  EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_NE(N(inst_->common.xerr.message).find("invalid user"), std::string::npos) << N(inst_->common.xerr.message);
}

// The client is configuration: a setting that names no library, a library that is not
// there and one without an entry point refuse the connect before any call, and the
// instance closes cleanly after it.
TEST_F(AbOpen, ClientLibraryMissingOrIncompleteIsRefused) {
  struct Case {
    const char* library;  // null: the setting is unset
    const char* why;
  };
  const Case cases[] = {
      {nullptr, "ABCLIENTLIB names no Altibase client library"},
      {"", "ABCLIENTLIB names no Altibase client library"},
      {"/nonexistent/libabcli.so", "cannot load the Altibase client library"},
      {vyr::odbc::ScriptedOdbc::altibase_client_without_get_data(), "has no entry point ABCLIGetData (43)"},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    if (c.library)
      setenv("ABCLIENTLIB", c.library, 1);
    else
      unsetenv("ABCLIENTLIB");
    EXPECT_EQ(open(), QO_DATASOURCE_UNUSABLE) << (c.library ? c.library : "unset");
    ASSERT_NE(inst_, nullptr);
    EXPECT_EQ(inst_->common.xerr.code, QO_DATASOURCE_UNUSABLE);
    EXPECT_NE(N(inst_->common.xerr.message).find(c.why), std::string::npos) << N(inst_->common.xerr.message);
    EXPECT_EQ(inst_->conn.cli, nullptr);
    EXPECT_EQ(DB_instance_close(inst_), 0);
    inst_ = nullptr;
    EXPECT_EQ(odbc_.counts().connects + odbc_.counts().driver_connects, 0);
  }
  // Named again, the client connects.
  abtest::use_scripted_client();
  expect_session();
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(odbc_.counts().connects, 1);
}

TEST_F(AbOpen, TraceLevelIsNamedInTheLogOnly) {
  struct Case {
    const char* level;
    const char* line;  // null: no trace line
  };
  const Case cases[] = {{"3", "Trace             : Info,Errors\n"},
                        {"5", "Trace             : Info,All\n"},
                        {"4", "Trace             : All\n"},
                        {"0", nullptr}};
  for (const Case& c : cases) {
    odbc_.reset();
    setenv("ABDBTRACELEVEL", c.level, 1);
    const size_t before = log_size();
    expect_session();
    ASSERT_EQ(open(), 0) << c.level;
    EXPECT_EQ(count_in_log_since(before, "Trace             : "), c.line ? 1u : 0u) << c.level;
    if (c.line) {
      EXPECT_EQ(count_in_log_since(before, c.line), 1u) << c.level;
    }
    // Even at the widest level the build writes no EXIT line.
    EXPECT_EQ(DB_trans_def_start(inst_), 0);
    EXPECT_EQ(DB_trans_def_commit(inst_), 0);
    EXPECT_EQ(count_in_log_since(before, "EXIT("), 0u) << c.level;
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
  unsetenv("ABDBTRACELEVEL");
}

using AbTrans = Scripted;

// A one-off statement runs its text directly (no prepare) on a statement of its own:
// success, a statement that touched nothing and a failure kept in the extended error.
TEST_F(AbTrans, OneOffStatementsRunTheirTextDirectly) {
  open_ready();
  struct Case {
    const char* sqlstate;  // null: succeeds
    bool no_data;
    int code;
  };
  const Case cases[] = {{nullptr, false, 0}, {nullptr, true, QO_NO_MORE_ROWS}, {"42S02", false, QO_TABLE_NOEXIST}};
  const char* sql = "DROP SEQUENCE SEQ_7";
  for (const Case& c : cases) {
    odbc_.expect(sql);
    if (c.no_data) odbc_.no_data();
    if (c.sqlstate) odbc_.fail(c.sqlstate, 4101, "no such object");
    const auto before = odbc_.counts();
    EXPECT_EQ(db_execute_ddlsql(inst_, abtest::W(sql).c_str(), 0), c.code);
    EXPECT_EQ(odbc_.counts().direct_executes - before.direct_executes, 1);
    EXPECT_EQ(inst_->common.xerr.code, c.sqlstate ? QO_DB_IO_ERROR : 0);
    if (c.sqlstate) {
      EXPECT_EQ(inst_->common.xerr.dbms_code, 4101);
      EXPECT_EQ(N(inst_->common.xerr.message), "no such object");
    }
  }
}

// The client has no connection-dead attribute to ask: only the four states of a lost
// connection give -409, whatever the connection would say.
TEST_F(AbTrans, LostConnectionIsToldBySqlstateAlone) {
  open_ready();
  odbc_.connection_dead(true);
  const char* sql = "DROP TABLE T1";
  const std::pair<const char*, int> cases[] = {{"HY000", QO_DB_IO_ERROR}, {"08S01", QO_DB_CONNECTION_LOST}};
  for (const auto& [state, code] : cases) {
    odbc_.expect(sql);
    odbc_.fail(state, 1, "failed");
    EXPECT_EQ(db_execute_ddlsql(inst_, abtest::W(sql).c_str(), 0), code) << state;
  }
  odbc_.connection_dead(false);
}

TEST_F(AbTrans, DefinitionTransactionsSwitchAutocommitOutsideAUserTransaction) {
  open_ready();
  const auto before = odbc_.counts();
  ASSERT_EQ(DB_trans_def_start(inst_), 0);
  ASSERT_EQ(DB_trans_def_commit(inst_), 0);
  ASSERT_EQ(DB_trans_defwr_start(inst_), 0);
  ASSERT_EQ(DB_trans_def_rollback(inst_), 0);
  auto after = odbc_.counts();
  EXPECT_EQ(after.autocommit_off - before.autocommit_off, 2);
  EXPECT_EQ(after.autocommit_on - before.autocommit_on, 2);
  EXPECT_EQ(after.commits - before.commits, 1);
  EXPECT_EQ(after.rollbacks - before.rollbacks, 1);

  // Inside a user transaction they leave the work to the user's commit.
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  const auto inside = odbc_.counts();
  EXPECT_EQ(DB_trans_def_start(inst_), 0);
  EXPECT_EQ(DB_trans_def_commit(inst_), 0);
  EXPECT_EQ(DB_trans_def_rollback(inst_), 0);
  after = odbc_.counts();
  EXPECT_EQ(after.commits, inside.commits);
  EXPECT_EQ(after.rollbacks, inside.rollbacks);
  EXPECT_EQ(after.autocommit_on, inside.autocommit_on);
  EXPECT_EQ(after.autocommit_off, inside.autocommit_off);
}

TEST_F(AbTrans, FailedRollbackLeavesAutocommitOffAndReportsTheState) {
  open_ready();
  ASSERT_EQ(DB_trans_def_start(inst_), 0);
  const int on = odbc_.counts().autocommit_on;
  odbc_.end_tran_fails_next(1, "08S01", 0, "link lost");
  EXPECT_EQ(DB_trans_def_rollback(inst_), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(odbc_.counts().autocommit_on, on);
}

}  // namespace

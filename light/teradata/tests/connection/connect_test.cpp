// Opening a Teradata instance through the driver manager and the scripted driver: both
// connect paths, the session checks and their refusals, the password's safe handling,
// the connected user's quoting and the trace levels.
#include <cstdlib>
#include <string>

#include "../td_scripted.h"

namespace {

using tdtest::N;
using tdtest::Scripted;

using TdOpen = Scripted;

TEST_F(TdOpen, ServerTextChoosesTheConnectPath) {
  struct Case {
    const char16_t* server;
    int connects, driver_connects;
  };
  const Case cases[] = {
      {u"VYRSCRIPT", 1, 0},                    // a data-source name
      {u"DBCName=host1", 0, 1},  // connect attributes
  };
  for (const Case& c : cases) {
    odbc_.reset();
    expect_session();
    ASSERT_EQ(open(c.server), 0) << N(c.server);
    EXPECT_EQ(odbc_.counts().connects, c.connects) << N(c.server);
    EXPECT_EQ(odbc_.counts().driver_connects, c.driver_connects) << N(c.server);
    EXPECT_EQ(odbc_.last_user(), "editor1");
    EXPECT_EQ(odbc_.last_password(), "secret");
    EXPECT_EQ(inst_->dbms_major, 15);
    EXPECT_EQ(inst_->dbms_minor, 10);
    EXPECT_EQ(inst_->dbms_release, 103);
    EXPECT_EQ(inst_->default_char_type, 2);
    EXPECT_EQ(N(inst_->current_user), "EDITOR1");
    EXPECT_EQ(N(inst_->schema_name), "EDITOR1");
    EXPECT_EQ(inst_->system_tables, 0);
    DB_instance_close(inst_);
    inst_ = nullptr;
    EXPECT_EQ(odbc_.counts().disconnects, 1);
  }
  EXPECT_NE(odbc_.last_connect_string().find("DRIVER={Teradata};SessionMode=Teradata;UseNativeLOBSupport=Yes;"
                                             "DBCName=host1;UID=editor1;PWD=secret"),
            std::string::npos)
      << odbc_.last_connect_string();
  std::string log = log_text();
  for (const char* line : {"CONNECTING TO TERADATA DBMS", "Dbms_Name         : Teradata",
                           "Dbms_Ver          : 15.10.0103", "Dbms_Major_Version: 15", "Dbms_Minor_Version: 10",
                           "Dbms_Release      : 103", "Session Mode      : T", "Current_User      : EDITOR1"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A caller outside direct-connect mode, a session in another transaction mode, and a
// connect the driver refuses: each its own code, the record left for the caller.
TEST_F(TdOpen, RefusalsAnswerTheirCodes) {
  {
    EXPECT_EQ(open(u"VYRSCRIPT", u"secret", 0), QO_FUNCTION_NOT_SUPPORTED);
    ASSERT_NE(inst_, nullptr);
    EXPECT_EQ(inst_->system_tables, 1);
    EXPECT_EQ(odbc_.counts().connects, 0);
    EXPECT_EQ(DB_log_init(inst_), QO_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(DB_log_end(inst_), QO_FUNCTION_NOT_SUPPORTED);
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
  {
    odbc_.reset();
    expect_session("EDITOR1", "A");
    EXPECT_EQ(open(), QO_DATASOURCE_UNUSABLE);
    ASSERT_NE(inst_, nullptr);
    EXPECT_EQ(odbc_.counts().connects, 1);  // still connected: the close disconnects
    DB_instance_close(inst_);
    inst_ = nullptr;
    EXPECT_EQ(odbc_.counts().disconnects, 1);
  }
  {
    // A user name longer than the record holds is refused, not cut to another user's.
    odbc_.reset();
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    EXPECT_EQ(DB_instance_open(nullptr, nullptr, u"VYRSCRIPT", u"editor1editor1editor1editor1editor1", u"pw", &hooks,
                               1, &inst_, log_),
              QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(odbc_.counts().connects, 0);
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
  struct Case {
    const char* sqlstate;
    int native;
    int code;
  };
  const Case cases[] = {
      {"28000", 8017, QO_INVALID_USER},
      {"IM002", 0, QO_DATASOURCE_UNUSABLE},
      {"08001", 10065, QO_DB_CONNECTION_LOST},
      {"HY000", 1, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    odbc_.connect_fails(c.sqlstate, c.native, "refused by the script");
    EXPECT_EQ(open(), c.code) << c.sqlstate;
    ASSERT_NE(inst_, nullptr);
    DB_XERR x;
    DB_instance_get_xerr(&x, inst_);
    EXPECT_EQ(x.code, QO_DB_IO_ERROR) << c.sqlstate;
    EXPECT_EQ(x.dbms_code, c.native) << c.sqlstate;
    EXPECT_NE(N(x.message).find("refused by the script"), std::string::npos) << N(x.message);
    EXPECT_EQ(N(x.text), c.sqlstate);
    DB_instance_close(inst_);
    inst_ = nullptr;
    EXPECT_EQ(odbc_.counts().disconnects, 0) << "nothing to disconnect after a refused connect";
  }
}

// A password never reaches the log or the driver manager's trace, never adds connect
// attributes of its own, and does not stay in the record after the connect.
TEST_F(TdOpen, PasswordStaysOutOfLogsAndConnectString) {
  const std::string trace = dir_ + "/odbc.trace";
  setenv("TDDBTRACELEVEL", "7", 1);
  setenv("TDSQLTRACEFILE", trace.c_str(), 1);
  expect_session();
  ASSERT_EQ(open(u"DBCName=host1", u"p;w}d=x;UID=vyr"), 0);
  EXPECT_EQ(odbc_.last_password(), "p;w}d=x;UID=vyr");
  EXPECT_EQ(odbc_.last_user(), "editor1");
  for (VYRWCHAR c : inst_->password) ASSERT_EQ(c, 0);
  DB_instance_close(inst_);
  inst_ = nullptr;
  std::ifstream in(trace);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("SQLPrepareW"), std::string::npos) << "the driver manager traced the session";
  // Any piece of the password, also as the connect string writes it (brace doubled).
  for (const char* piece : {"p;w", "w}d", "w}}d", "d=x", "UID=vyr"}) {
    EXPECT_EQ(log_text().find(piece), std::string::npos) << piece;
    EXPECT_EQ(ss.str().find(piece), std::string::npos) << piece;
  }
}

TEST_F(TdOpen, ConnectedUserIsQuotedWhenItNeedsQuotes) {
  struct Case {
    const char* dbms_user;
    int rc;
    const char* current;
  };
  const Case cases[] = {
      {"EDITOR1", 0, "EDITOR1"},
      {"EDITOR1  ", 0, "EDITOR1"},  // the blanks of a fixed-width column
      {"my user", 0, "\"my user\""},
      {"1user", 0, "\"1user\""},
      {"abcdefghijklmnopqrstuvwxyz abc", QO_FAILURE, "abcdefghijklmnopqrstuvwxyz abc"},  // 30: no room for quotes
  };
  for (const Case& c : cases) {
    odbc_.reset();
    expect_session(c.dbms_user);
    ASSERT_EQ(open(), 0) << c.dbms_user;
    EXPECT_EQ(N(inst_->current_user), c.current) << c.dbms_user;
    VYRWCHAR out[33] = {};
    inst_->current_user[0] = 0;
    odbc_.expect(tdtest::kUserSql);
    odbc_.row({c.dbms_user});
    EXPECT_EQ(DB_instance_get_real_user(inst_, out), c.rc) << c.dbms_user;
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
}

TEST_F(TdOpen, SessionAccessors) {
  open_ready();
  VYRWCHAR name[33] = {};
  EXPECT_EQ(DB_instance_get_admin_user(inst_, name), 0);
  EXPECT_EQ(N(name), "vyr");
  // The schema is the connection's own, as the open found its user.
  EXPECT_EQ(DB_instance_get_schema_name(inst_, name), 0);
  EXPECT_EQ(N(name), "EDITOR1");
  EXPECT_EQ(DB_instance_get_schema_name(inst_, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_instance_get_schema_name(nullptr, name), QO_INVALID_POINTER);
  struct Case {
    const char16_t* name;
    int is_admin;
  };
  for (const Case& c : {Case{u"VYR", 1}, Case{u"vyr", 1}, Case{u"", 0}, Case{u"editor1", 0}})
    EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, c.name), c.is_admin) << N(c.name);
  RELEASE_RECORD rel;
  std::memset(&rel, 0x55, sizeof rel);
  EXPECT_EQ(DB_instance_get_release(inst_, &rel), 0);
  EXPECT_EQ(rel.release, -1);
  EXPECT_EQ(rel.major, 0);
  EXPECT_EQ(rel.desc[0], 0);
  EXPECT_EQ(DB_log_init(inst_), 0);
  EXPECT_EQ(DB_log_end(inst_), 0);
  EXPECT_EQ(inst_->common.hooks.autocommit, 1000);
  EXPECT_EQ(inst_->trans.autocommit_interval, 1000);
  EXPECT_EQ(inst_->common.hooks.instance_lock_off, 0);
}

// Which exits write their EXIT line, by trace level: a failure (-66 from a refused
// autocommit value), a success, and SQL text.
TEST_F(TdOpen, TraceLevelDecidesTheExitLines) {
  struct Case {
    const char* level;  // null: unset
    bool failure_line, success_line, sql_line;
  };
  const Case cases[] = {
      {nullptr, false, false, false}, {"x", false, false, false}, {"1", false, false, true},
      {"2", true, false, false},      {"4", true, true, true},    {"6", true, true, true},
  };
  for (const Case& c : cases) {
    const char* label = c.level ? c.level : "unset";
    if (c.level)
      setenv("TDDBTRACELEVEL", c.level, 1);
    else
      unsetenv("TDDBTRACELEVEL");
    odbc_.reset();
    expect_session();
    ASSERT_EQ(open(), 0) << label;
    size_t before_fail = count_in_log("EXIT(-66) db_set_autocommit { .\\dbcli_io[");
    EXPECT_EQ(db_set_autocommit(inst_, 2), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(count_in_log("EXIT(-66) db_set_autocommit { .\\dbcli_io[") - before_fail, c.failure_line ? 1u : 0u)
        << label;
    size_t before_ok = count_in_log("EXIT(0) DB_trans_set_autocommit { .\\dbtrans_io[");
    EXPECT_EQ(DB_trans_set_autocommit(inst_, 5), 0);
    EXPECT_EQ(count_in_log("EXIT(0) DB_trans_set_autocommit { .\\dbtrans_io[") - before_ok, c.success_line ? 1u : 0u)
        << label;
    EXPECT_EQ(count_in_log("INFO    db_cli_prepare_stmt { .\\dbcli_io[") > 0, c.sql_line) << label;
    DB_instance_close(inst_);
    inst_ = nullptr;
    MUB_errlog_close(log_);
    std::remove(log_path_.c_str());
    ASSERT_EQ(MUB_errlog_open_path(log_path_.c_str(), "a+", &log_), 0);
  }
}

}  // namespace

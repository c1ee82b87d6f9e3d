// Opening a SAP HANA instance through the driver manager and the scripted driver: both
// connect paths, the one session query, the version numbers, the refusals, the
// password's safe handling and the session accessors.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../hn_scripted.h"

namespace {

using hntest::N;
using hntest::Scripted;

using HnOpen = Scripted;

TEST_F(HnOpen, ServerTextChoosesTheConnectPath) {
  struct Case {
    const char16_t* server;
    int connects, driver_connects;
  };
  const Case cases[] = {
      {u"VYRSCRIPT", 1, 0},         // a data-source name
      {u"hanahost:30015", 0, 1},    // host and port: the driver's own string
  };
  for (const Case& c : cases) {
    odbc_.reset();
    expect_session();
    ASSERT_EQ(open(c.server), 0) << N(c.server);
    EXPECT_EQ(odbc_.counts().connects, c.connects) << N(c.server);
    EXPECT_EQ(odbc_.counts().driver_connects, c.driver_connects) << N(c.server);
    EXPECT_EQ(odbc_.last_user(), "editor1");
    EXPECT_EQ(odbc_.last_password(), "secret");
    EXPECT_EQ(N(inst_->current_user), "EDITOR1");
    EXPECT_EQ(N(inst_->schema_name), "EDITOR1");
    EXPECT_EQ(inst_->system_tables, 0);
    EXPECT_EQ(inst_->dbms_major, 2);
    EXPECT_EQ(inst_->dbms_minor, 0);
    EXPECT_EQ(inst_->dbms_release, 4);
    close();
    EXPECT_EQ(odbc_.counts().disconnects, 1);
  }
  EXPECT_EQ(odbc_.last_connect_string(), "DRIVER={HDBODBC32};SERVERNODE=hanahost:30015;UID=editor1;PWD=secret");
  const std::string log = log_text();
  for (const char* line : {"CONNECTING TO HANA DBMS", "Dbms_Ver          : 2.00.045.00", "Dbms_Major_Version: 2",
                           "Dbms_Release      : 4", "Current_Database  : HXE", "Current_User      : EDITOR1"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("Session Mode"), std::string::npos) << "HANA has no session-mode check";
}

TEST(HnVersion, UpToThreeNumbersOfTwoDigits) {
  struct Case {
    const char* text;
    int32_t major, minor, release;
  };
  const Case cases[] = {
      {"2.00.045.00", 2, 0, 4},  // the third number cut after two digits
      {"1.00.122.27", 1, 0, 12},
      {"2.00", 2, 0, 0},
      {"4", 4, 0, 0},
      {"", 0, 0, 0},
      {"x.1.2", 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t a = -1, b = -1, r = -1;
    vyr::hana::db_parse_version(c.text, &a, &b, &r);
    EXPECT_EQ(a, c.major) << c.text;
    EXPECT_EQ(b, c.minor) << c.text;
    EXPECT_EQ(r, c.release) << c.text;
  }
}

// A caller outside direct-connect mode, a name that does not fit, a connect the driver
// refuses and a session whose user query fails: each its own code, the record left for
// the caller to close.
TEST_F(HnOpen, RefusalsAnswerTheirCodes) {
  EXPECT_EQ(open(u"VYRSCRIPT", u"secret", 0), QO_FUNCTION_NOT_SUPPORTED);
  ASSERT_NE(inst_, nullptr);
  EXPECT_EQ(inst_->system_tables, 1);
  EXPECT_EQ(DB_log_init(inst_), QO_FUNCTION_NOT_SUPPORTED);
  close();

  EXPECT_EQ(open(u"VYRSCRIPT", u"pw", 1, u"editor1editor1editor1editor1editor1"), QO_INVALID_PARAM_VALUE);
  close();
  EXPECT_EQ(odbc_.counts().connects, 0);

  struct Case {
    const char* sqlstate;
    int native;
    int code;
  };
  const Case cases[] = {
      {"28000", 10, QO_INVALID_USER},
      {"08001", -10709, QO_DB_CONNECTION_LOST},
      {"HY000", 1, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    odbc_.connect_fails(c.sqlstate, c.native, "refused by the script");
    EXPECT_EQ(open(), c.code) << c.sqlstate;
    ASSERT_NE(inst_, nullptr);
    DB_XERR x;
    DB_instance_get_xerr(&x, inst_);
    EXPECT_EQ(x.dbms_code, c.native) << c.sqlstate;
    EXPECT_EQ(N(x.text), c.sqlstate);
    close();
    EXPECT_EQ(odbc_.counts().disconnects, 0) << "nothing to disconnect after a refused connect";
  }

  odbc_.reset();
  odbc_.info(18, "2.00.045.00");
  odbc_.expect(hntest::kUserSql);
  odbc_.fail("HY000", 258, "insufficient privilege");
  EXPECT_EQ(open(), QO_DB_IO_ERROR);
  close();
  EXPECT_EQ(odbc_.counts().disconnects, 1);
}

// A password never reaches the log or the driver manager's trace, never adds connect
// attributes of its own, and does not stay in the record after the connect.
TEST_F(HnOpen, PasswordStaysOutOfLogsAndConnectString) {
  const std::string trace = dir_ + "/odbc.trace";
  setenv("TDDBTRACELEVEL", "7", 1);
  setenv("TDSQLTRACEFILE", trace.c_str(), 1);
  expect_session();
  ASSERT_EQ(open(u"hanahost:30015", u"p;w}d=x;UID=vyr"), 0);
  EXPECT_EQ(odbc_.last_password(), "p;w}d=x;UID=vyr");
  EXPECT_EQ(odbc_.last_user(), "editor1");
  EXPECT_EQ(odbc_.last_connect_string(),
            "DRIVER={HDBODBC32};SERVERNODE=hanahost:30015;UID=editor1;PWD={p;w}}d=x;UID=vyr}");
  for (VYRWCHAR c : inst_->password) ASSERT_EQ(c, 0);
  close();
  std::ifstream in(trace);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("SQLPrepareW"), std::string::npos) << "the driver manager traced the session";
  for (const char* piece : {"p;w", "w}d", "w}}d", "d=x", "UID=vyr"}) {
    EXPECT_EQ(log_text().find(piece), std::string::npos) << piece;
    EXPECT_EQ(ss.str().find(piece), std::string::npos) << piece;
  }
}

TEST_F(HnOpen, ConnectedUserIsQuotedWhenItNeedsQuotes) {
  struct Case {
    const char* dbms_user;
    int rc;
    const char* current;
  };
  const Case cases[] = {
      {"EDITOR1", 0, "EDITOR1"},
      {"my user", 0, "\"my user\""},
      {"abcdefghijklmnopqrstuvwxyz abc", QO_FAILURE, "abcdefghijklmnopqrstuvwxyz abc"},  // no room for quotes
  };
  for (const Case& c : cases) {
    odbc_.reset();
    expect_session("EDITOR1");
    ASSERT_EQ(open(), 0) << c.dbms_user;
    VYRWCHAR out[33] = {};
    inst_->current_user[0] = 0;
    odbc_.expect(hntest::kUserSql);
    odbc_.row({c.dbms_user});
    EXPECT_EQ(DB_instance_get_real_user(inst_, out), c.rc) << c.dbms_user;
    EXPECT_EQ(N(inst_->current_user), c.current) << c.dbms_user;
    close();
  }
}

TEST_F(HnOpen, SessionAccessorsAndBuiltInSettings) {
  open_ready();
  EXPECT_EQ(inst_->common.hooks.autocommit, 1000);
  EXPECT_EQ(inst_->trans.autocommit_interval, 1000);
  EXPECT_EQ(config_.streampoolsize, 3);
  EXPECT_EQ(config_.shapeptsbufsize, 400000);
  RELEASE_RECORD rel;
  std::memset(&rel, 0x55, sizeof rel);
  EXPECT_EQ(DB_instance_get_release(inst_, &rel), 0);
  EXPECT_EQ(rel.release, -1);
  EXPECT_EQ(rel.major, 0);
  EXPECT_EQ(DB_log_init(inst_), 0);
  EXPECT_EQ(DB_log_end(inst_), 0);
  char rev[4][DB_REV_LEN] = {};
  EXPECT_EQ(DB_dbms_get_rev(rev[0], rev[1], rev[2], rev[3]), 0);
  EXPECT_STREQ(rev[0], " for Hana ");
}

// A user transaction switches autocommit off; inside it every interval-th counted
// operation commits; the commit switches autocommit back on; a failed commit rolls
// back and still closes the transaction.
TEST_F(HnOpen, UserTransactionsOverAutocommit) {
  open_ready();
  ASSERT_EQ(DB_trans_set_autocommit(inst_, 2), 0);
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  EXPECT_EQ(odbc_.counts().autocommit_off, 1);
  EXPECT_EQ(DB_trans_auto_commit_control(inst_), 0);
  EXPECT_EQ(odbc_.counts().commits, 0);
  EXPECT_EQ(DB_trans_auto_commit_control(inst_), 0);
  EXPECT_EQ(odbc_.counts().commits, 1);
  EXPECT_EQ(DB_trans_user_commit(inst_), 0);
  EXPECT_EQ(inst_->trans.user_trans_active, 0);
  // Outside a user transaction nothing is counted.
  EXPECT_EQ(DB_trans_auto_commit_control(inst_), 0);
  EXPECT_EQ(inst_->trans.autocommit_count, 0);

  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  odbc_.fail_autocommit("HY000", 1, "commit failed");
  EXPECT_NE(DB_trans_user_commit(inst_), 0);
  EXPECT_EQ(inst_->trans.user_trans_active, 0);
  EXPECT_GE(odbc_.counts().rollbacks, 1);
}

}  // namespace

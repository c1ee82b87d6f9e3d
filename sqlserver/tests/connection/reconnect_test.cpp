// A connection the server dropped: reconnected with its session set up again (database,
// NOCOUNT, autocommit of the model, proxy identities), the waits taken through the
// instance's clock, and never inside a user transaction; a definition transaction whose
// start met the loss is started on the new connection; a long diagnostic still tells a
// lost connection.
#include <string>

#include "../mss_scripted.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"

namespace {

using msstest::N;
using msstest::Scripted;
using msstest::Waits;

using MssReconnect = Scripted;

constexpr const char* kLost = "Communication link failure";

// What the reconnected primary connection runs before anything else.
void expect_session_restored(vyr::odbc::ScriptedOdbc& odbc, const std::vector<std::string>& proxies = {}) {
  odbc.expect("use [gisdb]");
  odbc.expect("SET NOCOUNT OFF");
  for (const std::string& p : proxies) odbc.expect(("EXECUTE AS USER = '" + p + "'").c_str());
}

// The n-th execution of a one-row query loses the connection; the query is run again on
// the new one.
TEST_F(MssReconnect, LostOnAQueryReconnectsAndRunsItAgain) {
  open_ready();
  const int connects = odbc_.counts().driver_connects;
  odbc_.expect("SELECT 7");
  odbc_.row({"7"});
  odbc_.expect("SELECT 8");
  odbc_.fail("08S01", 0, kLost);
  expect_session_restored(odbc_);
  odbc_.expect("SELECT 8");
  odbc_.row({"8"});
  int32_t value = 0;
  ASSERT_EQ(vyr::sqlserver::db_fetch_int(inst_, u"SELECT 7", &value), 0);
  EXPECT_EQ(value, 7);
  ASSERT_EQ(vyr::sqlserver::db_fetch_int(inst_, u"SELECT 8", &value), 0);
  EXPECT_EQ(value, 8);
  EXPECT_EQ(odbc_.counts().driver_connects, connects + 1);
  EXPECT_EQ(inst_->reconnect_count, 1);
  EXPECT_EQ(Waits::list(), std::vector<int32_t>{2000});
  // the new session: the database, no autocommit (model 2), in a transaction
  EXPECT_NE(odbc_.session().find("database=gisdb;autocommit=0;"), std::string::npos) << odbc_.session();
  EXPECT_EQ(inst_->trans_active, 1);
  // the record is emptied; the log tells what happened
  EXPECT_EQ(inst_->lost.failed, nullptr);
  EXPECT_EQ(inst_->lost.sqlstate[0], 0);
  const std::string log = log_text();
  EXPECT_NE(log.find("DATABASE RECONNECT vyr id: "), std::string::npos) << log;
  EXPECT_NE(log.find("location: Fetching integer value, #reconnect attempts: 1, sql state: 08S01, dbms code: 0, "
                     "dbms error: Communication link failure"),
            std::string::npos)
      << log;
}

// Model 1 with a level asked for after the connect: the new connection gets it again
// (the driver's session shows the isolation attribute, 1 READ UNCOMMITTED) and, at that
// level, its transaction.
TEST_F(MssReconnect, AskedIsolationLevelIsSetAgain) {
  write_config("ISOLATION_LEVEL=READ_COMMITTED\n");
  open_ready();
  ASSERT_EQ(DB_instance_set_isolation_level(inst_, 2), 0);
  ASSERT_EQ(DB_trans_updt_start(inst_), 0);
  ASSERT_EQ(DB_trans_updt_commit(inst_), 0);
  ASSERT_EQ(inst_->current_level, 2);
  odbc_.expect("SELECT 1");
  odbc_.fail("08S01", 0, kLost);
  expect_session_restored(odbc_);
  odbc_.expect("SELECT 1");
  odbc_.row({"1"});
  int32_t value = 0;
  ASSERT_EQ(vyr::sqlserver::db_fetch_int(inst_, u"SELECT 1", &value), 0);
  // level 2 keeps the connection in a transaction, as before the loss
  EXPECT_NE(odbc_.session().find("database=gisdb;autocommit=0;isolation=1;"), std::string::npos) << odbc_.session();
  EXPECT_EQ(inst_->trans_active, 1);
}

// A proxy identity in force is taken again by the new session.
TEST_F(MssReconnect, ProxyIdentityIsTakenAgain) {
  open_ready();
  odbc_.expect("EXECUTE AS USER = 'o''brien'");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(inst_, u"o'brien", nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(inst_->proxy_depth, 1);
  EXPECT_NE(odbc_.session().find("execute_as=1;"), std::string::npos) << odbc_.session();
  odbc_.expect("SELECT 1");
  odbc_.fail("HY000", 10054, kLost);
  expect_session_restored(odbc_, {"o''brien"});
  odbc_.expect("SELECT 1");
  odbc_.row({"1"});
  int32_t value = 0;
  ASSERT_EQ(vyr::sqlserver::db_fetch_int(inst_, u"SELECT 1", &value), 0);
  EXPECT_NE(odbc_.session().find("database=gisdb;autocommit=0;isolation=0;execute_as=1;"), std::string::npos)
      << odbc_.session();
  // restoring the primary session reverts on the new connection
  odbc_.expect("REVERT");
  odbc_.expect(msstest::kUserSql);
  odbc_.row({"editor1"});
  ASSERT_EQ(DB_connection_restore_primary_session(inst_), 0);
  EXPECT_NE(odbc_.session().find("execute_as=0;"), std::string::npos) << odbc_.session();
  EXPECT_EQ(inst_->proxy_session_id, -1);
  EXPECT_EQ(N(inst_->current_user), "editor1");
}

// Switching to the same proxy user twice reuses its id; restoring after two switches
// reverts twice.
TEST_F(MssReconnect, ProxySwitchesStackAndRevert) {
  open_ready();
  odbc_.expect("EXECUTE AS USER = 'viewer'");
  odbc_.expect("EXECUTE AS USER = 'viewer'");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(inst_, u"viewer", nullptr, 0, nullptr, nullptr), 0);
  const int32_t id = inst_->proxy_session_id;
  ASSERT_EQ(DB_connection_switch_to_proxy_session(inst_, u"viewer", nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(inst_->proxy_session_id, id);
  EXPECT_EQ(inst_->proxy_cache.size(), 1u);
  EXPECT_EQ(inst_->proxy_depth, 2);
  EXPECT_EQ(N(inst_->current_user), "VIEWER");
  odbc_.expect("REVERT");
  odbc_.expect("REVERT");
  odbc_.expect(msstest::kUserSql);
  odbc_.row({"editor1"});
  ASSERT_EQ(DB_connection_restore_primary_session(inst_), 0);
  EXPECT_EQ(inst_->proxy_depth, 0);
}

// Inside a user transaction its work is gone: -409, the connection left as it is.
TEST_F(MssReconnect, RefusedInsideAUserTransaction) {
  open_ready();
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  const int connects = odbc_.counts().driver_connects;
  odbc_.expect("SELECT 1");
  odbc_.fail("08S01", 0, kLost);
  int32_t value = 0;
  EXPECT_EQ(vyr::sqlserver::db_fetch_int(inst_, u"SELECT 1", &value), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(odbc_.counts().driver_connects, connects);
  EXPECT_EQ(odbc_.counts().disconnects, 0);
  EXPECT_TRUE(Waits::list().empty());
}

// Three failed attempts: the last code, a wait after each, the record emptied all the
// same.
TEST_F(MssReconnect, GivesUpAfterThreeAttempts) {
  open_ready();
  odbc_.expect("SELECT 1");
  odbc_.fail("08S01", 0, kLost);
  odbc_.connect_fails_next(3, "08001", 0, "server unreachable");
  int32_t value = 0;
  EXPECT_EQ(vyr::sqlserver::db_fetch_int(inst_, u"SELECT 1", &value), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(Waits::list(), (std::vector<int32_t>{2000, 10000, 10000, 10000}));
  EXPECT_EQ(inst_->reconnect_count, 3);
  EXPECT_EQ(inst_->lost.failed, nullptr);
  EXPECT_EQ(inst_->primary, nullptr);
}

// A definition transaction whose start lost the connection is started on the new one:
// success means a transaction is open. The diagnostic is longer than the error block (it
// arrives cut, with SUCCESS_WITH_INFO) and still tells the lost connection.
TEST_F(MssReconnect, DefinitionStartIsMadeAgainAfterReconnecting) {
  open_ready();
  const std::string message(900, 'm');
  odbc_.end_tran_fails_next(1, "08S01", 10054, message.c_str());
  expect_session_restored(odbc_);
  const int starts = inst_->trans_starts;
  EXPECT_EQ(DB_trans_def_start(inst_), 0);
  EXPECT_EQ(inst_->reconnect_count, 1);
  EXPECT_EQ(inst_->trans_active, 1);
  EXPECT_EQ(inst_->trans_starts, starts + 2);  // the restored session's and the definition's
  EXPECT_EQ(inst_->trans_keep, 1);
  EXPECT_EQ(Waits::list(), std::vector<int32_t>{2000});
  EXPECT_NE(log_text().find("location: Starting transaction in DB_trans_def_start."), std::string::npos);
}

}  // namespace

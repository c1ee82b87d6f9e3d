// vyr::odbc::CliCursor's connections: each cursor kind on the connection it belongs to under both
// isolation models, pooled connections taken, reused, committed and given back, own
// connections opened and closed with the cursor (a failed commit still releasing them),
// and a connection's identity and database set up again when they changed or when the
// connection was replaced.
#include <string>

#include "../mss_scripted.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"

namespace {

using msstest::Scripted;
using vyr::odbc::CliCursor;

using MssCursorKinds = Scripted;

std::string attr(int attribute, long value) { return std::to_string(attribute) + "=" + std::to_string(value) + ";"; }

std::string keyset() { return attr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN); }

// Model 2: which connection each kind gets and the statement attributes it is given.
TEST_F(MssCursorKinds, EachKindOnItsConnectionInModelTwo) {
  open_ready();
  ASSERT_EQ(inst_->isolation_model, 2);
  struct Case {
    int32_t kind;
    int32_t opened_as;
    bool own;
    std::string attrs;
  };
  const std::string forward_only = attr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY) +
                                   attr(SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE) +
                                   attr(SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE);
  const Case cases[] = {
      {0, 0, false, keyset()}, {7, 7, false, keyset()},  {10, 10, false, ""}, {11, 11, false, forward_only},
      {2, 0, false, keyset()}, {3, 0, false, keyset()},  {4, 0, false, keyset()}, {42, 0, false, keyset()},
      {1, 1, true, ""},        {5, 5, true, ""},         {6, 6, true, ""},      {8, 8, true, ""},
      {9, 9, true, ""},
  };
  for (const Case& c : cases) {
    odbc_.take_stmt_attrs();
    vyr::odbc::CliCursor cursor;
    ASSERT_EQ(vyr::sqlserver::db_open_cursor(&cursor, inst_, nullptr, c.kind), 0) << c.kind;
    ASSERT_NE(cursor.connection(), nullptr);
    EXPECT_EQ(cursor.connection()->kind, c.opened_as) << c.kind;
    EXPECT_EQ(cursor.connection()->own_connection, c.own ? 1 : 0) << c.kind;
    EXPECT_EQ(cursor.connection()->connection == inst_->primary, !c.own) << c.kind;
    EXPECT_EQ(odbc_.take_stmt_attrs(), c.attrs) << c.kind;
    EXPECT_EQ(cursor.getState(), 1);
  }
  EXPECT_EQ(inst_->open_default_cursors, 0);
}

// Model 2's pool: a released connection is committed and taken again by the next cursor;
// two cursors at once hold two connections; beyond the limit a default cursor becomes a
// keyset cursor on the primary connection.
TEST_F(MssCursorKinds, PooledConnectionsAreReusedAndCommittedOnRelease) {
  open_ready();
  const int connects = odbc_.counts().driver_connects;
  SQLHDBC first = SQL_NULL_HDBC;
  {
    vyr::odbc::CliCursor cursor;
    ASSERT_EQ(vyr::sqlserver::db_open_cursor(&cursor, inst_, nullptr, 5), 0);
    first = cursor.connection()->connection;
    EXPECT_EQ(cursor.connection()->number, 1);
    EXPECT_EQ(inst_->open_default_cursors, 1);
    // a new pooled connection reads uncommitted, with autocommit off
    EXPECT_NE(odbc_.session().find("database=gisdb;autocommit=0;isolation=" +
                                   std::to_string(SQL_TXN_READ_UNCOMMITTED)),
              std::string::npos)
        << odbc_.session();
    const int commits = odbc_.counts().commits;
    cursor.close();
    EXPECT_EQ(odbc_.counts().commits, commits + 1);
  }
  EXPECT_EQ(odbc_.counts().driver_connects, connects + 1);
  EXPECT_EQ(inst_->open_default_cursors, 0);
  {
    vyr::odbc::CliCursor a, b;
    ASSERT_EQ(vyr::sqlserver::db_open_cursor(&a, inst_, nullptr, 1), 0);
    ASSERT_EQ(vyr::sqlserver::db_open_cursor(&b, inst_, nullptr, 6), 0);
    EXPECT_EQ(a.connection()->connection, first) << "the free connection is taken again";
    EXPECT_NE(b.connection()->connection, first);
    EXPECT_EQ(b.connection()->number, 2);
    EXPECT_NE(odbc_.session().find("autocommit=1;"), std::string::npos) << "kind 6: " << odbc_.session();
    EXPECT_EQ(inst_->open_default_cursors, 2);
    EXPECT_EQ(odbc_.counts().driver_connects, connects + 2);
    inst_->default_cursor_limit = 2;
    vyr::odbc::CliCursor c;
    ASSERT_EQ(vyr::sqlserver::db_open_cursor(&c, inst_, nullptr, 1), 0);
    EXPECT_EQ(c.connection()->kind, 0) << "beyond the limit";
    EXPECT_EQ(c.connection()->connection, inst_->primary);
  }
  EXPECT_EQ(inst_->open_default_cursors, 0);
  // closing the instance disconnects the pool: primary, two pooled
  const int disconnects = odbc_.counts().disconnects;
  close();
  EXPECT_EQ(odbc_.counts().disconnects, disconnects + 3);
}

// Model 1: default cursors run on the primary connection; a kind-5 cursor opens a
// connection of its own, works there, and commits and disconnects it when released, also
// when the commit fails.
TEST_F(MssCursorKinds, ModelOneOwnConnectionsCloseWithTheCursor) {
  write_config("ISOLATION_LEVEL = READ_COMMITTED\n");
  open_ready();
  ASSERT_EQ(inst_->isolation_model, 1);
  for (int32_t kind : {1, 6}) {
    vyr::odbc::CliCursor cursor;
    ASSERT_EQ(vyr::sqlserver::db_open_cursor(&cursor, inst_, nullptr, kind), 0);
    EXPECT_EQ(cursor.connection()->kind, 0) << kind;
    EXPECT_EQ(cursor.connection()->connection, inst_->primary) << kind;
  }
  const vyr::odbc::ScriptedCounts before = odbc_.counts();
  {
    vyr::odbc::CliCursor cursor;
    odbc_.expect("INSERT INTO gisdb.editor1.parcels (id) VALUES (1)");
    ASSERT_EQ(cursor.prepareAndExecute(inst_, nullptr, u"INSERT INTO gisdb.editor1.parcels (id) VALUES (1)", 5), 0);
    EXPECT_NE(cursor.connection()->connection, inst_->primary);
    EXPECT_NE(odbc_.session().find("autocommit=0;isolation=" + std::to_string(SQL_TXN_READ_COMMITTED)),
              std::string::npos)
        << odbc_.session();
    EXPECT_EQ(inst_->connection_counter, 1);
  }
  vyr::odbc::ScriptedCounts after = odbc_.counts();
  EXPECT_EQ(after.driver_connects, before.driver_connects + 1);
  EXPECT_EQ(after.disconnects, before.disconnects + 1);
  // pending work committed when opened, the cursor's work when released
  EXPECT_EQ(after.commits, before.commits + 2);
  EXPECT_EQ(inst_->connection_counter, 0);
  EXPECT_EQ(inst_->open_default_cursors, 0);

  vyr::odbc::CliCursor failing;
  ASSERT_EQ(vyr::sqlserver::db_open_cursor(&failing, inst_, nullptr, 5), 0);
  odbc_.end_tran_fails_next(1, "40001", 1205, "deadlock victim");
  EXPECT_LT(failing.closeStatement(true), 0) << "a failed commit is reported";
  EXPECT_EQ(inst_->common.xerr.dbms_code, 1205);
  after = odbc_.counts();
  EXPECT_EQ(after.disconnects, before.disconnects + 2) << "and the connection is released all the same";
  EXPECT_EQ(failing.connection(), nullptr);
  EXPECT_EQ(inst_->open_default_cursors, 0);
}

// A pooled connection set up for one identity takes the proxy identity when it is next
// used, and drops it after the primary session is restored.
TEST_F(MssCursorKinds, PooledConnectionFollowsTheProxyIdentity) {
  open_ready();
  { vyr::odbc::CliCursor warm; ASSERT_EQ(vyr::sqlserver::db_open_cursor(&warm, inst_, nullptr, 5), 0); }
  odbc_.expect("EXECUTE AS USER = 'viewer'");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(inst_, u"viewer", nullptr, 0, nullptr, nullptr), 0);
  odbc_.expect("EXECUTE AS USER = 'viewer'");
  {
    vyr::odbc::CliCursor cursor;
    ASSERT_EQ(vyr::sqlserver::db_open_cursor(&cursor, inst_, nullptr, 5), 0);
    EXPECT_EQ(cursor.connection()->proxy_depth, 1);
    EXPECT_EQ(cursor.connection()->session_stamp, inst_->proxy_session_id);
    EXPECT_NE(odbc_.session().find("execute_as=1;"), std::string::npos) << odbc_.session();
  }
  {
    // the same identity: nothing is run again
    vyr::odbc::CliCursor cursor;
    ASSERT_EQ(vyr::sqlserver::db_open_cursor(&cursor, inst_, nullptr, 5), 0);
  }
  odbc_.expect("REVERT");
  odbc_.expect("SELECT USER_NAME()");
  odbc_.row({"editor1"});
  ASSERT_EQ(DB_connection_restore_primary_session(inst_), 0);
  odbc_.expect("REVERT");
  vyr::odbc::CliCursor cursor;
  ASSERT_EQ(vyr::sqlserver::db_open_cursor(&cursor, inst_, nullptr, 5), 0);
  EXPECT_EQ(cursor.connection()->proxy_depth, 0);
  EXPECT_NE(odbc_.session().find("execute_as=0;"), std::string::npos) << odbc_.session();
}

// A pooled connection lost under a proxy identity is replaced; the entry forgets what the
// old session had, so the next cursor on it takes the identity and the database again.
TEST_F(MssCursorKinds, ReconnectedPooledConnectionIsSetUpAgain) {
  open_ready();
  odbc_.expect("EXECUTE AS USER = 'viewer'");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(inst_, u"viewer", nullptr, 0, nullptr, nullptr), 0);
  const int connects = odbc_.counts().driver_connects;
  {
    vyr::odbc::CliCursor cursor;
    odbc_.expect("EXECUTE AS USER = 'viewer'");
    odbc_.expect("SELECT 1");
    odbc_.fail("08S01", 10054, "Communication link failure");
    EXPECT_EQ(cursor.prepareAndExecute(inst_, nullptr, u"SELECT 1", 5), QO_DB_CONNECTION_LOST);
    EXPECT_EQ(inst_->lost.failed, cursor.connection()->connection);
  }
  ASSERT_EQ(vyr::sqlserver::db_reconnect(inst_), 0);
  EXPECT_EQ(odbc_.counts().driver_connects, connects + 2);
  const vyr::odbc::CliConnection* entry = inst_->pool;
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->session_stamp, vyr::sqlserver::kNoSessionStamp);
  odbc_.expect("EXECUTE AS USER = 'viewer'");
  odbc_.expect("use [gisdb]");
  odbc_.expect("SELECT 2");
  odbc_.row({"2"});
  vyr::odbc::CliCursor cursor;
  ASSERT_EQ(cursor.prepareAndExecute(inst_, nullptr, u"SELECT 2", 5), 0);
  EXPECT_EQ(cursor.connection(), entry);
  EXPECT_NE(odbc_.session().find("database=gisdb;"), std::string::npos) << odbc_.session();
  EXPECT_NE(odbc_.session().find("execute_as=1;"), std::string::npos) << odbc_.session();
}

// The autonomous connection (kind 8) is opened once with autocommit on and stays open
// when its cursors are released; a database switch on a single-database instance is
// refused without a "use".
TEST_F(MssCursorKinds, AutonomousConnectionStaysAndSingleDatabaseRefusesSwitch) {
  open_ready();
  const int connects = odbc_.counts().driver_connects;
  for (int i = 0; i < 2; ++i) {
    vyr::odbc::CliCursor cursor;
    ASSERT_EQ(vyr::sqlserver::db_open_cursor(&cursor, inst_, nullptr, 8), 0);
    EXPECT_EQ(cursor.connection()->connection, inst_->autonomous);
  }
  EXPECT_EQ(odbc_.counts().driver_connects, connects + 1);
  EXPECT_NE(inst_->autonomous, nullptr);
  inst_->single_database = 1;
  vyr::odbc::CliCursor cursor;
  ASSERT_EQ(vyr::sqlserver::db_open_cursor(&cursor, inst_, nullptr, 0), 0);
  EXPECT_EQ(cursor.switchDatabase(inst_, SQL_NULL_HDBC, u"otherdb"), -350);
  EXPECT_EQ(cursor.switchDatabase(inst_, SQL_NULL_HDBC, u"GISDB"), 0);
}

// Closing the instance with a commit that fails: the failure is reported, and the
// primary, pooled and autonomous connections are all disconnected.
TEST_F(MssCursorKinds, CloseReportsAFailedCommitAndReleasesEveryConnection) {
  open_ready();
  for (int32_t kind : {5, 8}) {
    vyr::odbc::CliCursor cursor;
    ASSERT_EQ(vyr::sqlserver::db_open_cursor(&cursor, inst_, nullptr, kind), 0);
  }
  const int disconnects = odbc_.counts().disconnects;
  odbc_.end_tran_fails_next(1, "HY000", 50000, "the log is full");
  DB_INSTANCE* inst = inst_;
  inst_ = nullptr;
  EXPECT_EQ(DB_instance_close(inst), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.counts().disconnects, disconnects + 3);
}

// Statements on a connection the cursor does not own: run there, the connection left
// open; a failure is the instance's extended error.
TEST_F(MssCursorKinds, StatementsOnAGivenConnection) {
  open_ready();
  const int disconnects = odbc_.counts().disconnects;
  odbc_.expect("SELECT 3");
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3"});
  {
    vyr::odbc::CliCursor cursor;
    ASSERT_EQ(cursor.executeOnConnection(inst_, inst_->primary, u"SELECT 3"), 0);
    EXPECT_EQ(cursor.connection()->own_connection, 0);
    int32_t value = 0;
    ASSERT_EQ(cursor.getInt(1, nullptr, &value), 0);
    EXPECT_EQ(value, 3);
  }
  odbc_.expect("SET NOCOUNT OFF");
  ASSERT_EQ(vyr::sqlserver::db_execute_direct_on_connection(inst_, inst_->primary, u"SET NOCOUNT OFF"), 0);
  odbc_.expect("DELETE FROM gisdb.editor1.parcels WHERE id = 1");
  odbc_.fail("HY000", 50000, "the row is held");
  EXPECT_EQ(vyr::sqlserver::db_execute_direct_on_connection(inst_, inst_->primary,
                                                            u"DELETE FROM gisdb.editor1.parcels WHERE id = 1"),
            QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 50000);
  EXPECT_EQ(odbc_.counts().disconnects, disconnects);
}

}  // namespace

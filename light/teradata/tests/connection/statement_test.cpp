// The connection-level calls over the scripted driver: one statement, commits and
// rollbacks, autocommit and the driver's own checks.
#include <string>

#include "../td_scripted.h"

namespace {

using tdtest::N;
using tdtest::Scripted;

using TdStatement = Scripted;

TEST_F(TdStatement, OneStatementAndItsFailures) {
  open_ready();
  struct Case {
    const char* sql;
    const char* sqlstate;  // null: succeeds
    int native;
    bool no_data;
    int rc;
  };
  const Case cases[] = {
      {"CREATE TABLE t1 (a INTEGER)", nullptr, 0, false, 0},
      {"CREATE TABLE t1 (a INTEGER)", "42S01", 3803, false, QO_OBJECT_EXISTS},
      {"DROP TABLE nosuch", "42S02", 3807, false, QO_TABLE_NOEXIST},
      {"SELEC 1", "42000", 3706, false, QO_SQL_SYNTAX_ERROR},
      {"GRANT SELECT ON t1 TO gis", "42000", -3523, false, QO_NO_PERMISSIONS},
      {"GRANT SELECT ON t1 TO gis", "42000", 3523, false, QO_SQL_SYNTAX_ERROR},
      {"DELETE FROM t1 WHERE a = 0", "08S01", 0, false, QO_DB_CONNECTION_LOST},
      // a statement that touched no row is not an error; the caller decides
      {"DELETE FROM t1 WHERE a = 1", nullptr, 0, true, QO_NO_MORE_ROWS},
  };
  for (const Case& c : cases) {
    odbc_.expect(c.sql);
    if (c.sqlstate) odbc_.fail(c.sqlstate, c.native, "the script says no");
    if (c.no_data) odbc_.no_data();
    EXPECT_EQ(db_execute_ddlsql(inst_, tdtest::W(c.sql).c_str(), 0), c.rc) << c.sql;
    DB_XERR x;
    DB_instance_get_xerr(&x, inst_);
    if (c.sqlstate) {
      EXPECT_EQ(x.code, QO_DB_IO_ERROR) << c.sql;
      EXPECT_EQ(x.dbms_code, c.native) << c.sql;
      EXPECT_EQ(N(x.text), c.sqlstate) << c.sql;
      EXPECT_NE(N(x.message).find("the script says no"), std::string::npos) << c.sql;
    } else {
      EXPECT_EQ(x.code, 0) << c.sql << ": the extended error stays clear";
    }
  }
  // A driver that reports an ended session as a general error: the connection's own
  // state makes it a lost connection.
  odbc_.expect("SELECT 1");
  odbc_.fail("HY000", 0, "terminating connection due to administrator command");
  odbc_.connection_dead(true);
  EXPECT_EQ(db_execute_ddlsql(inst_, u"SELECT 1", 0), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(db_commit_ddlsql(inst_), 0) << "only failures are asked about";
  odbc_.connection_dead(false);
  // A failed prepare maps the same way.
  odbc_.expect("CREATE TABLE t2 (a BLOB(");
  odbc_.fail_prepare("42000", 3707, "syntax");
  EXPECT_EQ(db_execute_ddlsql(inst_, u"CREATE TABLE t2 (a BLOB(", 0), QO_SQL_SYNTAX_ERROR);
}

TEST_F(TdStatement, ConnectionLevelCalls) {
  open_ready();
  EXPECT_EQ(db_commit_ddlsql(inst_), 0);
  EXPECT_EQ(db_rollback_ddlsql(inst_), 0);
  EXPECT_EQ(db_set_autocommit(inst_, 0), 0);
  EXPECT_EQ(db_set_autocommit(inst_, 1), 0);
  auto before = odbc_.counts();
  EXPECT_EQ(db_set_autocommit(inst_, 2), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.counts().autocommit_on + odbc_.counts().autocommit_off,
            before.autocommit_on + before.autocommit_off) << "no driver call for a refused value";
  EXPECT_EQ(odbc_.counts().commits, 1);
  EXPECT_EQ(odbc_.counts().rollbacks, 1);
  odbc_.fail_end_tran("08S01", 0, "the session is gone");
  EXPECT_EQ(db_commit_ddlsql(inst_), QO_DB_CONNECTION_LOST);
  DB_XERR x;
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.code, QO_DB_IO_ERROR);
  EXPECT_EQ(N(x.text), "08S01");
  EXPECT_NE(log_text().find("odbc_error end"), std::string::npos);
  EXPECT_NE(log_text().find("SQLState   : 08S01"), std::string::npos);
}

// The scripted driver itself: a statement it does not expect and a marker left unbound
// are faults a test sees.
TEST_F(TdStatement, ScriptedDriverReportsUnexpectedStatementsAndUnboundMarkers) {
  open_ready();
  EXPECT_NE(db_execute_ddlsql(inst_, u"DROP TABLE t9", 0), 0);
  odbc_.expect("DELETE FROM t1 WHERE a = ?");
  EXPECT_EQ(db_execute_ddlsql(inst_, u"DELETE FROM t1 WHERE a = ?", 0), 0);
  odbc_.expect("SELECT 1");
  std::string faults = odbc_.faults();
  EXPECT_NE(faults.find("unexpected statement: DROP TABLE t9"), std::string::npos) << faults;
  EXPECT_NE(faults.find("marker 1 left unbound"), std::string::npos) << faults;
  EXPECT_NE(faults.find("expected statement never run: SELECT 1"), std::string::npos) << faults;
  odbc_.discard();  // the faults were the point here, asserted above
}

}  // namespace

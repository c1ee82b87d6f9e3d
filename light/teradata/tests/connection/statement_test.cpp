// The statement wrapper and the connection-level calls over the scripted driver: one
// statement, commits and rollbacks, autocommit, row fetch and the driver's own checks.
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

TEST_F(TdStatement, WrapperBindsFetchesAndEnds) {
  open_ready();
  odbc_.expect("SELECT a, b FROM t1 WHERE a > ?");
  odbc_.binds({"0"});
  odbc_.row({"1", "one"});
  odbc_.row({"2", nullptr});
  DB_CLI_STMT s;
  db_cli_init(inst_, &s);
  EXPECT_EQ(s.handle_type, SQL_HANDLE_DBC);
  EXPECT_EQ(s.char_param_indicator, SQL_NTS);
  ASSERT_EQ(db_cli_prepare_stmt(&s, u"SELECT a, b FROM t1 WHERE a > ?"), 0);
  EXPECT_EQ(s.handle_type, SQL_HANDLE_STMT);
  EXPECT_EQ(db_cli_is_prepared(&s), 1);
  int32_t low = 0, a = 0;
  VYRWCHAR b[16] = {};
  SQLLEN b_ind = 0;
  ASSERT_EQ(db_cli_bind_by_pos(&s, SQL_C_SLONG, SQL_INTEGER, 0, &low, 0, nullptr), 0);
  EXPECT_EQ(odbc_.last_bind(), "0/0/0") << "a number without its own indicator";
  ASSERT_EQ(db_cli_define_by_pos(&s, SQL_C_SLONG, &a, sizeof a, nullptr), 0);
  ASSERT_EQ(db_cli_define_by_pos(&s, SQL_C_WCHAR, b, 16, &b_ind), 0);
  EXPECT_EQ(s.param_count, 1);
  EXPECT_EQ(s.column_count, 2);
  ASSERT_EQ(db_cli_execute_stmt(&s, 1), 0);
  EXPECT_EQ(s.rows_fetched, 1u);
  ASSERT_EQ(db_cli_fetch(&s), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(N(b), "one");
  ASSERT_EQ(db_cli_fetch(&s), 0);
  EXPECT_EQ(b_ind, SQL_NULL_DATA);
  EXPECT_EQ(db_cli_fetch(&s), QO_NO_MORE_ROWS);
  EXPECT_EQ(s.sqlstate[0], 0) << "the end of the rows leaves no diagnostic";
  EXPECT_EQ(db_cli_close_cursor(&s), 0);
  EXPECT_EQ(s.param_count, 0);
  EXPECT_EQ(db_cli_is_prepared(&s), 1) << "closing the cursor keeps the statement";
  db_cli_free(&s);
  EXPECT_EQ(s.hstmt, nullptr);
  EXPECT_EQ(db_cli_is_prepared(&s), 0);

  // Wide parameters count characters; the driver gets bytes. A character parameter
  // without an indicator of its own goes as a terminated string.
  odbc_.expect("UPDATE t1 SET b = ? WHERE a = ?");
  odbc_.binds({"thirty-two characters of text..", "0"});
  odbc_.no_data();
  VYRWCHAR text[33] = u"thirty-two characters of text..";
  ASSERT_EQ(db_cli_prepare_stmt(&s, u"UPDATE t1 SET b = ? WHERE a = ?"), 0);
  ASSERT_EQ(db_cli_bind_by_pos(&s, SQL_C_WCHAR, SQL_WVARCHAR, 32, text, 32, nullptr), 0);
  EXPECT_EQ(odbc_.last_bind(), "64/64/-3");
  ASSERT_EQ(db_cli_bind_by_pos(&s, SQL_C_SLONG, SQL_INTEGER, 0, &low, 0, nullptr), 0);
  EXPECT_EQ(db_cli_execute_stmt(&s, 1), QO_NO_MORE_ROWS) << "an update that matched no row";
  EXPECT_EQ(s.sqlstate[0], 0);
  db_cli_free(&s);

  // A handle type that is neither: nothing is read, the log says so, the code is -51.
  s.handle_type = 7;
  db_cli_error(&s);
  EXPECT_EQ(db_cli_get_error_code(&s), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("db_cli_error: invalid SQL handle"), std::string::npos);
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

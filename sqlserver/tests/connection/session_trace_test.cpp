// The session and SQL trace: its tables made or emptied at open, statement texts written
// with their secrets masked, the commands of a trace period, and the session rows.
#include <cstdlib>
#include <string>

#include "../mss_scripted.h"
#include "connection/mss_exec.h"
#include "connection/mss_trace.h"
#include "instance/mss_session_trace.h"
#include "vyr/common/session_trace.h"

namespace {

using msstest::Scripted;
using vyr::sqlserver::db_sql_trace_kind;
using vyr::sqlserver::db_sql_trace_mask;

constexpr const char* kSessionDdl =
    "CREATE TABLE WENDAL_trace_session (session_id int, user_tag nvarchar(32), userid int, start_time datetime "
    "default getdate(), selects int, inserts int, updates int, deletes int, parses int, executes int, fetches int, "
    "rows_fetched int, commits int, describes int, desc_hits int, desc_misses int, desc_tables int, "
    "desc_columns int, num_def_cursors int, elapsed_time int)";
constexpr const char* kSqlDdl =
    "CREATE TABLE WENDAL_sql_trace (userid int, sql_id int, sql_type int, cursor_id int, sql_text nvarchar(4000))";
constexpr const char* kSqlInsert =
    "INSERT INTO gisdb.editor1.WENDAL_sql_trace (userid,sql_id,sql_type,cursor_id,sql_text)      VALUES (?,?,?,?,?)";
constexpr const char* kSessionInsert =
    "INSERT INTO gisdb.editor1.WENDAL_trace_session (session_id,user_tag,userid,start_time,selects,inserts,    "
    "updates,deletes,parses,executes,fetches,rows_fetched,commits,describes,    desc_hits,desc_misses,desc_tables,"
    "desc_columns,    num_def_cursors,elapsed_time) VALUES    (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

class MssSessionTrace : public Scripted {
 protected:
  void TearDown() override {
    unsetenv("VYRSERVERTRACE");
    Scripted::TearDown();
  }
  // An open at the level given, the tables found from an earlier run and emptied. It
  // starts early in a second: the trace's start and elapsed seconds count from the clock
  // the open measures, and a case stays within that second.
  void open_traced(const char* level) {
    setenv("VYRSERVERTRACE", level, 1);
    msstest::now_early_in_a_second();
    expect_session();
    expect_read_only_check();
    odbc_.expect(kSessionDdl);
    odbc_.fail("42S01", 2714, "There is already an object named 'WENDAL_trace_session' in the database.");
    odbc_.expect("TRUNCATE TABLE gisdb.editor1.WENDAL_trace_session ");
    odbc_.expect(kSqlDdl);
    odbc_.fail("42S01", 2714, "There is already an object named 'WENDAL_sql_trace' in the database.");
    odbc_.expect("TRUNCATE TABLE gisdb.editor1.WENDAL_sql_trace");
    odbc_.expect("SELECT GETDATE() ");
    odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({"2026-12-19 10:00:00.000"});
    ASSERT_EQ(open(), 0);
    ASSERT_NE(inst_->trace, nullptr) << log_text() << "\n" << odbc_.statements() << odbc_.faults();
  }
};

TEST(MssTraceText, KindsAndLevels) {
  EXPECT_EQ(db_sql_trace_kind(u"select 1"), 1);
  EXPECT_EQ(db_sql_trace_kind(u"UPDATE t SET a = 1"), 2);
  EXPECT_EQ(db_sql_trace_kind(u"Delete FROM t"), 3);
  EXPECT_EQ(db_sql_trace_kind(u"insert INTO t VALUES (1)"), 4);
  EXPECT_EQ(db_sql_trace_kind(u"{ call p }"), 5);
  EXPECT_EQ(db_sql_trace_kind(u"TRUNCATE TABLE t"), 6);
  struct {
    const char* value;
    int level;
  } levels[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"5", 2}, {"abc", 1}, {"-1", 1}};
  for (const auto& c : levels) EXPECT_EQ(db_session_trace_level(c.value), c.level) << (c.value ? c.value : "unset");
}

// No secret a statement carries reaches a trace line: the literal after PASSWORD (with or
// without =, N'' or not) and every literal of a password procedure's call.
TEST(MssTraceText, PasswordsAreMasked) {
  struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"ALTER LOGIN editor1 WITH PASSWORD = 'S3cr''et' OLD_PASSWORD = N'old1'",
       u"ALTER LOGIN editor1 WITH PASSWORD = '***' OLD_PASSWORD = N'***'"},
      {u"CREATE LOGIN x WITH password='pw1', DEFAULT_DATABASE = gisdb",
       u"CREATE LOGIN x WITH password='***', DEFAULT_DATABASE = gisdb"},
      {u"CREATE APPLICATION ROLE r WITH PASSWORD='pw2'", u"CREATE APPLICATION ROLE r WITH PASSWORD='***'"},
      {u"EXEC sp_password 'old2', 'new2', 'editor1'", u"EXEC sp_password '***', '***', '***'"},
      {u"EXEC sp_setapprole 'role', 'pw3'", u"EXEC sp_setapprole '***', '***'"},
      {u"SELECT name FROM t WHERE password_hint = 'kept'", u"SELECT name FROM t WHERE password_hint = 'kept'"},
      {u"SELECT 'PASSWORD', 'kept'", u"SELECT 'PASSWORD', 'kept'"},
  };
  for (const auto& c : cases) EXPECT_EQ(db_sql_trace_mask(c.in), std::u16string(c.out));
}

// Level 2: a statement run directly is written with its secret masked; neither it nor the
// login's password shows in any statement or bound value of the trace.
TEST_F(MssSessionTrace, StatementTextsCarryNoPassword) {
  open_traced("5");
  if (HasFatalFailure()) return;
  EXPECT_EQ(inst_->trace->state, 2);
  odbc_.expect("ALTER LOGIN editor1 WITH PASSWORD = 'N3wPass!' OLD_PASSWORD = 'secret'");
  odbc_.expect(kSqlInsert);
  odbc_.binds({"0", "1", "6", "0", "ALTER LOGIN editor1 WITH PASSWORD = '***' OLD_PASSWORD = '***'"});
  ASSERT_EQ(vyr::sqlserver::db_execute_direct(inst_, u"ALTER LOGIN editor1 WITH PASSWORD = 'N3wPass!' "
                                                     u"OLD_PASSWORD = 'secret'",
                                              false, 0),
            0);
  odbc_.expect(kSessionInsert);
  // session 1, no tag, user 0: the one statement parsed and run
  odbc_.binds({"1", "<null>", "0", "2026-12-19 10:00:00.0", "0", "0", "0", "0", "1", "1", "0", "0", "0", "0", "0", "0",
               "0", "0", "0", "0"});
  close();
  const std::string values = odbc_.params_log();
  EXPECT_NE(values.find("1=0;2=1;3=6;4=0;5=ALTER LOGIN editor1 WITH PASSWORD = '***' OLD_PASSWORD = '***';"),
            std::string::npos)
      << values;
  EXPECT_EQ(values.find("N3wPass"), std::string::npos) << values;
  EXPECT_EQ(values.find("secret"), std::string::npos) << values;
  EXPECT_EQ(log_text().find("N3wPass"), std::string::npos);
}

// Level 1: a period is started and ended by version names (the caller then runs
// "SELECT 1"), its row carries the tag, user ids count from 100, a long text is cut to
// 3,999 characters, and the row at close holds the session's totals with no tag.
TEST_F(MssSessionTrace, PeriodsByVersionNames) {
  open_traced("1");
  if (HasFatalFailure()) return;
  EXPECT_EQ(inst_->trace->state, 1);
  std::u16string name = u"VYRSESSIONTRACE ON nightly";
  ASSERT_EQ(vyr::sqlserver::db_session_trace_command(inst_, &name), 0);
  EXPECT_EQ(name, u"SELECT 1");
  EXPECT_EQ(inst_->trace->state, 2);
  EXPECT_EQ(inst_->trace->user_id, 100);
  const std::string long_text = "SELECT 1 AS a" + std::string(4100, ' ');
  odbc_.expect(long_text.c_str());
  odbc_.column("a", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  odbc_.expect(kSqlInsert);
  odbc_.binds({"100", "1", "1", "0", long_text.substr(0, 3999)});
  ASSERT_EQ(vyr::sqlserver::db_execute_on(inst_, nullptr, msstest::W(long_text), false), 0);
  // The server's clock was measured at the open: no query for it now.
  odbc_.expect(kSessionInsert);
  odbc_.binds({"1", "nightly", "100", "2026-12-19 10:00:00.0", "1", "0", "0", "0", "1", "1", "0", "0", "0", "0", "0",
               "0", "0", "0", "0", "0"});
  name = u"vyrsessiontrace off";
  ASSERT_EQ(vyr::sqlserver::db_session_trace_command(inst_, &name), 0);
  EXPECT_EQ(name, u"SELECT 1");
  EXPECT_EQ(inst_->trace->state, 1);
  name = u"VYRSESSIONTRACE ON";
  ASSERT_EQ(vyr::sqlserver::db_session_trace_command(inst_, &name), 0);
  EXPECT_EQ(inst_->trace->user_id, 101);
  EXPECT_EQ(inst_->trace->user_tag[0], 0);
  name = u"DEFAULT";
  ASSERT_EQ(vyr::sqlserver::db_session_trace_command(inst_, &name), 0);
  EXPECT_EQ(name, u"DEFAULT");
  const std::vector<std::string> rows = msstest::bound_values(odbc_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "1=100;2=1;3=1;4=0;5=" + long_text.substr(0, 3999) + ";");
  // Session 1, tag nightly, user 100, started 10:00:00: one select prepared and run.
  EXPECT_EQ(rows[1].substr(0, rows[1].find(";5=")), "1=1;2=nightly;3=100;4=2026-12-19 10:00:00.0");
  EXPECT_NE(rows[1].find(";5=1;6=0;7=0;8=0;9=1;10=1;"), std::string::npos) << rows[1];
}

// A trace table that cannot be made is logged and leaves the trace off; the open succeeds.
TEST_F(MssSessionTrace, TableFailureLeavesTraceOff) {
  setenv("VYRSERVERTRACE", "2", 1);
  expect_session();
  expect_read_only_check();
  odbc_.expect(kSessionDdl);
  odbc_.fail("42000", 262, "CREATE TABLE permission denied in database 'gisdb'.");
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(inst_->trace, nullptr);
  EXPECT_NE(log_text().find("db_session_trace_init:Error creating table gisdb.editor1.WENDAL_trace_session ("),
            std::string::npos)
      << log_text();
}

}  // namespace

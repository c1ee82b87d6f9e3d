// The session trace an open starts when VYRSERVERTRACE asks for it: the level read from
// the variable, the user's two trace tables made, emptied of this connection's rows or,
// in an older layout, made again; a table that can be neither leaves the trace off and
// the open good.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "instance/ifx_session_trace.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kSessionTable =
    "CREATE TABLE VYRSCRIPT:editor1_vyr_trace_session (vyr_id INTEGER, session_id INTEGER, user_tag VARCHAR(32), "
    "user_id INTEGER, start_time DATETIME YEAR TO SECOND DEFAULT CURRENT, selects INTEGER, inserts INTEGER, updates "
    "INTEGER, deletes INTEGER, parse INTEGER, execute INTEGER, fetch INTEGER, rows_fetched INTEGER, commits "
    "INTEGER, describes INTEGER, desc_hits INTEGER, desc_misses INTEGER, desc_tables INTEGER, desc_columns INTEGER, "
    "desc_bytes INTEGER, spatial_selects INTEGER, sp_hits INTEGER, sp_misses INTEGER, sp_layers INTEGER, sp_cursors "
    "INTEGER, sp_bytes INTEGER, cursors_allocated INTEGER, cursors_free INTEGER, held_cursors INTEGER, elapsed_time "
    "INTEGER)";
constexpr const char* kSqlTable =
    "CREATE TABLE VYRSCRIPT:editor1_vyr_sql_trace (vyr_id INTEGER, user_id INTEGER, sql_id INTEGER, sql_type "
    "INTEGER, text CLOB)";

class InformixSessionTrace : public ifxtest::Scripted {
 protected:
  void TearDown() override {
    unsetenv("VYRSERVERTRACE");
    Scripted::TearDown();
  }
  // The driver's type names are kept for the whole process: asked by the first case
  // that needs one.
  void expect_clob_type() {
    odbc_.standing("SQLGetTypeInfo(-103)");
    odbc_.column("TYPE_NAME", SQL_WVARCHAR, 128, 0, false);
    odbc_.row({"CLOB"});
  }
  void expect_clock() {
    odbc_.expect("SELECT CURRENT FROM sysmaster:informix.sysdual");
    odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({"2027-01-02 08:00:00.000"});
  }
};

TEST_F(InformixSessionTrace, ANewUsersTablesAreMadeAndTheLevelIsCapped) {
  ifxtest::script_open(odbc_, odbc_.last_connection() + 1, "editor1");
  setenv("VYRSERVERTRACE", "7", 1);
  odbc_.expect(kSessionTable);
  expect_clob_type();
  odbc_.expect(kSqlTable);
  expect_clock();
  ASSERT_EQ(open(u"VYRSCRIPT"), 0);
  ASSERT_NE(inst_->session_trace, nullptr);
  EXPECT_EQ(inst_->session_trace->level, 2);
  EXPECT_TRUE(inst_->session_trace->active);
  EXPECT_NE(inst_->session_trace->start_time, 0);
  EXPECT_EQ(inst_->session_trace->sql_table, u"VYRSCRIPT:editor1_vyr_sql_trace");
}

TEST_F(InformixSessionTrace, AnEarlierRunsTablesAreEmptiedOrInAnOlderLayoutMadeAgain) {
  // The session table of an older layout (no vyr_id) is dropped and made again; the SQL
  // table of this layout loses this connection's rows.
  ifxtest::script_open(odbc_, odbc_.last_connection() + 1, "editor1");
  setenv("VYRSERVERTRACE", "1", 1);
  odbc_.expect(kSessionTable);
  odbc_.fail("42S01", -310, "Table (editor1_vyr_trace_session) already exists in database.");
  odbc_.expect("DELETE FROM VYRSCRIPT:editor1_vyr_trace_session WHERE vyr_id = 0");
  odbc_.fail("42S22", -217, "Column (vyr_id) not found in any table in the query (or SLV is undefined).");
  odbc_.expect("DROP TABLE VYRSCRIPT:editor1_vyr_trace_session");
  odbc_.expect(kSessionTable);
  expect_clob_type();
  odbc_.expect(kSqlTable);
  odbc_.fail("42S01", -310, "Table (editor1_vyr_sql_trace) already exists in database.");
  odbc_.expect("DELETE FROM VYRSCRIPT:editor1_vyr_sql_trace WHERE vyr_id = 0");
  odbc_.no_data();
  expect_clock();
  ASSERT_EQ(open(u"VYRSCRIPT"), 0);
  ASSERT_NE(inst_->session_trace, nullptr);
  EXPECT_EQ(inst_->session_trace->level, 1);
}

TEST_F(InformixSessionTrace, ATableThatCanBeNeitherMadeNorEmptiedLeavesTheTraceOff) {
  ifxtest::script_open(odbc_, odbc_.last_connection() + 1, "editor1");
  setenv("VYRSERVERTRACE", "2", 1);
  odbc_.expect(kSessionTable);
  odbc_.fail("42000", -273, "No permission to create the table.");
  ASSERT_EQ(open(u"VYRSCRIPT"), 0);
  EXPECT_EQ(inst_->session_trace, nullptr);
  EXPECT_NE(log_text().find("db_session_trace_init:Error creating table VYRSCRIPT:editor1_vyr_trace_session (-273)"),
            std::string::npos)
      << log_text();
  EXPECT_NE(log_text().find("Wendal Session Trace Aborted"), std::string::npos);
}

}  // namespace

// The session trace: its tables made or emptied, intervals opened and closed by the
// pseudo statements, and each row's binds; a failed row is -51.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_session_trace.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

const char* kSessionDdl =
    "CREATE TABLE WENDAL_TRACE_SESSION (session_id int, user_tag NVARCHAR2(32), user_id int, start_time date default "
    "sysdate,selects int, inserts int, updates int, deletes int,parse int, execute int, fetch int,rows_fetched int, "
    "commits int,describes int, desc_hits int, desc_misses int,desc_tables int, desc_columns int,desc_bytes int,"
    "spatial_selects int, sp_hits int, sp_misses int,sp_layers int, sp_cursors int, sp_bytes int,cursors_allocated "
    "int, cursors_free int,held_cursors int, elapsed_time int)";
const char* kSqlDdl = "CREATE TABLE WENDAL_SQL_TRACE (user_id int,sql_id int,sql_type int,text NVARCHAR2(4000))";
const char* kSessionTruncate = "TRUNCATE TABLE WENDAL_TRACE_SESSION REUSE STORAGE";
const char* kSqlTruncate = "TRUNCATE TABLE WENDAL_SQL_TRACE REUSE STORAGE";
const char* kSessionInsert =
    "INSERT INTO WENDAL_TRACE_SESSION (session_id,user_tag,user_id,start_time,selects,inserts,updates,deletes,parse,"
    "execute,fetch,rows_fetched,commits,describes,desc_hits,desc_misses,desc_tables,desc_columns,desc_bytes,"
    "spatial_selects,sp_hits,sp_misses,sp_layers,sp_cursors,sp_bytes,cursors_allocated,cursors_free,held_cursors,"
    "elapsed_time) VALUES (:1,:2,:3,:4,:5,:6,:7,:8,:9,:10,:11,:12,:13,:14,:15,:16,:17,:18,:19,:20,:21,:22,:23,:24,"
    ":25,:26,:27,:28,:29)";
const char* kSqlInsert = "INSERT INTO WENDAL_SQL_TRACE (user_id,sql_id,sql_type,text) VALUES (:1,:2,:3,:4)";

class OraSessionTraceTest : public OraInstanceTest {
 protected:
  void TearDown() override {
    db_session_trace_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The DBMS clock, read afresh by the next clock read.
  void expect_clock(const char* at) {
    inst.clock_offset = 0x7FFFFFFF;
    script.expect("SELECT SYSDATE FROM DUAL ");
    script.row({at});
  }
  void start(int32_t level) {
    script.expect(kSessionDdl);
    script.expect(kSqlDdl);
    expect_clock("2026-03-01 10:00:00");
    ASSERT_EQ(db_session_trace_init(&inst, level), 0);
    ASSERT_NE(inst.session_trace, nullptr);
    ASSERT_EQ(script.faults(), "");
    script.reset();
  }
  // The binds of a session row: its id, tag, interval, the counters :5-:28 and elapsed.
  static std::string row_binds(int id, const char* tag, int interval, const std::string& counters, int elapsed) {
    std::string s = ":1 3/4=" + std::to_string(id) + "; :2 " + tag + "; :3 3/4=" + std::to_string(interval) +
                    "; :4 12/7=2026-03-01 10:00:00";
    s += counters;
    return s + "; :29 3/4=" + std::to_string(elapsed);
  }
  static std::string counters(const int (&v)[24]) {
    std::string s;
    for (int i = 0; i < 24; ++i) s += "; :" + std::to_string(5 + i) + " 3/4=" + std::to_string(v[i]);
    return s;
  }
  // A text as the client binds it: UTF-16, two bytes a character.
  static std::string text_bind(const std::string& v) { return "1/" + std::to_string(2 * v.size()) + "=" + v; }
  int32_t command(const char* text, std::string* after) {
    std::u16string sql = vyr::core::widen(text);
    const int32_t rc = db_session_trace_command(&inst, &sql);
    *after = vyr::core::narrow(sql);
    return rc;
  }
};

// Made, or emptied when they exist; a table that cannot be made or emptied leaves
// tracing off with the open going on (0) and the reason in the log.
TEST_F(OraSessionTraceTest, TablesAreMadeOrEmptiedElseTracingStaysOff) {
  struct Case {
    const char* name;
    int session_ddl, session_truncate, sql_ddl, sql_truncate;  // 0 succeeds, -1 not sent, else ORA-
    bool traced;
    const char* log;
  } cases[] = {
      {"both new", 0, -1, 0, -1, true, ""},
      {"both there", 955, 0, 955, 0, true, ""},
      {"session table not allowed", 1031, -1, -1, -1, false,
       "db_session_trace_init:Error creating table WENDAL_TRACE_SESSION (1031)Error: << ORA-01031: insufficient "
       "privileges >> Wendal Session Trace Aborted"},
      {"session table held", 955, 54, -1, -1, false,
       "db_session_trace_init:Error truncating table WENDAL_TRACE_SESSION (54)Error: << ORA-00054: resource busy "
       ">> Wendal Session Trace Aborted"},
      {"sql table held", 0, -1, 955, 54, false,
       "db_session_trace_init:Error truncating table WENDAL_SQL_TRACE (54)Error: << ORA-00054: resource busy "
       ">> Wendal Session Trace Aborted"},
  };
  auto step = [&](const char* sql, int outcome) {
    if (outcome < 0) return;
    script.expect(sql);
    if (outcome == 1031) script.fail(1031, "insufficient privileges");
    if (outcome == 955) script.fail(955, "name is already used by an existing object");
    if (outcome == 54) script.fail(54, "resource busy");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(log_path.c_str());
    MUB_errlog_close(inst.common.log);
    ASSERT_EQ(MUB_errlog_open_path(log_path.c_str(), "a+", &inst.common.log), 0);
    step(kSessionDdl, c.session_ddl);
    step(kSessionTruncate, c.session_truncate);
    step(kSqlDdl, c.sql_ddl);
    step(kSqlTruncate, c.sql_truncate);
    if (c.traced) expect_clock("2026-03-01 10:00:00");
    EXPECT_EQ(db_session_trace_init(&inst, 2), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
    ASSERT_EQ(inst.session_trace != nullptr, c.traced);
    if (c.traced) {
      EXPECT_EQ(inst.session_trace->state, 2);
      EXPECT_EQ(inst.session_trace->row_number, 1);
    }
    MUB_errlog_close(inst.common.log);
    inst.common.log = nullptr;
    // The log's lines carry a time stamp; a line break in a message is a blank there.
    const std::string log = log_text();
    if (c.log[0]) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("Session Trace Aborted"), std::string::npos) << log;
    }
    ASSERT_EQ(MUB_errlog_open_path(log_path.c_str(), "a+", &inst.common.log), 0);
    db_session_trace_free(&inst);
  }
  // A failed clock read is returned.
  script.expect(kSessionDdl);
  script.expect(kSqlDdl);
  inst.clock_offset = 0x7FFFFFFF;
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.fail(3113, "ORA-03113: end-of-file on communication channel");
  EXPECT_EQ(db_session_trace_init(&inst, 1), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(inst.session_trace, nullptr);
}

// Without a trace record the pseudo statements are ordinary SQL; with one, ON and OFF
// (anywhere in the text, any case) become a harmless query.
TEST_F(OraSessionTraceTest, PseudoStatementsOnlyWhileTracing) {
  std::string after;
  EXPECT_EQ(command("VYRSESSIONTRACE ON nightly", &after), 0);
  EXPECT_EQ(after, "VYRSESSIONTRACE ON nightly");
  start(1);
  EXPECT_EQ(command("SELECT name FROM roads", &after), 0);
  EXPECT_EQ(after, "SELECT name FROM roads");
  EXPECT_EQ(command("vyrsessiontrace on nightly", &after), 0);
  EXPECT_EQ(after, "SELECT 1 FROM DUAL");
  EXPECT_EQ(inst.session_trace->state, 2);
  EXPECT_EQ(vyr::core::narrow(inst.session_trace->tag), "nightly");
  EXPECT_EQ(inst.session_trace->interval_id, 100);
  EXPECT_EQ(inst.session_trace->statement_number, 1);
  // A second ON before any row keeps the first interval's id; the tag is replaced.
  EXPECT_EQ(command("VYRSESSIONTRACE ON", &after), 0);
  EXPECT_EQ(inst.session_trace->interval_id, 100);
  EXPECT_EQ(inst.session_trace->tag, u"");
  EXPECT_EQ(script.faults(), "");
}

// ON, OFF, ON, OFF: rows 1 and 2 of intervals 100 and 101, each with its own counters;
// an empty tag and a trace that only counts write a NULL tag and the totals.
TEST_F(OraSessionTraceTest, IntervalsWriteOneRowEach) {
  start(1);
  std::string after;
  inst.session_trace->interval.selects = 4;  // counted before any interval
  ASSERT_EQ(command("VYRSESSIONTRACE ON nightly", &after), 0);
  inst.session_trace->interval.selects = 2;
  inst.session_trace->interval.inserts = 1;
  inst.session_trace->interval.commits = 3;

  // The INSERT is prepared once and stays prepared: its three rows bind again.
  expect_clock("2026-03-01 10:00:30");
  script.expect(kSessionInsert);
  const int first[24] = {2, 1, 0, 0, 0, 0, 0, 0, 3};
  script.binds({row_binds(1, "1/14=nightly", 100, counters(first), 30)});
  script.binds({row_binds(2, "1/1=<null>", 101, counters({0, 0, 0, 5}), 60)});
  // The close, in state 1: the totals and no tag.
  const int totals[24] = {6, 1, 0, 5, 0, 0, 0, 0, 3};
  script.binds({row_binds(3, "1/8=<null>", 101, counters(totals), 120)});
  expect_clock("2026-03-01 10:01:00");
  expect_clock("2026-03-01 10:02:00");

  ASSERT_EQ(command("VYRSESSIONTRACE OFF", &after), 0);
  EXPECT_EQ(after, "SELECT 1 FROM DUAL");
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(inst.session_trace->state, 1);
  EXPECT_EQ(inst.session_trace->row_number, 2);
  EXPECT_EQ(inst.session_trace->total.selects, 6);

  ASSERT_EQ(command("VYRSESSIONTRACE ON", &after), 0);
  EXPECT_EQ(inst.session_trace->interval_id, 101);
  inst.session_trace->interval.deletes = 5;
  inst.clock_offset = 0x7FFFFFFF;  // each row reads its scripted clock
  ASSERT_EQ(command("VYRSESSIONTRACE OFF", &after), 0);
  EXPECT_EQ(script.counts().commits, 2);

  inst.session_trace->tag = u"kept";
  inst.clock_offset = 0x7FFFFFFF;
  db_session_trace_end(&inst);
  EXPECT_EQ(inst.session_trace, nullptr);
  EXPECT_EQ(script.counts().commits, 3);
  EXPECT_EQ(script.faults(), "");
}

// A failed session row: -51 with the DBMS error, the INSERT prepared again next time,
// nothing counted as written; OFF keeps the interval open.
TEST_F(OraSessionTraceTest, AFailedSessionRowIsAnIoError) {
  start(2);
  std::string after;
  ASSERT_EQ(command("VYRSESSIONTRACE ON", &after), 0);
  expect_clock("2026-03-01 10:00:05");
  script.expect(kSessionInsert);
  script.binds({row_binds(1, "1/1=<null>", 100, counters({}), 5)});
  script.fail(1653, "ORA-01653: unable to extend table");
  EXPECT_EQ(command("VYRSESSIONTRACE OFF", &after), QO_DB_IO_ERROR);
  EXPECT_EQ(after, "VYRSESSIONTRACE OFF") << "the statement stays as it was";
  EXPECT_EQ(inst.common.xerr.dbms_code, 1653);
  EXPECT_EQ(inst.session_trace->state, 2);
  EXPECT_EQ(inst.session_trace->row_number, 1);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  expect_clock("2026-03-01 10:00:05");
  script.expect(kSessionInsert);
  script.binds({row_binds(1, "1/1=<null>", 100, counters({}), 5)});
  EXPECT_EQ(db_session_trace_write(&inst), 0);
  EXPECT_EQ(inst.session_trace->row_number, 2);
  EXPECT_EQ(script.faults(), "");
}

// SQL rows while an interval is open: the captured text with its password redacted,
// numbered from 1 in the interval, left for the next commit; a failure is -51.
TEST_F(OraSessionTraceTest, SqlRowsWhileAnIntervalIsOpen) {
  start(1);
  db_session_trace_capture(&inst, u"SELECT 1 FROM DUAL", 1);
  EXPECT_EQ(db_session_trace_sql(&inst), 0) << "state 1 writes no SQL row";
  EXPECT_EQ(inst.session_trace->sql_text, "");

  std::string after;
  ASSERT_EQ(command("VYRSESSIONTRACE ON", &after), 0);
  // One prepare for three rows; the third fails, and the next row prepares again.
  script.expect(kSqlInsert);
  script.binds({":1 3/4=100; :2 3/4=1; :3 3/4=7; :4 " + text_bind("ALTER USER gis IDENTIFIED BY *** ACCOUNT UNLOCK")});
  script.binds({":1 3/4=100; :2 3/4=2; :3 3/4=1; :4 " + text_bind(std::string(4000, 'x'))});
  script.binds({":1 3/4=100; :2 3/4=3; :3 3/4=3; :4 " + text_bind("DELETE FROM roads")});
  script.fail_execution(3, 1653, "unable to extend table");
  script.expect(kSqlInsert);
  script.binds({":1 3/4=100; :2 3/4=3; :3 3/4=3; :4 " + text_bind("DELETE FROM roads")});

  db_session_trace_capture(&inst, u"ALTER USER gis IDENTIFIED BY s3cret ACCOUNT UNLOCK", 7);
  ASSERT_EQ(db_session_trace_sql(&inst), 0);
  EXPECT_EQ(inst.session_trace->statement_number, 2);
  EXPECT_EQ(inst.session_trace->sql_text, "");
  EXPECT_EQ(inst.session_trace->state, 2);
  db_session_trace_capture(&inst, std::u16string(5000, u'x'), 1);
  ASSERT_EQ(db_session_trace_sql(&inst), 0);

  db_session_trace_capture(&inst, u"DELETE FROM roads", 3);
  EXPECT_EQ(db_session_trace_sql(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1653);
  EXPECT_EQ(inst.session_trace->statement_number, 3);
  EXPECT_EQ(inst.session_trace->state, 2);
  EXPECT_EQ(db_session_trace_sql(&inst), 0) << "the kept text is written by the next try";
  EXPECT_EQ(inst.session_trace->statement_number, 4);
  EXPECT_EQ(script.counts().commits, 0) << "left for the connection's next commit";
  EXPECT_EQ(script.faults(), "");
}

// At close the cursor caches' figures reach the record for its last row; without a
// trace nothing is touched.
TEST_F(OraSessionTraceTest, TheCloseTakesTheCachesFigures) {
  OraCursorCaches caches;
  OraCursorCaches* c = &caches;
  inst.caches = c;
  c->cursor_limit = 50;
  c->open_cached = 7;
  c->spatial.used = 2;
  c->spatial.nodes = 3;
  c->difference.nodes = 1;
  c->generic.nodes = 2;
  c->points.nodes = 1;
  db_instance_close_stats(&inst);
  start(1);
  OraSessionTrace* t = inst.session_trace;
  db_instance_close_stats(&inst);
  EXPECT_EQ(t->sp_layers, 2);
  EXPECT_EQ(t->sp_cursors, 3);
  EXPECT_EQ(t->cursors_allocated, 7);
  EXPECT_EQ(t->cursors_free, 43);
  // Over the budget there is no room left, never a negative one.
  c->open_cached = 60;
  db_instance_close_stats(&inst);
  EXPECT_EQ(t->cursors_free, 0);
  EXPECT_EQ(script.faults(), "");
  inst.caches = nullptr;
}

}  // namespace
}  // namespace vyr::ora

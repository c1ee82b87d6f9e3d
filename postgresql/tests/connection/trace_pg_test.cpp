// Session and SQL trace against the test bed: the trace tables in the user's schema,
// statements counted once per text, and the stream's switch-on and switch-off commands.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "statement/pg_cursor.h"
#include "instance/pg_instance_open.h"
#include "statement/pg_trace.h"
#include "systab_db.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

class Trace : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VYRSERVERTRACEAPPEND");
    db_ = std::make_unique<ScratchDb>();
    s_ = std::make_unique<Session>(db_->name());
    ASSERT_TRUE(s_->ok());
  }
  void TearDown() override {
    if (s_) db_session_trace_free(s_->get());
    s_.reset();
    db_.reset();
    unsetenv("VYRSERVERTRACEAPPEND");
  }
  DB_INSTANCE* inst() { return s_->get(); }
  std::string q(const std::string& sql) { return admin_exec(sql, db_->name()); }
  int run(const std::u16string& sql) {
    DBCursor cur;
    return cur.prepareAndExecute(inst(), nullptr, sql.c_str(), 0);
  }

  std::unique_ptr<ScratchDb> db_;
  std::unique_ptr<Session> s_;
};

TEST(TraceLevel, FromTheEnvironmentValue) {
  struct Case {
    const char* value;
    int level;
  } cases[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"7", 2}, {"abc", 1}, {"-3", 1}};
  for (const Case& c : cases) EXPECT_EQ(db_session_trace_level(c.value), c.level) << (c.value ? c.value : "unset");
}

TEST_F(Trace, RepeatedStatementIsCountedOnceAndLongTextsAreCut) {
  ASSERT_EQ(db_session_trace_init(inst(), 2), 0);
  ASSERT_NE(inst()->session_trace, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(run(u"  SELECT 42 AS answer  "), 0);
  ASSERT_EQ(run(u"SELECT '" + std::u16string(4990, u'x') + u"' AS long_one"), 0);
  EXPECT_EQ(q("SELECT count(*) || ' ' || min(count) || ' ' || min(sql_type) || ' ' || min(num_rows) || ' ' || "
              "(min(exec_time) >= 0)::text FROM wendal_sql_trace WHERE sql_text = 'SELECT 42 AS answer'"),
            "1 3 SELECT 1 true");
  EXPECT_EQ(q("SELECT length(sql_text) FROM wendal_sql_trace WHERE sql_text LIKE 'SELECT ''xxx%'"), "3999");
  EXPECT_EQ(inst()->session_trace->current.selects, 4);
  EXPECT_EQ(inst()->trace_level, 2) << "the level comes back after the trace's own statements";
}

TEST_F(Trace, OpeningATracedSessionEmptiesTheTablesUnlessAppending) {
  ASSERT_EQ(db_session_trace_init(inst(), 2), 0);
  ASSERT_EQ(run(u"SELECT 1 AS one"), 0);
  db_session_trace_free(inst());
  setenv("VYRSERVERTRACEAPPEND", "1", 1);
  ASSERT_EQ(db_session_trace_init(inst(), 1), 0);
  EXPECT_EQ(q("SELECT count(*) FROM wendal_sql_trace"), "1");
  db_session_trace_free(inst());
  unsetenv("VYRSERVERTRACEAPPEND");
  ASSERT_EQ(db_session_trace_init(inst(), 1), 0);
  EXPECT_EQ(q("SELECT count(*) FROM wendal_sql_trace"), "0");
  // Level 1 counts but writes nothing.
  ASSERT_EQ(run(u"SELECT 2 AS two"), 0);
  EXPECT_EQ(q("SELECT count(*) FROM wendal_sql_trace"), "0");
}

TEST_F(Trace, StreamCommandsAreWholeStatementsOnly) {
  struct Case {
    const char16_t* sql;
    int rc;
    const char16_t* after;
  } cases[] = {
      {u"SELECT 'VYRSESSIONTRACE ON' AS t", 0, u"SELECT 'VYRSESSIONTRACE ON' AS t"},
      {u"UPDATE t SET note = 'vyrsessiontrace off'", 0, u"UPDATE t SET note = 'vyrsessiontrace off'"},
      {u"VYRSESSIONTRACE OFFLINE", 0, u"VYRSESSIONTRACE OFFLINE"},
      {u"VYRSESSIONTRACE ONE", 0, u"VYRSESSIONTRACE ONE"},
      {u"vyrsessiontrace off", -83, u"vyrsessiontrace off"},
      {u"  VYRSESSIONTRACE OFF \n", -83, u"  VYRSESSIONTRACE OFF \n"},
  };
  for (const Case& c : cases) {
    std::u16string sql = c.sql;
    EXPECT_EQ(db_stream_session_trace_command(inst(), sql), c.rc);
    EXPECT_TRUE(sql == c.after);
  }
  EXPECT_EQ(inst()->session_trace, nullptr) << "nothing switched on";

  // Switching on without a trace started at the open makes the tables first.
  std::u16string sql = u" VyrSessionTrace ON nightly ";
  ASSERT_EQ(db_stream_session_trace_command(inst(), sql), 0);
  EXPECT_TRUE(sql == u"SELECT 1");
  ASSERT_NE(inst()->session_trace, nullptr);
  EXPECT_TRUE(std::u16string(inst()->session_trace->user_tag) == u"nightly");
  EXPECT_EQ(inst()->session_trace->level, 2);
  EXPECT_EQ(inst()->session_trace->session, 100);
  sql = u"VYRSESSIONTRACE ON";
  ASSERT_EQ(db_stream_session_trace_command(inst(), sql), 0);
  EXPECT_EQ(inst()->session_trace->session, 101);
  EXPECT_EQ(inst()->session_trace->next_statement, 1);
}

TEST_F(Trace, SessionRowsCloseEachPeriodWithItsCounters) {
  // Counting from the open (level 1): statements are counted, none is written.
  ASSERT_EQ(db_session_trace_init(inst(), 1), 0);
  ASSERT_EQ(run(u"SELECT 1 AS a"), 0);
  ASSERT_EQ(run(u"SELECT 2 AS b"), 0);
  ASSERT_EQ(run(u"CREATE TABLE traced (n integer)"), 0);
  ASSERT_EQ(run(u"INSERT INTO traced VALUES (1), (2)"), 0);
  EXPECT_EQ(q("SELECT count(*) FROM wendal_sql_trace"), "0");
  EXPECT_EQ(inst()->session_trace->current.selects, 2);

  // A switch-on ends the counting period with its row and opens interval 100.
  std::u16string sql = u"VYRSESSIONTRACE ON nightly";
  ASSERT_EQ(db_stream_session_trace_command(inst(), sql), 0);
  ASSERT_EQ(run(u"UPDATE traced SET n = n + 1"), 0);
  ASSERT_EQ(run(u"SELECT 3 AS c"), 0);
  ASSERT_EQ(run(u"DELETE FROM traced WHERE n = 2"), 0);

  // The session's end writes the interval's row.
  db_session_trace_end(inst());
  EXPECT_EQ(inst()->session_trace, nullptr);
  EXPECT_EQ(q("SELECT string_agg(concat_ws(':', session_id, coalesce(user_tag, '-'), selects, inserts, updates, "
              "deletes, executes, desc_hits, (elapsed_time >= 0)::text, (userid = " +
              std::to_string(inst()->vyr_id) + ")::text, (start_time IS NOT NULL)::text), ' ' ORDER BY session_id) "
              "FROM wendal_trace_session"),
            "0:-:2:1:0:0:4:0:true:true:true 100:nightly:1:0:1:1:3:0:true:true:true");
}

}  // namespace

// A client's SQL text on a stream against the test bed: statements that change rows,
// failures kept in the stream's extended error without losing the transaction, texts
// the server will not prepare, and the trace's pseudo statements.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "connection/pg_db_stream.h"
#include "stream/pg_stream.h"
#include "stream/pg_stream_sql.h"
#include "statement/pg_trace.h"
#include "statement/pg_trans.h"
#include "systab_db.h"
#include "vyr/errors.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

class StreamSql : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<ScratchDb>();
    ASSERT_EQ(q("CREATE TABLE vyr.counters (id integer PRIMARY KEY, n integer NOT NULL)"), "");
    ASSERT_EQ(q("INSERT INTO vyr.counters VALUES (1, 0), (2, 0), (3, 0)"), "");
    s_ = std::make_unique<Session>(db_->name());
    ASSERT_TRUE(s_->ok());
    DB_STREAM_CALLER caller{u"vyr", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, s_->get(), &caller, nullptr), 0);
  }
  void TearDown() override {
    if (stream_) {
      DB_stream_free(stream_);
      stream_->~DB_STREAM();
      std::free(stream_);
    }
    if (s_) db_session_trace_free(s_->get());
    s_.reset();
    db_.reset();
  }
  DB_INSTANCE* inst() { return s_->get(); }
  // Read from a connection of its own: only committed work shows.
  std::string q(const std::string& sql) { return admin_exec(sql, db_->name()); }
  int run(const std::u16string& sql) {
    int rc = DB_stream_prepare_sql(stream_, sql.c_str(), 0);
    return rc ? rc : DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr);
  }
  std::u16string xerr_message() { return stream_->common.xerr.message; }

  std::unique_ptr<ScratchDb> db_;
  std::unique_ptr<Session> s_;
  DB_STREAM* stream_ = nullptr;
};

TEST_F(StreamSql, UpdateReportsItsRowsAndRunsAgainOnEveryExecute) {
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"UPDATE vyr.counters SET n = n + 1 WHERE id > 1", 0), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(db_stream_rows_affected(stream_), 2);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0) << "executed once more, not skipped";
  EXPECT_EQ(db_stream_rows_affected(stream_), 2);
  EXPECT_EQ(q("SELECT sum(n) FROM vyr.counters"), "0") << "nothing committed before the stream closes";
  ASSERT_EQ(DB_stream_close(stream_, 0, 0), 0);
  EXPECT_EQ(q("SELECT string_agg(n::text, ',' ORDER BY id) FROM vyr.counters"), "0,2,2");
}

TEST_F(StreamSql, FailuresLandInTheStreamErrorAndKeepTheUserTransaction) {
  ASSERT_EQ(DB_trans_user_start(inst()), 0);
  ASSERT_EQ(run(u"UPDATE vyr.counters SET n = 7 WHERE id = 1"), 0);
  struct Case {
    const char16_t* sql;
    int rc;
    const char16_t* message_part;
  } cases[] = {
      {u"UPDATE vyr.no_such_table SET n = 1", -37, u"no_such_table"},          // at prepare
      {u"INSERT INTO vyr.counters VALUES (2, 5)", -1, u"duplicate key"},       // at execute
      {u"UPDATE vyr.counters SET n = NULL WHERE id = 3", -1, u"null value"},   // at execute
  };
  for (const Case& c : cases) {
    int rc = run(c.sql);
    if (c.rc == -1)
      EXPECT_LT(rc, 0);
    else
      EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(stream_->common.xerr.code, -51);
    EXPECT_NE(xerr_message().find(c.message_part), std::u16string::npos) << std::string(c.sql, c.sql + 20);
  }
  // The work before the failures survives and the transaction goes on.
  ASSERT_EQ(run(u"UPDATE vyr.counters SET n = 8 WHERE id = 2"), 0);
  EXPECT_EQ(stream_->common.xerr.code, 0) << "each prepare starts with a clear error";
  ASSERT_EQ(DB_trans_user_commit(inst()), 0);
  EXPECT_EQ(q("SELECT string_agg(n::text, ',' ORDER BY id) FROM vyr.counters"), "7,8,0");
}

TEST_F(StreamSql, TextsTheServerWillNotPrepareRunAsSent) {
  // Two statements in one text cannot be prepared; they run directly at execution.
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"UPDATE vyr.counters SET n = 4; UPDATE vyr.counters SET n = 5 WHERE id = 3",
                                  0),
            0);
  EXPECT_EQ(stream_->rec.prepare_deferred, 1);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  // VACUUM refuses a transaction block: outside a user transaction it runs on its own.
  ASSERT_EQ(run(u"VACUUM vyr.counters"), 0);
  EXPECT_EQ(q("SELECT string_agg(n::text, ',' ORDER BY id) FROM vyr.counters"), "4,4,5")
      << "the default transaction was ended before the VACUUM";
  // Inside one it is refused: ending the transaction would commit the caller's work.
  ASSERT_EQ(DB_trans_user_start(inst()), 0);
  ASSERT_EQ(run(u"UPDATE vyr.counters SET n = 9"), 0);
  EXPECT_LT(run(u"VACUUM vyr.counters"), 0);
  EXPECT_NE(std::u16string(stream_->common.xerr.text).find(u"25001"), std::u16string::npos);
  EXPECT_EQ(q("SELECT max(n) FROM vyr.counters"), "5");
  ASSERT_EQ(DB_trans_user_rollback(inst()), 0);
  EXPECT_EQ(q("SELECT max(n) FROM vyr.counters"), "5");
}

TEST_F(StreamSql, TraceCommandsAndRefusedRequests) {
  // The switch-on statement starts the trace and the stream runs "SELECT 1" instead.
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"VYRSESSIONTRACE ON nightly", 0), 0);
  EXPECT_TRUE(std::u16string(stream_->rec.sql_text) == u"SELECT 1");
  ASSERT_NE(inst()->session_trace, nullptr);
  EXPECT_TRUE(std::u16string(inst()->session_trace->user_tag) == u"nightly");
  EXPECT_EQ(DB_stream_prepare_sql(stream_, u"vyrsessiontrace off", 0), -83);
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), -66) << "not the previous statement again";
  // A statement that merely contains the words is the user's own.
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT 'VYRSESSIONTRACE ON' AS words", 0), 0);
  EXPECT_TRUE(std::u16string(stream_->rec.sql_text) == u"SELECT 'VYRSESSIONTRACE ON' AS words");

  // An automatic log file is read through the log files, which this connection has not
  // opened: refused rather than run without it. Statement parameters are declared at
  // prepare and their values must be there at execution.
  EXPECT_EQ(DB_stream_execute_query(stream_, 5, 0, nullptr, nullptr), QO_LOGS_NOT_ENABLED);
  PgParamInfo defs[1] = {{PG_CT_INTEGER, 4}};
  DB_stream_set_parameter_info(stream_, 1, defs, nullptr);
  EXPECT_EQ(DB_stream_prepare_sql(stream_, u"UPDATE vyr.counters SET n = ? ", 0), 0);
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), -65) << "no values to bind";
  DB_stream_set_parameter_info(stream_, 0, nullptr, nullptr);
  DB_STREAM* fresh = nullptr;
  ASSERT_EQ(DB_stream_init(&fresh, inst(), nullptr, nullptr), 0);
  EXPECT_EQ(DB_stream_execute_query(fresh, 0, 0, nullptr, nullptr), -66) << "nothing prepared";
  DB_stream_free(fresh);
  fresh->~DB_STREAM();
  std::free(fresh);
}

}  // namespace

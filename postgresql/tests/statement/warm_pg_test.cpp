// Statements sent to warm the primary's caches: their answers never reach the next
// statement, and the primary's transaction is what it was before them.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "pg_testbed.h"
#include "statement/pg_session.h"
#include "statement/pg_trans.h"
#include "statement/pg_warm.h"
#include "vyr/errors.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// Every test gets a session of its own from open_session(). exec() and count() go through the db_
// calls rather than raw libpq, so count() can serve as the "next statement" that has to read a
// pending warming first.
class PrimaryWarm : public ::testing::Test {
 protected:
  void SetUp() override {
    inst = open_session();
    ASSERT_NE(inst, nullptr);
  }
  // A failed ASSERT returns from this helper, not from the test that called it, so the test's
  // later lines still run.
  void exec(const char16_t* sql) { ASSERT_EQ(db_execute_direct_primary(inst.get(), sql, 1, 1), 0); }
  // EXPECT is used because gtest's ASSERT macros need a function returning void. Starting n at -1
  // keeps a select that wrote nothing from looking like a count of 0.
  int64_t count(const char16_t* sql) {
    int64_t n = -1;
    EXPECT_EQ(db_select_int64(inst.get(), sql, &n), 0);
    return n;
  }
  InstancePtr inst;
};

TEST_F(PrimaryWarm, TheNextStatementReadsItsOwnAnswerAndTheTransactionIsKept) {
  const std::vector<PgWarmStatement> good = {{"SELECT relname FROM pg_class WHERE relname = $1", 1},
                                             {"SELECT 7 FROM generate_series(1, 50)", 0}};
  // The failure sits in the middle, so one statement has succeeded before it and one is still
  // queued behind it.
  const std::vector<PgWarmStatement> failing = {{"SELECT 1", 0},
                                                {"SELECT * FROM no_such_table_to_warm WHERE a = $1", 1},
                                                {"SELECT 2", 0}};
  const struct {
    const char* name;
    bool in_transaction;
    const std::vector<PgWarmStatement>* list;
  } cases[] = {{"in a transaction", true, &good},
               {"in a transaction, a statement failing", true, &failing},
               {"outside a transaction", false, &good},
               {"outside a transaction, a statement failing", false, &failing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(db_trans_commit(inst.get()), 0);
    // The four cases share one session, so the table may already exist, and an in-transaction case
    // leaves its committed row behind. The delete and the commit after it give the next case a
    // committed, empty table, which makes the later count of 1 meaningful.
    exec(u"CREATE TEMP TABLE IF NOT EXISTS warm_kept (a int4)");
    exec(u"DELETE FROM warm_kept");
    ASSERT_EQ(db_trans_commit(inst.get()), 0);
    if (c.in_transaction) {
      exec(u"INSERT INTO warm_kept VALUES (1)");  // the transaction's earlier work
      ASSERT_EQ(PQtransactionStatus(inst->primary), PQTRANS_INTRANS);
    } else {
      // This COMMIT bypasses the db_ layer, so in_trans_primary has to be cleared by hand to agree
      // with the server's idle state.
      PQclear(PQexec(inst->primary, "COMMIT"));
      inst->in_trans_primary = 0;
      ASSERT_EQ(PQtransactionStatus(inst->primary), PQTRANS_IDLE);
    }
    ASSERT_TRUE(db_primary_warm_send(inst.get(), *c.list));
    EXPECT_GT(inst->primary_warming, 0);
    // Once warming, the primary takes no second warming.
    EXPECT_FALSE(db_primary_warm_send(inst.get(), good));
    // The next statement's answer is its own, not one of the warming statements'.
    EXPECT_EQ(count(u"SELECT 41 + 1"), 42);
    // Reading the count settled the whole warming: nothing is pending and the connection has left
    // pipeline mode. A failing statement must not leave PQTRANS_INERROR behind either.
    EXPECT_EQ(inst->primary_warming, 0);
    EXPECT_EQ(PQpipelineStatus(inst->primary), PQ_PIPELINE_OFF);
    EXPECT_EQ(PQtransactionStatus(inst->primary), c.in_transaction ? PQTRANS_INTRANS : PQTRANS_IDLE);
    if (c.in_transaction) {
      // A failing warming statement was undone alone: the earlier row stays and commits.
      EXPECT_EQ(count(u"SELECT count(*) FROM warm_kept"), 1);
      // The first count sees the row inside its own transaction, the second after the commit. Had
      // the warming's failure rolled back everything, both would give 0.
      ASSERT_EQ(db_trans_commit(inst.get()), 0);
      EXPECT_EQ(count(u"SELECT count(*) FROM warm_kept"), 1);
    }
  }
}

// What the takes of a warming were given: "<take>:<rows>:<first value>".
std::vector<std::string>* taken_rows = nullptr;
// Writes through taken_rows without a null check, so the pointer must be set before a take can
// run. The test on the row count keeps PQgetvalue from being asked for row 0 of an empty result:
// three rows of 'third' give "b:3:third", no rows give "c:0:".
void record(const char* take, const PGresult* rows) {
  taken_rows->push_back(std::string(take) + ":" + std::to_string(PQntuples(rows)) + ":" +
                        (PQntuples(rows) ? PQgetvalue(rows, 0, 0) : ""));
}
void take_a(DB_INSTANCE*, const PGresult* rows) { record("a", rows); }
void take_b(DB_INSTANCE*, const PGresult* rows) { record("b", rows); }
void take_c(DB_INSTANCE*, const PGresult* rows) { record("c", rows); }

TEST_F(PrimaryWarm, EachTakeGetsTheRowsOfItsOwnStatementWhenItSucceeded) {
  // The second statement has no take, so its row leaves no entry, and the takes after it must
  // still get their own rows.
  const std::vector<PgWarmStatement> good = {{"SELECT 'first'", 0, take_a},
                                             {"SELECT 2", 0},
                                             {"SELECT 'third' FROM generate_series(1, 3)", 0, take_b},
                                             {"SELECT relname FROM pg_class WHERE relname = $1", 1, take_c}};
  const std::vector<PgWarmStatement> failing = {{"SELECT 'first'", 0, take_a},
                                                {"SELECT * FROM no_such_table_to_warm", 0, take_b},
                                                {"SELECT 'after'", 0, take_c}};
  const struct {
    const char* name;
    bool in_transaction;
    const std::vector<PgWarmStatement>* list;
    // A statement that succeeds with no rows still calls its take, hence "c:0:". After a failure
    // neither the failing statement's take nor that of the valid one behind it runs, so
    // "a:1:first" stands alone.
    std::vector<std::string> expected;
  } cases[] = {{"in a transaction", true, &good, {"a:1:first", "b:3:third", "c:0:"}},
               {"outside a transaction", false, &good, {"a:1:first", "b:3:third", "c:0:"}},
               {"in a transaction, a statement failing", true, &failing, {"a:1:first"}},
               {"outside a transaction, a statement failing", false, &failing, {"a:1:first"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(db_trans_commit(inst.get()), 0);
    if (!c.in_transaction) {
      PQclear(PQexec(inst->primary, "COMMIT"));
      inst->in_trans_primary = 0;
    }
    std::vector<std::string> got;
    taken_rows = &got;
    ASSERT_TRUE(db_primary_warm_send(inst.get(), *c.list));
    EXPECT_TRUE(got.empty()) << "nothing is read before the settle";
    // Settling directly, without a next statement, shows that the takes run here; the count
    // afterwards shows the connection is usable again.
    db_primary_warm_settle(inst.get());
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(count(u"SELECT 41 + 1"), 42);
    taken_rows = nullptr;
  }
}

TEST_F(PrimaryWarm, AConnectionThatIsNotIdleTakesNoWarming) {
  // A batch of rows on its way: the pipeline belongs to its owner.
  ASSERT_EQ(PQenterPipelineMode(inst->primary), 1);
  EXPECT_FALSE(db_primary_warm_send(inst.get(), {{"SELECT 1", 0}}));
  EXPECT_EQ(inst->primary_warming, 0);
  ASSERT_EQ(PQexitPipelineMode(inst->primary), 1);
  // A failed transaction.
  EXPECT_NE(db_execute_direct_primary(inst.get(), u"SELECT * FROM no_such_table_to_warm", 0, 1), 0);
  // Whether the failed statement leaves the transaction aborted depends on how the call handles
  // its error, so the refusal is checked only when libpq reports that state.
  if (PQtransactionStatus(inst->primary) == PQTRANS_INERROR) {
    EXPECT_FALSE(db_primary_warm_send(inst.get(), {{"SELECT 1", 0}}));
    EXPECT_EQ(inst->primary_warming, 0);
  }
}

TEST_F(PrimaryWarm, ASessionEndingWhileWarmingEndsCleanly) {
  exec(u"CREATE TEMP TABLE warm_end (a int4)");
  // The short sleep keeps answers outstanding when the disconnect begins, with the table's
  // creation still uncommitted.
  ASSERT_TRUE(db_primary_warm_send(inst.get(), {{"SELECT pg_sleep(0.05)", 0}, {"SELECT 1", 0}}));
  // The disconnect's commit reads the warming first, then ends the session.
  db_pg_disconnect(inst.get());
  EXPECT_EQ(inst->primary, nullptr);
  EXPECT_EQ(inst->primary_warming, 0);
}

TEST_F(PrimaryWarm, AConnectionLostWhileWarmingFailsTheNextStatementWithoutHanging) {
  ASSERT_TRUE(db_primary_warm_send(inst.get(), {{"SELECT pg_sleep(0.3)", 0}, {"SELECT 1", 0}}));
  // libpq keeps the backend's pid on the client side, so reading it sends nothing on the busy
  // connection. The longer sleep keeps the backend occupied while it is terminated; "t" means the
  // signal was sent.
  const std::string pid = std::to_string(PQbackendPID(inst->primary));
  EXPECT_EQ(outside_query("SELECT pg_terminate_backend(" + pid + ")"), "t");
  int64_t n = 0;
  EXPECT_NE(db_select_int64(inst.get(), u"SELECT 1", &n), 0);
  // The count of pending answers must be cleared even though they never arrived, or a later call
  // would wait for them.
  EXPECT_EQ(inst->primary_warming, 0);
  EXPECT_NE(PQstatus(inst->primary), CONNECTION_OK);
}

}  // namespace

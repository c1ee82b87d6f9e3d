// PgThrowingStatement on the test-bed server: prepared statements, savepoints on the primary
// connection only, thrown errors, binary parameters and results.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pg_testbed.h"
#include "statement/pg_trans.h"
#include "statement/pg_throwing_statement.h"

using namespace vyr::pg;

namespace {

class Vyr : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = vyr::pg::testing::open_session();
    ASSERT_NE(inst_, nullptr);
  }
  // Prepared statements of the cursor's session under a name.
  static int prepared(PgThrowingStatement& on, const char* name) {
    PgThrowingStatement probe(on.getInstance());
    if (on.onSecondaryConnection()) probe.useSecondaryConnection();
    probe.setText("SELECT count(*)::int4 FROM pg_prepared_statements WHERE name = $1", 1);
    probe.setString(0, name);
    probe.execute();
    return probe.getInt(0);
  }
  vyr::pg::testing::InstancePtr inst_;
};

TEST_F(Vyr, PreparesOnceAndAgainForANewText) {
  PgThrowingStatement cur(inst_.get());
  cur.setStatement(u"SELECT ?::int4 + 1, ?::int8 * 2, ?::float8 / 2");
  cur.setInt(0, 41);
  cur.setInt64(1, int64_t(1) << 40);
  cur.setDouble(2, 5.0);
  cur.execute();
  std::string first = cur.statementName();
  EXPECT_EQ(first.rfind("vyr.", 0), 0u);
  EXPECT_EQ(cur.getInt(0), 42);
  EXPECT_EQ(cur.getInt64(1), int64_t(1) << 41);
  double d = 0;
  EXPECT_DOUBLE_EQ(cur.getDouble(2, &d), 2.5);

  cur.setInt(0, -5);
  cur.execute();
  EXPECT_EQ(cur.statementName(), first);  // same text: no second prepare
  EXPECT_EQ(cur.getInt(0), -4);

  cur.setStatement(u"SELECT ?::int4");
  cur.setInt(0, 7);
  cur.execute();
  EXPECT_NE(cur.statementName(), first);
  EXPECT_EQ(prepared(cur, first.c_str()), 0);  // the old one was deallocated
  EXPECT_EQ(prepared(cur, cur.statementName()), 1);
}

// A numbered marker takes the value set at its own number, however often and wherever
// it stands.
TEST_F(Vyr, NumberedMarkersTakeTheirOwnValues) {
  PgThrowingStatement cur(inst_.get());
  cur.setStatement(u"SELECT $2::int4 - $1::int4, $1::int4 * $1::int4");
  cur.setInt(0, 10);
  cur.setInt(1, 3);
  cur.execute();
  EXPECT_EQ(cur.getInt(0), -7);
  EXPECT_EQ(cur.getInt(1), 100);
  int rc = 0;
  try {
    cur.setStatement(u"SELECT $1::int4 + ?::int4");
  } catch (int code) {
    rc = code;
  }
  EXPECT_EQ(rc, -66) << "both kinds of marker leave no single reading";
}

// An end sent without waiting is answered before the cursor's own commit goes, so that
// a failure of it is read and logged, not discarded with the answer.
TEST_F(Vyr, CommitReadsAnEndSentAheadFirst) {
  for (bool secondary : {false, true}) {
    SCOPED_TRACE(secondary ? "secondary" : "primary");
    const int which = secondary ? 1 : 0;
    PGconn* conn = secondary ? inst_->secondary : inst_->primary;
    auto end = [&] { return secondary ? db_trans_commit_secondary(inst_.get()) : db_trans_commit(inst_.get()); };
    ASSERT_EQ(end(), 0);
    db_fetch_ahead_settle(inst_.get(), conn);
    ASSERT_EQ(end(), 0);  // nothing sent since: its end goes ahead
    ASSERT_EQ(inst_->end_ahead[which], 1);
    PgThrowingStatement cur(inst_.get());
    if (secondary) cur.useSecondaryConnection();
    cur.commit();
    EXPECT_EQ(inst_->end_ahead[which], 0);
    EXPECT_EQ(PQtransactionStatus(conn), PQTRANS_INTRANS);
  }
}

TEST_F(Vyr, FailureOnPrimaryKeepsTheTransaction) {
  PgThrowingStatement cur(inst_.get());
  cur.executeQuery("CREATE TEMP TABLE vc_t (v int4)");
  cur.executeQuery("INSERT INTO vc_t VALUES (1)");
  try {
    cur.executeQuery("SELECT * FROM no_such_table_here");
    FAIL() << "no error thrown";
  } catch (const VyrPGError& e) {
    EXPECT_EQ(e.code, -51);
    EXPECT_STREQ(e.error.sqlstate, "42P01");
    EXPECT_NE(std::strstr(e.error.message, "no_such_table_here"), nullptr);
  }
  cur.executeQuery("INSERT INTO vc_t VALUES (2)");
  cur.executeQuery("SELECT count(*)::int4 FROM vc_t");
  EXPECT_EQ(cur.getInt(0), 2);  // the uncommitted insert before the failure survived
}

TEST_F(Vyr, SecondaryConnectionRunsWithoutSavepoints) {
  PgThrowingStatement cur(inst_.get());
  cur.useSecondaryConnection();
  ASSERT_TRUE(cur.onSecondaryConnection());
  EXPECT_THROW(cur.executeQuery("SELECT * FROM no_such_table_here"), VyrPGError);
  // Without a savepoint the failure aborts the secondary's transaction.
  try {
    cur.executeQuery("SELECT 1");
    FAIL() << "the transaction should be aborted";
  } catch (const VyrPGError& e) {
    EXPECT_STREQ(e.error.sqlstate, "25P02");
  }
  cur.executeImmediate("ROLLBACK; BEGIN");

  // Inside a user transaction the cursor stays on the primary connection.
  inst_->user_trans = 1;
  PgThrowingStatement user(inst_.get());
  user.useSecondaryConnection();
  EXPECT_FALSE(user.onSecondaryConnection());
  inst_->user_trans = 0;
}

TEST_F(Vyr, ParametersAndResultsAtTheirEdges) {
  PgThrowingStatement cur(inst_.get());
  cur.setStatement(u"SELECT (?::varchar IS NULL)::int4, ?::varchar, ?::bytea");
  cur.setWString(0, u"");  // an empty text binds NULL
  cur.setWString(1, u"h\u00e9llo");
  const unsigned char raw[] = {0, 1, 2, 255};
  cur.setBytes(2, raw, 4, 17);
  cur.execute();
  EXPECT_EQ(cur.getInt(0), 1);
  VYRWCHAR w[16];
  EXPECT_TRUE(cur.getWString(1, w, 16));
  EXPECT_EQ(std::u16string(w), u"h\u00e9llo");
  char s[7];
  EXPECT_TRUE(cur.getString(1, s, 7));  // 6 bytes fit a buffer of 7
  EXPECT_THROW(cur.getString(1, s, 6), int);
  unsigned char b[4];
  int32_t len = 4;
  EXPECT_TRUE(cur.getBytes(2, b, &len));
  EXPECT_EQ(len, 4);
  EXPECT_EQ(std::memcmp(b, raw, 4), 0);
  len = 3;
  EXPECT_THROW(cur.getBytes(2, b, &len), int);
  EXPECT_THROW(cur.getString(1, nullptr, 5), int);

  cur.executeQuery("SELECT NULL::int4, NULL::varchar");
  int32_t out = 0;
  EXPECT_EQ(cur.getIntOr(0, &out, -9), -9);
  EXPECT_EQ(out, -9);
  EXPECT_FALSE(cur.getWString(1, w, 16));
  EXPECT_EQ(w[0], 0);
}

TEST_F(Vyr, ParameterBlockGrowsOnlyWhenTooSmall) {
  PgThrowingStatement cur(inst_.get());
  const struct {
    int count, capacity;
  } steps[] = {{10, 72}, {40, 72}, {100, 432}, {5, 432}};
  for (auto step : steps) {
    cur.allocParams(step.count);
    EXPECT_EQ(cur.paramCapacity(), step.capacity) << step.count;
  }
  cur.freeParams();
  EXPECT_EQ(cur.paramCapacity(), 0);
  EXPECT_THROW(cur.setInt(0, 1), int);  // no parameter 0 without a block
}

}  // namespace

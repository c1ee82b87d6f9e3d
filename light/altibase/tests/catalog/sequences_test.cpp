// Row-id sequences through the scripted driver: the CREATE text clause by clause, the
// codes of an existing or missing sequence, and the next value read on two connections.
#include "../ab_scripted.h"
#include "catalog/ab_sequences.h"

namespace {

using abtest::N;
using abtest::Scripted;
using vyr::altibase::db_sequence_store;
using vyr::altibase::kSequenceNoMaximum;

using AbSequence = Scripted;

// A cache of 0 or 1 is raised to 2, 3 is written as given, and -1 leaves the CACHE clause out.
// MAXVALUE is left out for kSequenceNoMaximum and CYCLE when the flag is 0. The last case has the
// largest unsigned 64-bit start, which would come out as -1 if it were written as signed, beside
// an increment that must keep its sign.
TEST_F(AbSequence, CreateWritesEachClauseAskedFor) {
  open_ready();
  const struct {
    uint64_t start;
    int32_t increment;
    uint64_t maximum;
    int32_t cycle;
    int32_t cache;
    const char* sql;
  } cases[] = {
      {1, 1, kSequenceNoMaximum, 0, 20, "CREATE SEQUENCE S1 INCREMENT BY 1 START WITH 1 CACHE 20 "},
      {1, 1, kSequenceNoMaximum, 0, 0, "CREATE SEQUENCE S1 INCREMENT BY 1 START WITH 1 CACHE 2 "},
      {1, 1, kSequenceNoMaximum, 0, 1, "CREATE SEQUENCE S1 INCREMENT BY 1 START WITH 1 CACHE 2 "},
      {1, 1, kSequenceNoMaximum, 0, 3, "CREATE SEQUENCE S1 INCREMENT BY 1 START WITH 1 CACHE 3 "},
      {1, 1, kSequenceNoMaximum, 0, -1, "CREATE SEQUENCE S1 INCREMENT BY 1 START WITH 1 "},
      {18446744073709551615ull, -5, 100, 1, -1,
       "CREATE SEQUENCE S1 INCREMENT BY -5 START WITH 18446744073709551615 MAXVALUE 100 CYCLE "},
  };
  for (const auto& c : cases) {
    odbc_.expect(c.sql);
    EXPECT_EQ(db_sequence_store().create(inst_, u"S1", c.start, c.increment, c.maximum, c.cycle, c.cache), 0) << c.sql;
    // Nothing is granted to other users: their rights come with the table's grants.
    EXPECT_EQ(odbc_.faults(), "") << c.sql;
  }
}

TEST_F(AbSequence, CreateFailures) {
  open_ready();
  odbc_.expect("CREATE SEQUENCE EDITOR1.S1 INCREMENT BY 1 START WITH 1 CACHE 20 ");
  // The state 42S01 is reported as an existing sequence, so a caller can tell it from a real
  // failure such as the one below.
  odbc_.fail("42S01", 330030, "duplicate sequence");
  EXPECT_EQ(db_sequence_store().create(inst_, u"EDITOR1.S1", 1, 1, kSequenceNoMaximum, 0, 20), QO_SEQUENCE_EXISTS);

  // Taken before the statement, so that only log entries of this failure are counted.
  const size_t before = log_size();
  odbc_.expect("CREATE SEQUENCE S2 INCREMENT BY 1 START WITH 1 ");
  odbc_.fail("HY000", 4, "no space");
  EXPECT_EQ(db_sequence_store().create(inst_, u"S2", 1, 1, kSequenceNoMaximum, 0, -1), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 4);
  EXPECT_EQ(N(inst_->common.xerr.message), "no space");
  // The failing text is logged exactly once and in full, including its trailing space.
  EXPECT_EQ(count_in_log_since(before, "SQL: <CREATE SEQUENCE S2 INCREMENT BY 1 START WITH 1 >\n"), 1u);

  // A name that is not one never reaches the DBMS.
  const int executes = odbc_.counts().executes;
  // The name is written into the statement, not bound, so it is checked first: a second statement,
  // an empty name and a stray quote are refused. A null name gets the same code, not
  // QO_INVALID_POINTER.
  for (const char16_t* name : {u"S1 CACHE 2; DROP TABLE ROADS", u"", u"S\"1"})
    EXPECT_EQ(db_sequence_store().create(inst_, name, 1, 1, kSequenceNoMaximum, 0, 20), QO_INVALID_NAME);
  EXPECT_EQ(db_sequence_store().create(inst_, nullptr, 1, 1, kSequenceNoMaximum, 0, 20), QO_INVALID_NAME);
  EXPECT_EQ(odbc_.counts().executes, executes);
}

TEST_F(AbSequence, NextValueOnTwoConnections) {
  open_ready();
  DB_INSTANCE* second = nullptr;
  // The answers for the second open are scripted before it runs, with another user, so the two
  // connections differ in their session's owner.
  expect_session("6.3.1.0.10", "EDITOR2");
  DB_INSTANCE_HOOKS hooks{};
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"VYRSCRIPT", u"editor2", u"pw", &hooks, 1, &second, log_), 0);

  // The name carries its owner, so both users mean the same sequence.
  odbc_.expect("CREATE SEQUENCE EDITOR1.SEQ_7 INCREMENT BY 1 START WITH 1 CACHE 20 ");
  ASSERT_EQ(db_sequence_store().create(inst_, u"EDITOR1.SEQ_7", 1, 1, kSequenceNoMaximum, 0, 20), 0);
  // Each connection takes its own value from the one sequence.
  odbc_.expect("SELECT EDITOR1.SEQ_7.NEXTVAL FROM dual");
  // Answers are handed out in the order of the calls. The second connection asks first and gets 1,
  // then the first one gets 2.
  odbc_.row({"1"});
  odbc_.expect("SELECT EDITOR1.SEQ_7.NEXTVAL FROM dual");
  odbc_.row({"2"});
  int64_t a = -1, b = -1;
  EXPECT_EQ(db_sequence_store().next_value(second, u"EDITOR1.SEQ_7", &b), 0);
  EXPECT_EQ(db_sequence_store().next_value(inst_, u"EDITOR1.SEQ_7", &a), 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(a, 2);

  odbc_.expect("SELECT SEQ_8.NEXTVAL FROM dual");
  odbc_.fail("42S02", 0, "sequence not found");
  EXPECT_EQ(db_sequence_store().next_value(second, u"SEQ_8", &b), QO_SEQUENCE_NOEXIST);
  // b held 1 from the call before; a failure sets it to 0, so an old value cannot be taken for a
  // new id.
  EXPECT_EQ(b, 0);
  EXPECT_EQ(N(second->common.xerr.message), "sequence not found");
  EXPECT_EQ(inst_->common.xerr.code, 0) << "the other connection's error stays its own";

  odbc_.expect("SELECT SEQ_9.NEXTVAL FROM dual");
  // No row is scripted for this query. The 5 shows that next_value clears its output in this case
  // too, unlike db_fetch_int, which leaves the caller's value alone.
  a = 5;
  EXPECT_EQ(db_sequence_store().next_value(inst_, u"SEQ_9", &a), QO_NO_MORE_ROWS);
  EXPECT_EQ(a, 0);
  // An answer without a row is told by the return code alone and leaves no error in the record.
  EXPECT_EQ(inst_->common.xerr.code, 0);

  // Reading a value writes the name into the text as well, so next_value checks it just as create
  // does.
  EXPECT_EQ(db_sequence_store().next_value(inst_, u"SEQ_9 FROM dual; DELETE FROM ROADS; SELECT 1", &a), QO_INVALID_NAME);
  // The test opened this connection itself, apart from the fixture's inst_, and so closes it
  // itself.
  DB_instance_close(second);
}

}  // namespace

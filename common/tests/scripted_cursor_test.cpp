// The scripted cursor: it plays the answers scripted and catches each fault a logic
// test relies on it to catch.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/testing/scripted_cursor.h"

namespace {

using vyr::common::CursorParam;
using vyr::common::CursorRole;
using vyr::common::kCursorNull;
using vyr::testing::CursorScript;
using vyr::testing::ScriptValue;

// These match the two markers of kInsert. The query has one marker and passes only the first
// entry.
const CursorParam kTwo[] = {{DB_CT_INTEGER, 0}, {DB_CT_STRING, 40}};
const std::u16string kInsert = u"INSERT INTO t (a, b) VALUES ($1, $2)";
const std::u16string kSelect = u"SELECT a, b, c, d FROM t WHERE a = $1";

// The faults as one text, so that a failing expectation shows them all.
std::string all(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& f : faults) out += f + "\n";
  return out;
}

TEST(ScriptedCursor, PlaysRowsOutputsAndErrorsOfEachStatementInTurn) {
  CursorScript script;
  vyr::common::CursorTime day;
  day.tm_year = 141, day.tm_mon = 6, day.tm_mday = 4;
  // Only two columns are described, although each row holds four values. The count from
  // getColumnDefs is therefore 2, yet values 3 and 4 can still be read by position.
  script.expect(kSelect)
      .bind({7})
      .column(u"a", DB_CT_INTEGER)
      .column(u"b", DB_CT_STRING, 40)
      .row({1, u"one", 2.5, ScriptValue::of_date(day)})
      .row({2, ScriptValue(), int64_t(1) << 40, ScriptValue::of_bytes({'x', 'y', 'z'})});
  // Two bind rows stand for one execute of a two-row array, not for two statements.
  script.expect(kInsert, CursorRole::kAutonomous)
      .bind({1, u"a"})
      .bind({1, u"b"})
      .fails(QO_DB_IO_ERROR, "23505", 0, u"duplicate key");
  // A rollback takes its own place in the script and must come on the role named here.
  script.expect_rollback(CursorRole::kAutonomous);
  // Only two values are bound because marker 3 is output only. The outputs are numbered by marker,
  // apart from the return value.
  script.expect(u"SELECT ret, b, c FROM f($1, $2)").bind({3, int64_t(4)}).returns(4).output(2, int64_t(8)).output(3, u"got 3");

  auto q = script.new_cursor();
  ASSERT_EQ(q->prepareWithParams(nullptr, nullptr, kSelect, std::span<const CursorParam>(kTwo, 1)), 0);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(q->getColumnDefs(&n, &defs, nullptr), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(vyr::core::narrow(defs[1].name), "b");
  EXPECT_EQ(defs[1].size, 40);
  // The array of definitions belongs to the caller, who releases it with free.
  std::free(defs);
  // The second argument is the NULL indicator: 0 binds the value given, and 1 binds NULL.
  ASSERT_EQ(q->setInt(1, 0, 7), 0);
  // Execute already stands on the first row, so the values are read before any fetch; the first
  // fetch moves to row 2.
  ASSERT_EQ(q->execute(), 0);
  int ind = -1;
  int32_t a = 0;
  VYRWCHAR b[8] = {};
  double c = 0;
  vyr::common::CursorTime d;
  ASSERT_EQ(q->getInt(1, &ind, &a), 0);
  EXPECT_EQ(a, 1);
  ASSERT_EQ(q->getWString(2, &ind, b, 8), 0);
  EXPECT_EQ(std::u16string(b), u"one");
  ASSERT_EQ(q->getDouble(3, &ind, &c), 0);
  EXPECT_EQ(c, 2.5);
  ASSERT_EQ(q->getDate(4, &ind, &d), 0);
  EXPECT_EQ(d.tm_year, 141);
  // Reading an integer as a date is refused, and the cursor can still go on to the next row.
  EXPECT_EQ(q->getDate(1, &ind, &d), QO_INVALID_COLUMN_KIND);
  ASSERT_EQ(q->fetch(), 0);
  ASSERT_EQ(q->getWString(2, &ind, b, 8), 0);
  EXPECT_EQ(ind, kCursorNull);
  EXPECT_EQ(std::u16string(b), u"one");  // left as it was
  int64_t big = 0;
  ASSERT_EQ(q->getInt64(3, &ind, &big), 0);
  EXPECT_EQ(big, int64_t(1) << 40);
  unsigned char piece[2];
  int32_t len = 0;
  std::string pieces;
  // Each call goes on where the last one stopped. The three bytes come as "xy", then "z", and a
  // length of 0 ends the loop.
  do {
    ASSERT_EQ(q->getBlobSegment(4, 2, &ind, &len, piece), 0);
    pieces.append(reinterpret_cast<char*>(piece), size_t(len));
  } while (len > 0);
  EXPECT_EQ(pieces, "xyz");
  EXPECT_EQ(q->fetch(), QO_NO_MORE_ROWS);
  // Fetching again past the end gives the same answer.
  EXPECT_EQ(q->fetch(), QO_NO_MORE_ROWS);

  auto ins = script.new_cursor();
  ASSERT_EQ(ins->prepareWithParams(nullptr, nullptr, kInsert, kTwo, CursorRole::kAutonomous), 0);
  // The array size is set before the first row is bound, and nextParamRow then moves to the
  // second.
  ASSERT_EQ(ins->setArraySize(2), 0);
  ASSERT_EQ(ins->setInt(1, 0, 1), 0);
  ASSERT_EQ(ins->setString(2, 0, "a"), 0);
  ASSERT_EQ(ins->nextParamRow(), 0);
  ASSERT_EQ(ins->setString(2, 0, "b"), 0);  // marker 1 keeps its value
  EXPECT_EQ(ins->execute(), QO_DB_IO_ERROR);
  EXPECT_STREQ(ins->lastError().sqlstate, "23505");
  EXPECT_EQ(ins->lastError().message, u"duplicate key");
  EXPECT_EQ(ins->rollback(), 0);

  // The first marker is input by default, the second goes both ways and the third only comes back,
  // so just the first two are set before execute.
  const CursorParam call[] = {{DB_CT_INTEGER, 0}, {DB_CT_INT64, 0, vyr::common::ParamDirection::kInputOutput},
                              {DB_CT_STRING, 40, vyr::common::ParamDirection::kOutput}};
  auto f = script.new_cursor();
  ASSERT_EQ(f->prepareCall(nullptr, nullptr, u"SELECT ret, b, c FROM f($1, $2)", call, true), 0);
  ASSERT_EQ(f->setInt(1, 0, 3), 0);
  ASSERT_EQ(f->setInt64(2, 0, 4), 0);
  ASSERT_EQ(f->execute(), 0);
  int32_t ret = 0;
  ASSERT_EQ(f->getReturnValue(&ret), 0);
  EXPECT_EQ(ret, 4);
  ASSERT_EQ(f->getParamInt64(2, &ind, &big), 0);
  EXPECT_EQ(big, 8);
  VYRWCHAR out[8] = {};
  ASSERT_EQ(f->getParamWString(3, &ind, out, 8), 0);
  EXPECT_EQ(std::u16string(out), u"got 3");
  // An empty list also means that the whole script was played, since a statement never sent is
  // itself a fault.
  EXPECT_EQ(all(script.take_faults()), "");
}

// Each fault the script must catch: what the code under test does, and a part of the
// fault it must record.
struct FaultCase {
  const char* name;
  // Both are plain function pointers, so the lambdas in the table can capture nothing and work
  // only on the script handed to them. The first sets what is expected, the second acts as the
  // code under test.
  void (*script)(CursorScript&);
  void (*run)(CursorScript&);
  const char* fault;
};

void script_insert_of_1(CursorScript& s) { s.expect(kInsert).bind({1, u"a"}); }

// The return codes are dropped on purpose: a mismatch is recorded in the script, and that record
// is what the fault cases examine.
void insert(CursorScript& s, int32_t a, const char* b) {
  auto c = s.new_cursor();
  c->prepareWithParams(nullptr, nullptr, kInsert, kTwo);
  c->setInt(1, 0, a);
  c->setString(2, 0, b);
  c->execute();
}

// Each text is only a part of the fault, chosen to show what was sent and what was expected.
// Values are compared with their kind, so an integer 1 does not satisfy a scripted 1.0.
const FaultCase kFaults[] = {
    {"a statement not scripted", [](CursorScript&) {},
     [](CursorScript& s) { insert(s, 1, "a"); }, "unexpected: \"INSERT INTO t (a, b) VALUES ($1, $2)\" (primary), nothing more"},
    {"another statement than the next one", script_insert_of_1,
     [](CursorScript& s) { s.new_cursor()->executeImmediate(nullptr, nullptr, u"DELETE FROM t"); },
     "unexpected: \"DELETE FROM t\" (primary), the script expected \"INSERT"},
    {"the statement on another role", script_insert_of_1,
     [](CursorScript& s) {
       auto c = s.new_cursor();
       c->prepareWithParams(nullptr, nullptr, kInsert, kTwo, CursorRole::kAutonomous);
       c->setInt(1, 0, 1);
       c->setString(2, 0, "a");
       c->execute();
     },
     "(autonomous), the script expected \"INSERT INTO t (a, b) VALUES ($1, $2)\" (primary)"},
    {"a value other than the one scripted", script_insert_of_1,
     [](CursorScript& s) { insert(s, 2, "a"); }, "row 1 marker 1: bound 2, the script expected 1"},
    {"a value of another kind", [](CursorScript& s) { s.expect(kInsert).bind({1.0, u"a"}); },
     [](CursorScript& s) { insert(s, 1, "a"); }, "marker 1: bound 1, the script expected 1.000000"},
    {"NULL where a value was scripted", script_insert_of_1,
     [](CursorScript& s) {
       auto c = s.new_cursor();
       c->prepareWithParams(nullptr, nullptr, kInsert, kTwo);
       c->setInt(1, 0, 1);
       // The indicator of 1 makes this a NULL, so no text is needed.
       c->setString(2, 1, nullptr);
       c->execute();
     },
     "marker 2: bound NULL, the script expected 'a'"},
    {"a statement that binds, scripted without values", [](CursorScript& s) { s.expect(kInsert); },
     [](CursorScript& s) { insert(s, 1, "a"); }, "binds values but was scripted without any"},
    {"an array row too many", script_insert_of_1,
     [](CursorScript& s) {
       auto c = s.new_cursor();
       c->prepareWithParams(nullptr, nullptr, kInsert, kTwo);
       c->setArraySize(2);
       c->setInt(1, 0, 1);
       c->setString(2, 0, "a");
       // Nothing is set for the second row, which keeps both values of the first. The markers are
       // thus all bound, and the row count of 2 against 1 is what differs.
       c->nextParamRow();
       c->execute();
     },
     "bound 2 parameter rows, the script 1"},
    {"a statement never sent", script_insert_of_1, [](CursorScript&) {},
     "never sent: \"INSERT INTO t (a, b) VALUES ($1, $2)\" (primary)"},
    {"a commit where a statement was scripted", script_insert_of_1,
     [](CursorScript& s) {
       auto c = s.new_cursor();
       // Preparing alone is not held against the script, so the commit is the first thing compared
       // with the expected insert.
       c->prepare(nullptr, nullptr, u"SELECT 1");
       c->commit();
     },
     "unexpected: COMMIT (primary), the script expected \"INSERT"},
};

TEST(ScriptedCursor, CatchesEachFault) {
  for (const FaultCase& f : kFaults) {
    CursorScript script;
    f.script(script);
    f.run(script);
    // The faults are taken only after the run, because a statement still waiting at this point
    // counts as never sent.
    const std::string faults = all(script.take_faults());
    EXPECT_NE(faults.find(f.fault), std::string::npos) << f.name << ": got\n" << faults;
  }
}

TEST(ScriptedCursor, RefusesAnUnsetMarkerAsTheRealCursorsDo) {
  CursorScript script;
  auto c = script.new_cursor();
  ASSERT_EQ(c->prepareWithParams(nullptr, nullptr, kInsert, kTwo), 0);
  ASSERT_EQ(c->setInt(1, 0, 1), 0);
  // Marker 2 was never set. The script is empty, so a statement reaching it would be recorded as
  // unexpected; the empty fault list below shows that execute stopped before that.
  EXPECT_EQ(c->execute(), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(c->lastError().code, QO_INVALID_PARAM_VALUE);
  // Markers count from 1 and two were declared, so 3 is out of range.
  EXPECT_EQ(c->setInt(3, 0, 1), QO_INVALID_PARAM_VALUE);
  // Nothing was sent.
  EXPECT_EQ(all(script.take_faults()), "");
}

}  // namespace

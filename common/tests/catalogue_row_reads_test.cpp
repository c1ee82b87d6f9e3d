// The catalogue reads every back-end makes through the cursor face: the instance status
// and the kwexstore change counters.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/common/instance_status.h"
#include "vyr/common/kwx_timestamps.h"
#include "vyr/errors.h"
#include "vyr/testing/scripted_cursor.h"

namespace {

using vyr::testing::CursorScript;
using vyr::testing::ScriptValue;

// The blank at the end belongs to the text: the generated query is compared whole, and the script
// below expects the same string.
const std::u16string kStatus = u"SELECT num_prop_value FROM admin.vyr_server_config WHERE prop_name = 'STATUS' ";
// The collecting function gets a cursor that has already run, so the statement only has to match
// the script; what counts is the name in the first column and the counter in the second.
const std::u16string kCounters = u"SELECT table_name, last_modified_count FROM c";

TEST(InstanceStatus, TheQueryNamesTheTableItIsGiven) {
  EXPECT_EQ(vyr::common::db_instance_status_sql(u"admin.vyr_server_config"), kStatus);
}

// One way the status query can end. A nonzero failure decides first, and has_row and value matter
// only when the execution succeeds.
struct StatusCase {
  const char* name;
  bool has_row;
  ScriptValue value;
  int fails;  // the execution's failure, 0 for none
  int answer;
  int32_t status;
};

// A row's number is the status itself, and a NULL or a missing row reads as 1. Both connection
// lost and invalid database give status 3 and are answered with the one code
// QO_DB_CONNECTION_LOST; another failure keeps its own code, with the status at 0.
TEST(InstanceStatus, TheRowOrItsAbsenceOrTheFailureGivesTheStatus) {
  const StatusCase cases[] = {
      {"a value", true, 2, 0, 0, 2},
      {"a NULL value", true, ScriptValue(), 0, 0, 1},
      {"no row", false, ScriptValue(), 0, 0, 1},
      {"connection lost", false, ScriptValue(), QO_DB_CONNECTION_LOST, QO_DB_CONNECTION_LOST, 3},
      {"database gone", false, ScriptValue(), QO_INVALID_DATABASE, QO_DB_CONNECTION_LOST, 3},
      {"another failure", false, ScriptValue(), QO_DB_IO_ERROR, QO_DB_IO_ERROR, 0},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    CursorScript script;
    auto& st = script.expect(kStatus);
    if (c.fails) st.fails(c.fails, "08006", -1, u"gone");
    else if (c.has_row) st.row({c.value});
    else st.no_rows();
    auto cursor = script.new_cursor();
    int rc = cursor->prepare(nullptr, nullptr, kStatus);
    // The first failure, from prepare or execute, is passed on as rc, because the answer is
    // derived from that code as well as from the cursor.
    if (rc == 0) rc = cursor->execute();
    int32_t status = 0;
    EXPECT_EQ(vyr::common::db_instance_status_answer(*cursor, rc, &status), c.answer);
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(script.take_faults().empty());
  }
}

// The counter as the back-ends read it: a column of its own type, here an integer.
int count_of(vyr::common::Cursor& c, int* null, uint32_t* value) {
  // Set to 0 so that the copy into the unsigned result is defined even if the read fails before
  // storing a number.
  int32_t v = 0;
  int rc = c.getInt(2, null, &v);
  *value = uint32_t(v);
  return rc;
}

TEST(KwxTimestamps, EveryRowIsListedPastTheFirstAllocationAndANullCounterIsZero) {
  CursorScript script;
  auto& st = script.expect(kCounters);
  // Rows run from Ta to Tl with counters from 100 to 111, so the last one, i = 11, must come back
  // as Tl with 111. Row 3 has a NULL counter in place of 103 and must read as 0.
  for (int32_t i = 0; i < 12; ++i)
    st.row({std::u16string(u"T") + char16_t(u'a' + i), i == 3 ? ScriptValue() : ScriptValue(i + 100)});
  auto cursor = script.new_cursor();
  ASSERT_EQ(cursor->prepare(nullptr, nullptr, kCounters), 0);
  const int rc = cursor->execute();
  DB_KWX_TABLE_TIMESTAMP* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(vyr::common::db_kwx_timestamps_collect(
                *cursor, rc, [&](int* null, uint32_t* v) { return count_of(*cursor, null, v); }, &list, &count),
            0);
  ASSERT_EQ(count, 12);
  EXPECT_EQ(std::u16string(list[11].table_name), u"Tl");
  EXPECT_EQ(list[11].last_modified_count, 111u);
  EXPECT_EQ(list[3].last_modified_count, 0u);
  // The list belongs to the caller and is released with free, not delete.
  std::free(list);
  EXPECT_TRUE(script.take_faults().empty());
}

TEST(KwxTimestamps, NoRowsIsAnEmptyListAndAFailedReadHandsOutNothing) {
  CursorScript script;
  script.expect(kCounters).no_rows();
  // The first row reads well and the second has text where a number is due, so the failure comes
  // when one entry has already been collected. That partial list must not reach the caller.
  script.expect(kCounters).row({u"T", 1}).row({u"U", u"not a number"});
  DB_KWX_TABLE_TIMESTAMP* list = nullptr;
  int32_t count = -1;
  auto empty = script.new_cursor();
  ASSERT_EQ(empty->prepare(nullptr, nullptr, kCounters), 0);
  int rc = empty->execute();
  EXPECT_EQ(vyr::common::db_kwx_timestamps_collect(
                *empty, rc, [&](int* null, uint32_t* v) { return count_of(*empty, null, v); }, &list, &count),
            0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);

  auto bad = script.new_cursor();
  ASSERT_EQ(bad->prepare(nullptr, nullptr, kCounters), 0);
  rc = bad->execute();
  // Reset from the 0 of the empty run, so the check below can tell an untouched count from one
  // written as 0.
  count = -1;
  EXPECT_NE(vyr::common::db_kwx_timestamps_collect(
                *bad, rc, [&](int* null, uint32_t* v) { return count_of(*bad, null, v); }, &list, &count),
            0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, -1);
}

}  // namespace

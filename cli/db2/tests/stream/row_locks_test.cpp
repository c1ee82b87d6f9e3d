// DB2 keeps no row locks: every row-lock entry point succeeds with its fixed answer, the
// enable check says "not available" through its output, and nothing reaches the DBMS.
#include <cstdint>

#include <gtest/gtest.h>

#include "vyr/backend/locks.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

TEST(Db2RowLocks, EveryEntryPointAnswersItsFixedResultWithoutAStream) {
  int32_t code = 0;
  EXPECT_EQ(DB_row_lock_is_enable(nullptr, &code), 0);
  EXPECT_EQ(code, QO_OPERATION_NOT_AVAILABLE);

  // Each output starts at 7, a value no answer here uses, so a 0 afterwards shows that the call
  // wrote it rather than left it alone.
  int32_t report = 7, conflicts = 7, count = 7;
  int64_t failed = 7;
  // Both pointers start as the address of failed, non-null but never dereferenced. The nullptr
  // checks below therefore show that the call cleared them; starting from null they would pass
  // even if it wrote nothing.
  int64_t* ids = reinterpret_cast<int64_t*>(&failed);
  VYRWCHAR** users = reinterpret_cast<VYRWCHAR**>(&failed);
  const int64_t some[] = {1, 2, 3};
  int32_t flags = 7;
  // A nonzero setting is given first, so the 0 read back next shows that it was dropped. What
  // lands in report is not checked.
  EXPECT_EQ(DB_stream_set_rowlocking(nullptr, 0x100, &report), 0);
  EXPECT_EQ(DB_stream_get_rowlocking(nullptr, &flags), 0);
  EXPECT_EQ(flags, 0) << "the setting is never taken";
  EXPECT_EQ(DB_row_lock_set_reginfo(nullptr, nullptr), 0);
  EXPECT_EQ(DB_row_lock_init(nullptr, nullptr, 0x101, 1, 100, 0), 0);
  EXPECT_EQ(DB_row_lock_add(nullptr, 3, some, -1, &failed), 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(DB_row_lock_flush(nullptr), 0);
  EXPECT_EQ(DB_row_lock_remove_by_ids(nullptr, 3, some, -1), 0);
  EXPECT_EQ(DB_row_lock_remove_by_query(nullptr, u"EDITOR1", -1), 0);
  EXPECT_EQ(DB_row_lock_conflict_by_query(nullptr, &conflicts), 0);
  EXPECT_EQ(conflicts, 0);
  // The query call has just left 0 here, so without this reset the next check would pass on the
  // old value.
  conflicts = 7;
  EXPECT_EQ(DB_row_lock_conflict_by_ids(nullptr, 3, some, &conflicts), 0);
  EXPECT_EQ(conflicts, 0);
  EXPECT_EQ(DB_row_lock_get_where(nullptr, u"1=1", &count, &ids, &users), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(users, nullptr);
  // Count and both pointers are spoiled again for the same reason: the previous call already left
  // them at 0 and null.
  count = 7;
  ids = reinterpret_cast<int64_t*>(&failed);
  users = reinterpret_cast<VYRWCHAR**>(&failed);
  EXPECT_EQ(DB_row_lock_get_by_user(nullptr, u"EDITOR1", &count, &ids, &users), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(users, nullptr);
  EXPECT_EQ(DB_row_lock_table_create(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(DB_row_lock_table_drop(nullptr, nullptr), 0);
  EXPECT_EQ(DB_row_lock_table_truncate(nullptr, nullptr), 0);
}

}  // namespace

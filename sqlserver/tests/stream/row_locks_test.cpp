// Row locks are not kept on SQL Server: every row-lock entry point the server reaches
// succeeds without a statement, and the check the server asks first says that no table
// keeps them.
#include <cstdint>

#include "../mss_scripted.h"
#include "stream_fixture.h"
#include "vyr/backend/locks.h"

namespace {

using MssRowLocks = msstest::Scripted;

TEST_F(MssRowLocks, EveryEntryPointSucceedsWithoutAStatement) {
  open_ready();
  DB_STREAM* s = msstest::make_stream(inst_, 10);
  const size_t before = odbc_.statements().size();
  DB_REGINFO r{};
  r.registration_id = 9;
  r.object_flags = 7;
  const int64_t ids[] = {4, 5};
  int64_t failed = -1;
  int32_t conflicts = -1;
  EXPECT_EQ(DB_row_lock_set_reginfo(s, &r), 0);
  EXPECT_EQ(DB_row_lock_init(s, &r, 1, 0, 250, 0), 0);
  EXPECT_EQ(DB_row_lock_add(s, 2, ids, 0, &failed), 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(DB_row_lock_flush(s), 0);
  EXPECT_EQ(DB_row_lock_conflict_by_query(s, &conflicts), 0);
  EXPECT_EQ(conflicts, 0);
  EXPECT_EQ(DB_row_lock_remove_by_ids(s, 2, ids, 0), 0);
  EXPECT_EQ(DB_row_lock_remove_by_query(s, u"editor1", -1), 0);
  EXPECT_EQ(odbc_.statements().size(), before) << odbc_.statements();
  int32_t code = 0;
  EXPECT_EQ(DB_row_lock_is_enable(&r, &code), 0);
  EXPECT_EQ(code, QO_OPERATION_NOT_AVAILABLE);
  msstest::free_stream(s);
}

}  // namespace

// The DBMS's clock measured from readings that straddle the end of a local second: one
// without a fraction is taken again; the last of three counts as answered after the end.
#include <gtest/gtest.h>

#include <ctime>

#include "vyr/common/dbms_clock.h"
#include "vyr/errors.h"
#include "vyr/testing/early_second.h"

namespace {

constexpr int64_t kAhead = 3600;  // the DBMS's clock an hour ahead of the local one
int g_reads = 0;
int g_straddling = 0;  // how many readings, from the first, straddle a second's end

// Answers the local clock an hour ahead without a fraction, after waiting past the end of
// the local second when this reading is to straddle one.
int read_whole_seconds(int64_t* seconds, int32_t* ms) {
  const timespec start = vyr::common::db_local_clock();
  if (g_reads++ < g_straddling)
    while (vyr::common::db_local_clock().tv_sec == start.tv_sec) {
      const timespec nap{0, 2000000};
      nanosleep(&nap, nullptr);
    }
  *seconds = int64_t(start.tv_sec) + kAhead;
  *ms = -1;
  return 0;
}

int read_fails(int64_t*, int32_t*) { return QO_DB_IO_ERROR; }

TEST(DbmsClockMeasure, AStraddlingReadingWithoutAFractionIsTakenAgain) {
  struct Case {
    int straddling, reads;
    int64_t offset;
  };
  // One straddling reading, then one within a second: the offset is exact. Three straddling:
  // the last is placed after the end, a second more than the answer's (the stale second).
  const Case cases[] = {{0, 1, kAhead}, {1, 2, kAhead}, {3, 3, kAhead - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.straddling);
    // Early in a second, so that a reading meant to stay within one does.
    vyr::testing::start_early_in_a_second();
    g_reads = 0, g_straddling = c.straddling;
    int64_t offset = 0, now = 0;
    ASSERT_EQ(vyr::common::db_measure_dbms_clock(read_whole_seconds, &offset, &now), 0);
    EXPECT_EQ(g_reads, c.reads);
    EXPECT_EQ(offset, c.offset);
    EXPECT_NEAR(double(now - vyr::common::db_dbms_clock_now(offset)), 0.0, 1.0);
  }
}

TEST(DbmsClockMeasure, AFailedReadingIsReturned) {
  int64_t offset = 7, now = 7;
  EXPECT_EQ(vyr::common::db_measure_dbms_clock(read_fails, &offset, &now), QO_DB_IO_ERROR);
}

}  // namespace

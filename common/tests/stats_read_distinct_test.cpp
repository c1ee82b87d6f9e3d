/*
 * Checks what becomes of a column's distinct values after a read: a full read and one cut for too
 * many values both stay in the statistics record, a failed one doesn't, and the read's code is
 * returned each time.
 */
#include <vyr/common/stats_runs.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "vyr/errors.h"

namespace {

// A read that hands out one integer value and then answers `rc`.
int one_value_then(DB_DISTINCT_VALUES* d, int rc) {
  d->kind = DB_DISTINCT_INTEGER;
  // Filled even when rc is a failure, so the failed case has values to drop.
  d->entries = static_cast<DB_DISTINCT_ENTRY*>(std::calloc(1, sizeof(DB_DISTINCT_ENTRY)));
  d->entries[0].count = 3;
  d->entries[0].value.integer = 42;
  d->count = 1;
  return rc;
}

TEST(StatsReadDistinct, AFullOrCutReadGoesToTheRecordAndAFailedOneLeavesNothing) {
  struct Case {
    int read_rc;
    bool kept;
  } cases[] = {{0, true}, {QO_TOO_MANY_DISTINCT, true}, {QO_DB_IO_ERROR, false}};
  for (const Case& c : cases) {
    DB_COLUMN_STATS stats{};
    const int rc = vyr::common::db_stats_read_distinct(
        &stats, [&](DB_DISTINCT_VALUES* d) { return one_value_then(d, c.read_rc); });
    EXPECT_EQ(rc, c.read_rc);
    ASSERT_EQ(stats.distinct != nullptr, c.kept) << c.read_rc;
    if (c.kept) {
      EXPECT_EQ(stats.distinct->count, 1);
      EXPECT_EQ(stats.distinct->entries[0].value.integer, 42);
    }
    // Also run on the record left without values, which release has to accept.
    vyr::common::db_stats_release(&stats);
    EXPECT_EQ(stats.distinct, nullptr);
  }
}

}  // namespace

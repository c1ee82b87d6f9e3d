/*
 * Checks the walk over a range of tile levels and the narrowing of a 64-bit tile window to four
 * 32-bit bounds. Walk passes two callbacks, one for a run of rows and one for a commit, which note
 * each call in order and can be told to fail at a given one. Comparing the whole list of calls
 * catches a wrong order as well as a call made after a failure.
 */
#include "vyr/common/raster_tiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/errors.h"

namespace {

using vyr::common::TileLevelRows;

// What the walk asked for, in order: "L<level> r<rows> c<cols>" for a run, "commit".
struct Walk {
  std::vector<std::string> steps;
  int fail_run_at = -1;     // the run (0-based) that fails
  int fail_commit_at = -1;  // the commit (0-based) that fails
  int runs = 0, commits = 0;

  int go(int32_t first, int32_t last, int32_t c0, int32_t r0, int32_t c1, int32_t r1, bool in_transaction) {
    return vyr::common::db_tile_levels_walk(
        first, last, c0, r0, c1, r1, in_transaction,
        [&](const TileLevelRows& t) {
          steps.push_back("L" + std::to_string(t.level) + " r" + std::to_string(t.first_row) + ".." +
                          std::to_string(t.last_row) + " c" + std::to_string(t.first_col) + ".." +
                          std::to_string(t.last_col));
          // The counter is compared before it is raised, so fail_run_at = 1 fails the second run.
          // The default of -1 never matches, as the counter starts at 0.
          return runs++ == fail_run_at ? QO_DB_IO_ERROR : 0;
        },
        [&] {
          steps.push_back("commit");
          return commits++ == fail_commit_at ? QO_LOCK_CONFLICT : 0;
        });
  }
};

TEST(TileLevelsWalk, LevelsHalveAndRunsCommitOutsideAUserTransaction) {
  // The window belongs to the first level walked, and each later level halves it rounding down:
  // rows 4..13 at level 1 become 2..6 and then 1..3. Outside a transaction, 200 rows of 100
  // columns go in runs of 82, 82 and 36 rows, while the next level, 100 rows of 50 columns, fits
  // one run.
  struct Case {
    const char* name;
    int32_t first, last, c0, r0, c1, r1;
    bool in_transaction;
    int fail_run_at, fail_commit_at;
    int rc;
    std::vector<std::string> steps;
  } cases[] = {
      {"a user transaction takes each level whole, bounds halved", 1, 3, 2, 4, 9, 13, true, -1, -1, 0,
       {"L1 r4..13 c2..9", "L2 r2..6 c1..4", "L3 r1..3 c0..2"}},
      {"outside one, each run of rows is committed", 0, 1, 0, 0, 99, 199, false, -1, -1, 0,
       {"L0 r0..81 c0..99", "commit", "L0 r82..163 c0..99", "commit", "L0 r164..199 c0..99", "commit",
        "L1 r0..99 c0..49", "commit"}},
      {"no levels: nothing runs", 2, 1, 0, 0, 7, 7, false, -1, -1, 0, {}},
      {"an empty window runs nothing outside a transaction", 0, 0, 5, 0, 4, 7, false, -1, -1, 0, {}},
      {"a failed run ends the walk uncommitted", 0, 2, 0, 0, 99, 199, false, 1, -1, QO_DB_IO_ERROR,
       {"L0 r0..81 c0..99", "commit", "L0 r82..163 c0..99"}},
      {"a failed run inside a transaction ends it", 0, 2, 0, 0, 7, 7, true, 0, -1, QO_DB_IO_ERROR,
       {"L0 r0..7 c0..7"}},
      {"a failed commit ends the walk", 0, 2, 0, 0, 7, 7, false, -1, 0, QO_LOCK_CONFLICT,
       {"L0 r0..7 c0..7", "commit"}},
  };
  for (const Case& c : cases) {
    Walk w;
    w.fail_run_at = c.fail_run_at;
    w.fail_commit_at = c.fail_commit_at;
    EXPECT_EQ(w.go(c.first, c.last, c.c0, c.r0, c.c1, c.r1, c.in_transaction), c.rc) << c.name;
    EXPECT_EQ(w.steps, c.steps) << c.name;
  }
}

TEST(TileWindowBounds, EachBoundMustFit32Bits) {
  // The sums are done in 64 bits, as adding 1 to INT32_MAX in 32 bits would overflow.
  constexpr int64_t kAbove = int64_t(INT32_MAX) + 1, kBelow = int64_t(INT32_MIN) - 1;
  struct Case {
    QO_TILE_WINDOW window;
    int rc;
  } cases[] = {
      {{3, 4, 5, 6}, 0},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0},
      {{kBelow, 0, 5, 6}, QO_INVALID_PARAM_VALUE},
      {{0, kBelow, 5, 6}, QO_INVALID_PARAM_VALUE},
      {{0, 0, kAbove, 6}, QO_INVALID_PARAM_VALUE},
      {{0, 0, 5, kAbove}, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    // No window in the table has a bound of -9, so a bound still at -9 was not written.
    int32_t b[4] = {-9, -9, -9, -9};
    const QO_TILE_WINDOW& w = c.window;
    ASSERT_EQ(vyr::common::db_tile_window_bounds(w, &b[0], &b[1], &b[2], &b[3]), c.rc)
        << w.min_col << " " << w.min_row << " " << w.max_col << " " << w.max_row;
    if (c.rc == 0) {
      EXPECT_EQ(b[0], w.min_col);
      EXPECT_EQ(b[1], w.min_row);
      EXPECT_EQ(b[2], w.max_col);
      EXPECT_EQ(b[3], w.max_row);
    } else {
      EXPECT_EQ(b[0], -9) << "nothing is written for a window that does not fit";
    }
  }
}

}  // namespace

// What a call found of a raster column's move, as the run's state: the history table's
// kind and mark are taken only from an archived table, and the state found leads the run
// to the history table's column exactly then.
#include <gtest/gtest.h>

#include <string>

#include "vyr/common/raster_migration_found.h"

namespace {

class StepLog : public vyr::common::RasterMigrationSteps {
 public:
  std::string log;
  int migrate(bool h) override { return step("m", h); }
  int reset(bool h) override { return step("r", h); }
  int finish(bool h) override { return step("f", h); }

 private:
  int step(const char* s, bool h) {
    log += std::string(s) + (h ? "h " : " ");
    return 0;
  }
};

TEST(RasterMigrationFound, TheHistoryTableCountsOnlyWhereArchived) {
  struct Case {
    const char* what;
    bool archived;
    int32_t history_kind;
    bool history_pending;
    int32_t kind_read;
    bool pending_read;
    const char* steps;
  };
  // A business column of ST_Raster kind with no mark of its own: only the history
  // table's column can be left to move.
  const Case cases[] = {
      {"archived, history of block kind cut short", true, 1, true, 1, true, "rh mh "},
      {"archived, history already ST_Raster, finished", true, 3, true, 3, true, "fh "},
      {"not archived: a zeroed history record is passed over", false, 0, true, -1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::common::RasterMigrationState s = vyr::common::db_raster_migration_found(3, false, c.archived,
                                                                                 c.history_kind, c.history_pending);
    EXPECT_EQ(s.kind, 3);
    EXPECT_FALSE(s.pending);
    EXPECT_EQ(s.archived, c.archived);
    EXPECT_EQ(s.history_kind, c.kind_read);
    EXPECT_EQ(s.history_pending, c.pending_read);
    EXPECT_FALSE(s.target_for_blocks || s.target_for_st_raster);  // the back-end's to set
    s.target_for_st_raster = true;
    StepLog steps;
    EXPECT_EQ(vyr::common::db_raster_migration_run(s, steps), 0);
    EXPECT_EQ(steps.log, c.steps);
  }
}

}  // namespace

// The order of a raster column's move: which steps run for each storage kind, target and
// mark of the business and history tables, and a failing step ending the move.
#include <gtest/gtest.h>

#include <string>

#include "vyr/common/raster_migration.h"
#include "vyr/errors.h"

namespace {

using vyr::common::RasterMigrationState;

// Records the steps as "m" (migrate), "r" (reset), "f" (finish) with "h" for the history
// table; the step named in fail_at answers -51.
class Recorder : public vyr::common::RasterMigrationSteps {
 public:
  // An empty fail_at makes no step fail, because a step name holds at least one letter.
  std::string log, fail_at;
  int migrate(bool h) override { return step("m", h); }
  int reset(bool h) override { return step("r", h); }
  int finish(bool h) override { return step("f", h); }

 private:
  int step(const std::string& s, bool h) {
    const std::string name = s + (h ? "h" : "");
    // The step is logged before its answer is chosen, so a failing step is itself the last entry:
    // a failed reset logs "r " and the move that would follow is absent.
    log += name + " ";
    return name == fail_at ? QO_DB_IO_ERROR : 0;
  }
};

// By default both targets are open and there is no history table, so a case names only what it
// changes.
RasterMigrationState state(int32_t kind, bool pending, bool archived = false, int32_t history_kind = -1,
                           bool history_pending = false) {
  RasterMigrationState s;
  s.kind = kind;
  s.target_for_blocks = s.target_for_st_raster = true;
  s.pending = pending;
  s.archived = archived;
  s.history_kind = history_kind;
  s.history_pending = history_pending;
  return s;
}

TEST(RasterMigrationOrder, StepsForEachKindAndMark) {
  struct Case {
    const char* what;
    RasterMigrationState s;
    std::string fail_at;
    int rc;
    const char* steps;
  };
  // Only one target flag is cleared in each of these two states. The other stays set, so a refusal
  // shows that the flag belonging to the column's own kind was the one consulted.
  RasterMigrationState wrong_target = state(0, false);
  wrong_target.target_for_blocks = false;
  RasterMigrationState exact_only = state(3, false);
  exact_only.target_for_st_raster = false;
  // To read a row: state(3, true, true, 0) is an ST_Raster column with its mark set and an
  // archived table whose history is of kind 0. The business column is finished first and the
  // history table then moved, which logs "f mh ".
  const Case cases[] = {
      {"block tables", state(0, false), "", 0, "m "},
      {"block tables cut short: taken back, moved again", state(0, true), "", 0, "r m "},
      {"the history table follows while it is of block kind", state(0, false, true, 1), "", 0, "m mh "},
      {"a history table of ST_Raster kind stays", state(0, false, true, 3), "", 0, "m "},
      {"a failed reset moves nothing", state(0, true, true, 0), "r", QO_DB_IO_ERROR, "r "},
      {"a failed move leaves the history table", state(0, false, true, 0), "m", QO_DB_IO_ERROR, "m "},
      {"ST_Raster already, nothing pending", state(3, false), "", 0, ""},
      {"ST_Raster with a replaced column pending: finished", state(3, true, true, 0), "", 0, "f mh "},
      {"the history table's replaced column finished", state(3, false, true, 3, true), "", 0, "fh "},
      {"the history table's cut-short move taken back", state(3, false, true, 0, true), "", 0, "rh mh "},
      {"a history table of another kind stays", state(3, false, true, 2, true), "", 0, ""},
      {"the history table moved later", state(3, false, true, 0), "", 0, "mh "},
      {"a target a block-table column does not take", wrong_target, "", QO_FUNCTION_NOT_SUPPORTED, ""},
      {"a target an ST_Raster column does not take", exact_only, "", QO_FUNCTION_NOT_SUPPORTED, ""},
      {"another storage kind", state(2, false), "", QO_FUNCTION_NOT_SUPPORTED, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    r.fail_at = c.fail_at;
    EXPECT_EQ(vyr::common::db_raster_migration_run(c.s, r), c.rc);
    // The log is compared on refusals too. An empty log beside QO_FUNCTION_NOT_SUPPORTED proves
    // that the target or kind was turned down before a step ran.
    EXPECT_EQ(r.log, c.steps);
  }
}

}  // namespace

// The order of a raster column's move to ST_Raster storage: the business table's column
// first (taken back or finished when an earlier call was cut short), then the history
// table's while it is still of block-table kind.
#include "vyr/common/raster_migration.h"

#include "vyr/errors.h"

namespace vyr::common {

namespace {

constexpr int32_t kKindStRaster = 3;

bool blocks(int32_t kind) { return kind == 0 || kind == 1; }

}  // namespace

int db_raster_migration_run(const RasterMigrationState& s, RasterMigrationSteps& steps) {
  const bool history_blocks = s.archived && blocks(s.history_kind);
  auto then_history = [&] { return history_blocks ? steps.migrate(true) : 0; };
  if (s.kind == 0) {
    if (!s.target_for_blocks) return QO_FUNCTION_NOT_SUPPORTED;
    if (s.pending)
      if (int rc = steps.reset(false)) return rc;
    if (int rc = steps.migrate(false)) return rc;
    return then_history();
  }
  if (s.kind != kKindStRaster || !s.target_for_st_raster) return QO_FUNCTION_NOT_SUPPORTED;
  if (s.pending) {
    if (int rc = steps.finish(false)) return rc;
    return then_history();
  }
  if (!s.archived) return 0;
  if (s.history_pending) {
    if (s.history_kind == kKindStRaster) return steps.finish(true);
    if (!history_blocks) return 0;
    if (int rc = steps.reset(true)) return rc;
    return steps.migrate(true);
  }
  return then_history();
}

}  // namespace vyr::common

#include "vyr/common/raster_migration_found.h"

namespace vyr::common {

RasterMigrationState db_raster_migration_found(int32_t kind, bool pending, bool archived, int32_t history_kind,
                                               bool history_pending) {
  RasterMigrationState s;
  s.kind = kind;
  s.pending = pending;
  s.archived = archived;
  s.history_kind = archived ? history_kind : -1;
  s.history_pending = archived && history_pending;
  return s;
}

}  // namespace vyr::common

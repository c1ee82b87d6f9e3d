// What a call finds of a raster column's move, as the run's state (raster_migration.h):
// the storage kinds and abandoned-move marks of the business table's column and of the
// history table's. Every back-end that moves raster columns reads them the same way;
// the targets it accepts are its own to set.
#pragma once

#include <cstdint>

#include "vyr/common/raster_migration.h"

namespace vyr::common {

// The history table's kind and mark count only where the table is archived: its kind is
// -1 and its mark unset otherwise. Both targets start unset.
RasterMigrationState db_raster_migration_found(int32_t kind, bool pending, bool archived, int32_t history_kind,
                                               bool history_pending);

}  // namespace vyr::common

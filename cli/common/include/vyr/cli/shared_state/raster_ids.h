// A raster column's raster and band ids, drawn one at a time from the id generator of its
// table's registration (id type 3 rasters, 4 bands); the build says how its generator is
// made and dropped.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct RasterIdPolicy {
  // 0 when two names are the same name.
  int (*compare_names)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  // The database a column that names none is in.
  std::u16string (*current_database)(DB_INSTANCE* inst);
  const VYRWCHAR* (*current_user)(DB_INSTANCE* inst);
  // The registration's generator of the id type, its first id `first`.
  int (*create)(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* registration, int64_t first);
  // The id type's ids removed from the registration's generator.
  int (*drop)(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* registration);
};

// The next id; a missing generator is made by the column's owner from start(); -1 for
// another user's missing generator or one that cannot be made.
int db_raster_id_next(const RasterIdPolicy& p, vyr::sm::SharedStateStore& store, DB_INSTANCE* inst,
                      const QO_RASTERCOLUMN* column, int32_t band,
                      int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user, int64_t* id);
// The ids dropped when the current user owns the column; 0 for another user's.
int db_raster_ids_drop(const RasterIdPolicy& p, vyr::sm::SharedStateStore& store, DB_INSTANCE* inst,
                       const QO_RASTERCOLUMN* column, int32_t band);

}  // namespace vyr::cli

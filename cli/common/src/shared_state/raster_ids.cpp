// Raster and band ids from a registration's generator, as every CLI build keeps them.
#include "vyr/cli/shared_state/raster_ids.h"

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// Id types of a raster column's generator: 3 rasters, 4 bands.
int32_t raster_id_type(int32_t band) { return band ? 4 : 3; }

int column_registration(const RasterIdPolicy& p, vyr::sm::SharedStateStore& store, DB_INSTANCE* inst,
                        const QO_RASTERCOLUMN* column, DB_REGINFO* reg) {
  const std::u16string database =
      column->database_name[0] ? vyr::core::wstr(column->database_name) : p.current_database(inst);
  return store.registration_get_by_parts(inst, database.c_str(), column->owner, column->table_name, reg);
}

int take_one(vyr::sm::SharedStateStore& store, DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t type,
             int64_t* id) {
  int64_t got = 0;
  return store.registration_ids_get(inst, reg.database_name, reg.owner, reg.registration_id, type, 1, id, &got);
}

}  // namespace

int db_raster_id_next(const RasterIdPolicy& p, vyr::sm::SharedStateStore& store, DB_INSTANCE* inst,
                      const QO_RASTERCOLUMN* column, int32_t band,
                      int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user, int64_t* id) {
  if (!inst || !column || !id) return QO_INVALID_POINTER;
  *id = 0;
  DB_REGINFO reg{};
  if (int rc = column_registration(p, store, inst, column, &reg)) return rc;
  const int32_t type = raster_id_type(band);
  int rc = take_one(store, inst, reg, type, id);
  if (rc != QO_TABLE_NOEXIST) return rc;
  // Only the column's owner makes its generator.
  if (p.compare_names(inst, column->owner, p.current_user(inst)) != 0 || !start) return QO_FAILURE;
  const int64_t first = start(user, column);
  if (first < 0) return QO_FAILURE;
  rc = p.create(inst, type, &reg, first);
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return QO_FAILURE;
  return take_one(store, inst, reg, type, id) == 0 ? 0 : QO_FAILURE;
}

int db_raster_ids_drop(const RasterIdPolicy& p, vyr::sm::SharedStateStore& store, DB_INSTANCE* inst,
                       const QO_RASTERCOLUMN* column, int32_t band) {
  if (!inst || !column) return QO_INVALID_POINTER;
  if (p.compare_names(inst, column->owner, p.current_user(inst)) != 0) return 0;
  DB_REGINFO reg{};
  if (int rc = column_registration(p, store, inst, column, &reg)) return rc;
  return p.drop(inst, raster_id_type(band), &reg);
}

}  // namespace vyr::cli

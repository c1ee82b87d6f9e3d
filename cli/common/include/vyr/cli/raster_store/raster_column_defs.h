// The raster-column catalogue rows for a CLI back-end: written through their procedures
// inside the update transaction (a duplicate key is the column registered already), read
// by id through the connection's raster-column cache, and the ids of the columns made on
// a base column's views. The calls, the select and the spatial-reference work are the
// caller's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/raster_column_record.h"

namespace vyr::cli {

enum class RasterColumnCall { insert, remove, rename, update, update_migrate };

struct RasterColumnDefPolicy {
  const PrimaryCalls* calls;
  int (*trans_start)(DB_INSTANCE* inst);
  // The procedure calls: insert (id, description, database, owner, table, column, date,
  // keyword, minimum id, base id, mask, srid), delete (id), rename (name, id), update
  // (id, description, keyword, minimum id, mask) and the migration's update (the same
  // and the column name).
  std::u16string (*call)(const DB_INSTANCE* inst, RasterColumnCall which);
  // The row's select up to its condition, and the ids by base column id (one marker).
  std::u16string (*select)(const DB_INSTANCE* inst);
  std::u16string (*view_ids_select)(const DB_INSTANCE* inst);
  int32_t duplicate_key_code;
  // The SRID of a coordinate reference, made when it is new.
  int (*find_srid)(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid);
  // An update's spatial reference written after the row.
  int (*update_spatial_reference)(DB_INSTANCE* inst, QO_RASTERCOLUMN* column);
  // The connected user's privileges on the column's business table.
  int (*check_privileges)(DB_INSTANCE* inst, QO_RASTERCOLUMN* out);
  // An export's failure logged with its message; the code it returns.
  int (*export_failure)(DB_INSTANCE* inst, const char* message, int rc);
  // The read by id's condition after the select.
  const char16_t* by_id_condition = u"   WHERE rastercolumn_id = ? ";
  // The rename procedure takes the id before the name.
  bool rename_id_first = false;
};

int db_sp_rastercolumn_def_update_migrate(const RasterColumnDefPolicy& p, DB_INSTANCE* inst,
                                          const QO_RASTERCOLUMN* column);
// The exports' bodies.
int db_sp_rastercolumn_def_insert(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
int db_sp_rastercolumn_def_delete(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id);
int db_sp_rastercolumn_def_rename(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id,
                                  const VYRWCHAR* new_name);
int db_sp_rastercolumn_def_update(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
int db_rastercolumn_get_info_by_id(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id,
                                   QO_RASTERCOLUMN* column);
int db_view_rastercolumn_get_ids(const RasterColumnDefPolicy& p, DB_INSTANCE* inst, int32_t base_rastercolumn_id,
                                 int32_t* count, int32_t** ids);

}  // namespace vyr::cli

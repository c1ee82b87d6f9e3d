// Which raster column of its tables a stream reads or writes: the first column of the
// stream's list that names a registered table's raster column (or "*"), checked against
// the privilege the stream needs.
#include <string>

#include "raster_store/ora_raster_stream_calls.h"
#include "catalog/ora_names.h"
#include "raster_store/ora_raster_column.h"
#include "stream/ora_stream.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// The answer goes into stream->raster. Finding no raster column is no error: the call returns 0
// and position stays -1.
int rs_stream_resolve_raster_column(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                                    int32_t table_count, const VYRWCHAR* const* tables, int32_t privilege) {
  if (!stream) return QO_INVALID_POINTER;
  OraStreamRaster& r = stream->raster;
  // Reset before the early returns below, so that a result from the stream's previous use cannot
  // be taken for this one's.
  r.position = -1;
  r.column_id = 0;
  r.owner[0] = r.table[0] = r.column[0] = 0;
  r.kind = 0;
  r.uncommitted_tile_bytes = 0;
  r.tile_commit_interval = 4194304;
  DB_INSTANCE* inst = stream->common.instance;
  if (!inst || !tables || table_count <= 0) return 0;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  bool found = false;
  for (int32_t t = 0; t < table_count; ++t) {
    // Tables that are unregistered or have no raster column are skipped without an error.
    if (!tables[t] || !hooks.registration_by_name_hook) continue;
    DB_REGINFO reg{};
    if (hooks.registration_by_name_hook(hooks.server_context, tables[t], &reg) != 0 || !(reg.object_flags & DB_REG_RASTER))
      continue;
    QO_RASTERCOLUMN c{};
    if (int rc = DB_rastercolumn_get_info_by_name(inst, stream, tables[t], nullptr, nullptr, &c)) return rc;
    vyr::core::wcopy(r.owner, QO_LAYER_NAME_LEN, c.owner);
    vyr::core::wcopy(r.table, QO_LAYER_TABLE_LEN, c.table_name);
    vyr::core::wcopy(r.column, QO_LAYER_NAME_LEN, c.column_name);
    // k is the index of the first matching entry. With columns OBJECTID, IMAGE and the raster
    // column IMAGE, k is 1; with "*" alone it is 0.
    int32_t k = -1;
    for (int32_t i = 0; i < column_count && columns && k < 0; ++i) {
      if (!columns[i]) continue;
      const std::u16string_view name(columns[i]);
      if (name == u"*" || db_equal_column_names(name, db_connected_user(inst), c.owner, c.table_name, c.column_name))
        k = i;
    }
    if (k < 0) {
      r.owner[0] = r.table[0] = r.column[0] = 0;
      const int32_t kind = db_raster_storage_kind(c);
      // A GeoRaster or ST_Raster column that the list does not name still leaves its kind here.
      if (kind == kRasterGeoRaster || kind == kRasterStRaster) r.kind = kind;
      continue;
    }
    // A stream handles one raster column, so "*" over two tables with raster columns ends here.
    if (found) return QO_MULTIPLE_RASTER_COLUMNS;
    // One shared bit between the column's permissions and the requested mask is enough.
    if ((c.permissions & privilege) == 0) return QO_NO_PERMISSIONS;
    found = true;
    r.position = k;
    r.column_id = c.rastercolumn_id;
    r.kind = db_raster_storage_kind(c);
  }
  return 0;
}

}  // namespace vyr::ora

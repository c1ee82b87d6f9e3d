#include "vyr/cli/registry/row_query_column.h"

#include <cstdlib>
#include <new>
#include <string>

#include "vyr/backend/raster_storage.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {

int db_registered_table_row_query_column(DB_INSTANCE* inst, const VYRWCHAR* current_user, const DB_REGINFO* reg,
                                         VYRWCHAR* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  column[0] = 0;
  try {
    const std::u16string table = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
    if (reg->object_flags & DB_REG_ROWID_MANAGED) {
      vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, reg->rowid_column);
      return 0;
    }
    if (reg->object_flags & DB_REG_ROWID_COLUMN) {
      const VYRWCHAR* names[] = {reg->rowid_column};
      DB_COLUMN_DEF* defs = nullptr;
      QO_LAYER** layers = nullptr;
      const int rc = DB_table_get_column_defs(inst, nullptr, table.c_str(), reg, 1, names, &defs, &layers);
      if (rc != 0) {
        std::free(defs);
        std::free(layers);
        return rc;
      }
      const DB_COLUMN_DEF d = defs[0];
      std::free(defs);
      std::free(layers);
      if (d.type == DB_CT_SMALLINT || d.type == DB_CT_INTEGER || d.type == DB_CT_INT64 ||
          (d.type == DB_CT_DOUBLE && d.size == 32)) {
        vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, reg->rowid_column);
        return 0;
      }
    }
    if (reg->object_flags & DB_REG_LAYER) {
      QO_LAYER* layer = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), nullptr, current_user, &layer))
        return rc;
      if (!reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
      vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, reg->rowid_column);
      return 0;
    }
    if (reg->object_flags & DB_REG_RASTER) {
      QO_RASTERCOLUMN raster{};
      const int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, current_user, &raster);
      // The record's coordinate reference is the caller's to free.
      if (raster.coordref) KxCoordRefFree(raster.coordref);
      if (rc != 0) return rc;
      vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, raster.column_name);
      return 0;
    }
    return QO_LOG_NO_ROWID_COLUMN;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli

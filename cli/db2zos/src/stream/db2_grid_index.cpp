// A layer's spatial index "A<layer id>_IX1" on DB2 for z/OS: the Spatial Extender's
// ST_create_index builds it with the layer's grid sizes (the back-end writes no CREATE
// INDEX of its own); the sizes are kept as the table's spatial-index metadata row.
#include <new>
#include <string>

#include "catalog/db2_gse.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "stream/db2_grid_index.h"
#include "tables/db2_layer_index_metadata.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kAutoRegistered = 0x20;

}  // namespace

int db_layer_create_grid_index(DB_INSTANCE* inst, const QO_LAYER* layer) {
  const Text index = u"A" + vyr::core::widen(std::to_string(layer->layer_id)) + u"_IX1";
  const int dropped = DB_table_drop_index(inst, nullptr, index.c_str());
  if (layer->eflags & kAutoRegistered) return 0;
  // A drop that found nothing leaves the way free; any other failure skips the index.
  const bool free = dropped == 0 || dropped == QO_INDEX_NOEXIST || dropped == QO_ROW_NOEXIST;
  if (free && layer->gsize1 > 0) {
    const int rc = db_sp_gsespatialindex_def_create(inst, layer, layer->table_name, index.c_str());
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sqltype_create_index Execute Error (%d) creating index %U\n",
                       rc, index.c_str());
      inst->common.xerr.code = rc;
      const Text message = vyr::core::wstr(inst->common.xerr.message) + u" (" + index + u")";
      vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message);
      return rc;
    }
  }
  return db_layer_store_spatial_index_metadata(inst, *layer);
}

}  // namespace vyr::db2

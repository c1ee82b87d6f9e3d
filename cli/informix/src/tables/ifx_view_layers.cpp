// The view layers over a base layer, read from the engine's LAYERS table on the primary
// connection.
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/view_layer_ids.h"
#include "vyr/common/cursor.h"
#include "vyr/errors.h"

extern "C" {

int DB_view_layer_get_ids(DB_INSTANCE* inst, int32_t base_layer_id, int32_t* count, int32_t** ids) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::cli::db_view_layer_get_ids(inst, vyr::informix::db_make_system_table_name(inst, u"layers"),
                                           static_cast<int32_t>(vyr::common::CursorRole::kPrimary), base_layer_id,
                                           count, ids);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

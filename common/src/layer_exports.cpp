// The layer-lookup exports, in an archive member of their own: a library that answers
// them itself can take the cache and the lookups without a second definition of each.
#include <string>

#include "layer_cache_internal.h"
#include "layer_sql.h"
#include "vyr/common/backend.h"
#include "vyr/errors.h"

using namespace vyr::common;

extern "C" {

VYR_EXPORT int DB_layer_get_info(DB_INSTANCE* instance, DB_STREAM* stream, int32_t layer_id,
                                 QO_LAYER** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  try {
    return layer_get_info_by_id(instance, stream, layer_id, out, nullptr);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

VYR_EXPORT int DB_layer_view_get_info(DB_INSTANCE* instance, DB_STREAM* stream,
                                      int32_t layer_id, QO_LAYER* out) {
  if (!out) return QO_INVALID_POINTER;
  try {
    return layer_get_info_by_id(instance, stream, layer_id, nullptr, out);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

VYR_EXPORT int DB_layer_get_info_by_table_name(DB_INSTANCE* instance, DB_STREAM* stream,
                                               const VYRWCHAR* table, const VYRWCHAR* column,
                                               const VYRWCHAR* default_owner, QO_LAYER** out) {
  if (!instance || !out) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(instance);
  *out = nullptr;
  try {
    return lookup_by_table_name(instance, stream, table, column, default_owner, out);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

VYR_EXPORT int DB_layer_first(DB_INSTANCE* instance, QO_LAYER* out) {
  if (!instance || !out) return QO_INVALID_POINTER;
  try {
    BackendServices* be = common_state(instance)->backend;
    std::u16string sql = layer_sql_listing(layer_dialect(be), layer_tables(be, instance),
                                           be->current_database(instance));
    return be->list_layers(instance, sql.c_str(), out);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

VYR_EXPORT int DB_layer_next(DB_INSTANCE* instance, QO_LAYER* out) {
  if (!instance || !out) return QO_INVALID_POINTER;
  try {
    return common_state(instance)->backend->list_layers(instance, nullptr, out);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

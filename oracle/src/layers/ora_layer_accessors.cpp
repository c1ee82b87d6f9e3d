#include "layers/ora_layer_accessors.h"

#include "catalog/ora_names.h"
#include "stream/ora_stream.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::ora {

LAYER_CACHE* db_instance_layer_cache(DB_INSTANCE* inst, LAYER_CACHE** out) {
  LAYER_CACHE* cache = inst ? db_get_layer_cache_handle(inst) : nullptr;
  if (out) *out = cache;
  return cache;
}

std::u16string db_stream_get_user(DB_STREAM* stream) {
  if (!stream) return {};
  if (stream->identity.user && stream->identity.user[0]) return stream->identity.user;
  return db_connected_user(stream->common.instance);
}

int db_registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
  if (!inst || !table || !out) return QO_INVALID_POINTER;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  return hooks.registration_by_name_hook(hooks.server_context, table, out);
}

}  // namespace vyr::ora

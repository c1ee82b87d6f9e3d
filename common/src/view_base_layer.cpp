#include "vyr/common/view_base_layer.h"

#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_view_base_layer(DB_INSTANCE* instance, int32_t base_layer_id,
                       std::u16string (*table_name)(const QO_LAYER& layer), QO_LAYER** layer,
                       DB_REGINFO* base, bool* found) {
  if (!instance || !table_name || !layer || !base || !found) return QO_INVALID_POINTER;
  *found = false;
  *layer = nullptr;
  if (base_layer_id <= 0) return 0;
  int rc = DB_layer_get_info(instance, nullptr, base_layer_id, layer);
  if (rc == QO_LAYER_NOEXIST) return 0;
  if (rc != 0) return rc;
  if (!*layer) return 0;
  const DB_INSTANCE_HOOKS& h = common_state(instance)->hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  const std::u16string table = table_name(**layer);
  if ((rc = h.registration_by_name_hook(h.server_context, table.c_str(), base)) != 0) return rc;
  *found = true;
  return 0;
}

}  // namespace vyr::common

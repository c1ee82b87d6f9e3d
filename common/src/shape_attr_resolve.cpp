#include "vyr/common/shape_attr_resolve.h"

#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_shape_attr_name_resolve(const ShapeAttrResolvePolicy& policy, DB_INSTANCE* instance, const VYRWCHAR* table,
                               const VYRWCHAR* column, int32_t attribute, VYRWCHAR* out) {
  if (out) out[0] = 0;
  if (!instance || !table || !column || !out) return QO_INVALID_POINTER;
  if (attribute < 0 || attribute > kShapeAttrLast) return QO_INVALID_PARAM_VALUE;
  try {
    const std::u16string user = policy.user(instance);
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(instance, nullptr, table, column, user.c_str(), &layer)) return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    if (policy.from_registration(*layer, attribute)) {
      const DB_INSTANCE_HOOKS& hooks = common_state(instance)->hooks;
      if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
      DB_REGINFO reg{};
      if (int rc = hooks.registration_by_name_hook(hooks.server_context, table, &reg)) return rc;
      const VYRWCHAR* name = policy.registration_column ? policy.registration_column(*layer, reg) : reg.rowid_column;
      vyr::core::wcopy(out, DB_TEXT_OUT_LEN, name);
      return 0;
    }
    std::u16string expression;
    if (int rc = policy.expression(*layer, vyr::core::wstr(column), attribute, &expression)) return rc;
    vyr::core::wcopy(out, DB_TEXT_OUT_LEN, expression);
    return 0;
  } catch (...) {
    out[0] = 0;
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common

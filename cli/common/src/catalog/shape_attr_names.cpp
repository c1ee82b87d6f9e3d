#include "vyr/cli/catalog/shape_attr_names.h"

#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

int db_shape_attr_expression(const ShapeAttrPolicy& policy, const DB_INSTANCE_HOOKS& hooks, const VYRWCHAR* table,
                             const VYRWCHAR* column, int32_t attribute, std::u16string* out) {
  out->clear();
  if (attribute < 0 || attribute > kShapeAttrFeatureId) return QO_INVALID_PARAM_VALUE;
  if (attribute == kShapeAttrFeatureId) {
    if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
    DB_REGINFO reg{};
    if (int rc = hooks.registration_by_name_hook(hooks.server_context, table, &reg)) return rc;
    *out = vyr::core::wstr(reg.rowid_column);
    return 0;
  }
  *out = std::u16string(policy.prefix) + policy.functions[attribute] + u"(" + vyr::core::wstr(column) + u")";
  return 0;
}

int db_shape_attr_name_resolve(const ShapeAttrPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* user,
                               const VYRWCHAR* table, const VYRWCHAR* column, int32_t attribute, VYRWCHAR* out) {
  if (out) out[0] = 0;
  if (!inst || !table || !column || !out) return QO_INVALID_POINTER;
  if (attribute < 0 || attribute > kShapeAttrFeatureId) return QO_INVALID_PARAM_VALUE;
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, column, user, &layer)) return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    std::u16string expression;
    if (int rc = db_shape_attr_expression(policy, common_state(inst)->hooks, table, column, attribute, &expression))
      return rc;
    vyr::core::wcopy(out, DB_TEXT_OUT_LEN, expression);
    return 0;
  } catch (...) {
    out[0] = 0;
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli

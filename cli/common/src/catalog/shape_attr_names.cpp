#include "vyr/cli/catalog/shape_attr_names.h"

#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

std::u16string db_shape_attr_call(const ShapeAttrPolicy& policy, std::u16string_view column, int32_t attribute) {
  return std::u16string(policy.prefix) + policy.functions[attribute] + u"(" + std::u16string(column) + u")";
}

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
  *out = db_shape_attr_call(policy, vyr::core::wstr(column), attribute);
  return 0;
}

std::u16string db_shape_attr_user(DB_INSTANCE* inst) { return vyr::common::backend().current_user(inst); }

}  // namespace vyr::cli

#include "catalog/db2_shape_attr.h"

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

// The Spatial Extender's functions and the engine's own (installed beside them), by
// attribute.
constexpr const char16_t* kAttributeFunctions[kShapeAttrFeatureId] = {
    u"VyrNumPoints", u"VyrGeomType", u"ST_MinX", u"ST_MaxX", u"ST_MinY", u"ST_MaxY",       u"ST_MinZ",
    u"ST_MaxZ",      u"ST_MinM",     u"ST_MaxM", u"ST_Area", u"VyrLength", u"VyrAnnotation"};

}  // namespace

int db_shape_attr_expression(const DB_INSTANCE_HOOKS& hooks, const VYRWCHAR* table, const VYRWCHAR* column,
                             int32_t attribute, std::u16string* out) {
  out->clear();
  if (attribute < 0 || attribute > kShapeAttrFeatureId) return QO_INVALID_PARAM_VALUE;
  if (attribute == kShapeAttrFeatureId) {
    if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
    DB_REGINFO reg{};
    if (int rc = hooks.registration_by_name_hook(hooks.server_context, table, &reg)) return rc;
    *out = vyr::core::wstr(reg.rowid_column);
    return 0;
  }
  *out = std::u16string(kSpatialSchema) + u"." + kAttributeFunctions[attribute] + u"(" + vyr::core::wstr(column) +
         u")";
  return 0;
}

}  // namespace vyr::db2

extern "C" {

int DB_dbms_shape_attr_name_resolve(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    int32_t attribute, VYRWCHAR* out) {
  if (out) out[0] = 0;
  if (!inst || !table || !column || !out) return QO_INVALID_POINTER;
  if (attribute < 0 || attribute > vyr::db2::kShapeAttrFeatureId) return QO_INVALID_PARAM_VALUE;
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, column, inst->current_user, &layer))
      return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    std::u16string expression;
    if (int rc = vyr::db2::db_shape_attr_expression(inst->common.hooks, table, column, attribute, &expression))
      return rc;
    vyr::core::wcopy(out, DB_TEXT_OUT_LEN, expression);
    return 0;
  } catch (...) {
    out[0] = 0;
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

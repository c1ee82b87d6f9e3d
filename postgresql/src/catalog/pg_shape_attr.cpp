// The SQL expression of one shape attribute of a layer's spatial column.
#include <string>

#include "connection/pg_instance.h"
#include "catalog/pg_instance_query.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/errors.h"

namespace {

// Function names by attribute id 0..12; id 13 (feature id) is the row-id column.
constexpr const char* kStGeometry[13] = {"st_numpoints", "st_geometrytype", "st_minx", "st_maxx", "st_miny",
                                         "st_maxy",      "st_minz",         "st_maxz", "st_minm", "st_maxm",
                                         "st_area",      "st_length",       "VyrAnnotation"};
constexpr const char* kPostgis[13] = {"st_npoints", "geometrytype", "st_minx", "st_maxx", "st_miny",
                                      "st_maxy",    "st_minz",      "st_maxz", "st_minm", "st_maxm",
                                      "st_area",    "st_length",    "VyrAnnotation"};
constexpr int32_t kFeatureId = 13;

}  // namespace

using namespace vyr::pg;

extern "C" {

int DB_dbms_shape_attr_name_resolve(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    int32_t attribute, VYRWCHAR* out) {
  if (out) out[0] = 0;
  if (!inst || !table || !column || !out) return QO_INVALID_POINTER;
  if (attribute < 0 || attribute > kFeatureId) return QO_INVALID_PARAM_VALUE;
  // The layer look-up goes through the common library's back-end seam, which this
  // back-end does not plug in yet.
  if (!inst->common.backend) return QO_OPERATION_NOT_AVAILABLE;
  VYRWCHAR user[PG_USER_LEN] = {};
  int rc = DB_instance_get_current_user(inst, user);
  if (rc != 0) return rc;
  QO_LAYER* layer = nullptr;
  if ((rc = DB_layer_get_info_by_table_name(inst, nullptr, table, column, user, &layer)) != 0) return rc;
  if (attribute == kFeatureId) {
    // The row-id column of the registration; a table the hook does not know gives its
    // code rather than a name from a record it never filled.
    const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
    if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
    DB_REGINFO reg = {};
    if ((rc = hooks.registration_by_name_hook(hooks.server_context, table, &reg)) != 0) return rc;
    wcopy(out, DB_TEXT_OUT_LEN, reg.rowid_column);
    return 0;
  }
  const char* fn;
  if (layer->eflags & QO_STORAGE_STGEOM_TYPE)
    fn = kStGeometry[attribute];
  else if (layer->eflags & QO_STORAGE_GEOMETRY_TYPE)
    fn = kPostgis[attribute];
  else
    return QO_UNSUPPORTED_STORAGE;
  std::u16string text = widen(fn) + u"(" + std::u16string(column) + u")";
  wcopy(out, DB_TEXT_OUT_LEN, text.c_str());
  return 0;
}

}  // extern "C"

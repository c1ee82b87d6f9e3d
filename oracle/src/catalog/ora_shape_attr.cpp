// The SQL expression of a shape attribute of a layer: the spatial column's member of
// that name, the names differing between ST_Geometry and the other storages; the
// feature id of a native layer is its table's row-id column.
#include <string>

#include "catalog/ora_names.h"
#include "vyr/instance_hooks.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr int32_t kShapeAttrFid = 13;
// The layer's storage bits (its eflags) that change the names.
constexpr int32_t kShapeAttrStGeometry = 0x4000000;
constexpr int32_t kShapeAttrSdoGeometry = 0x8000000;
constexpr const char16_t* kStGeometryAttrs[] = {u"NUMPTS", u"ENTITY", u"MINX", u"MAXX", u"MINY",
                                                u"MAXY",   u"MINZ",   u"MAXZ", u"MINM", u"MAXM",
                                                u"AREA",   u"LEN",    u"ANNO_TEXT", u"FID"};
constexpr const char16_t* kStoredAttrs[] = {u"NUMOFPTS", u"ENTITY",      u"EMINX",       u"EMAXX", u"EMINY",
                                            u"EMAXY",    u"EMINZ",       u"EMAXZ",       u"MIN_MEASURE",
                                            u"MAX_MEASURE", u"AREA",     u"LEN",         u"ANNO_TEXT", u"FID"};
// A view over an SDO_GEOMETRY layer shows its row id under this fixed name.
constexpr const char16_t* kSdoRowidColumn = u"QO_SDO_ROWID";

}  // namespace

extern "C" {

using namespace vyr::ora;

int DB_dbms_shape_attr_name_resolve(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    int32_t attribute, VYRWCHAR* out) {
  if (out) out[0] = 0;
  if (!inst || !table || !column || !out) return QO_INVALID_POINTER;
  if (attribute < 0 || attribute > kShapeAttrFid) return QO_INVALID_PARAM_VALUE;
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, column, db_connected_user(inst).c_str(), &layer))
      return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    const bool st = (layer->eflags & kShapeAttrStGeometry) != 0;
    const bool sdo = (layer->eflags & kShapeAttrSdoGeometry) != 0;
    if (attribute == kShapeAttrFid && (st || sdo)) {
      // The row-id column of the table's registration, from the server's hook.
      const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
      if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
      DB_REGINFO reg{};
      if (int rc = hooks.registration_by_name_hook(hooks.server_context, table, &reg)) return rc;
      const VYRWCHAR* name = (sdo && (reg.object_flags & DB_REG_VIEW)) ? kSdoRowidColumn : reg.rowid_column;
      vyr::core::wcopy(out, DB_TEXT_OUT_LEN, name);
      return 0;
    }
    const std::u16string expression =
        vyr::core::wstr(column) + u"." + (st ? kStGeometryAttrs : kStoredAttrs)[attribute];
    vyr::core::wcopy(out, DB_TEXT_OUT_LEN, expression);
    return 0;
  } catch (...) {
    out[0] = 0;
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

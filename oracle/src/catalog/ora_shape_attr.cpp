// The SQL expression of a shape attribute of a layer: the spatial column's member of
// that name, the names differing between ST_Geometry and the other storages; the
// feature id of a native layer is its table's row-id column.
#include <string>

#include "catalog/ora_names.h"
#include "vyr/instance_hooks.h"
#include "vyr/backend_api.h"
#include "vyr/common/shape_attr_resolve.h"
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

// The feature id of an ST_Geometry or SDO_GEOMETRY layer is the row-id column of the
// table's registration.
bool from_registration(const QO_LAYER& layer, int32_t attribute) {
  return attribute == kShapeAttrFid && (layer.eflags & (kShapeAttrStGeometry | kShapeAttrSdoGeometry)) != 0;
}

const VYRWCHAR* registration_column(const QO_LAYER& layer, const DB_REGINFO& reg) {
  return ((layer.eflags & kShapeAttrSdoGeometry) && (reg.object_flags & DB_REG_VIEW)) ? kSdoRowidColumn
                                                                                     : reg.rowid_column;
}

int expression(const QO_LAYER& layer, std::u16string_view column, int32_t attribute, std::u16string* out) {
  const bool st = (layer.eflags & kShapeAttrStGeometry) != 0;
  *out = std::u16string(column) + u"." + (st ? kStGeometryAttrs : kStoredAttrs)[attribute];
  return 0;
}

constexpr vyr::common::ShapeAttrResolvePolicy kPolicy{vyr::ora::db_connected_user, from_registration,
                                                      registration_column, expression};

}  // namespace

extern "C" {

int DB_dbms_shape_attr_name_resolve(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    int32_t attribute, VYRWCHAR* out) {
  return vyr::common::db_shape_attr_name_resolve(kPolicy, inst, table, column, attribute, out);
}

}  // extern "C"

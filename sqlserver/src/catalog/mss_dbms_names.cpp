// What the server tells its clients about SQL Server names: how a name is qualified, the
// shape-attribute slots, and the SQL expression of one attribute of a layer's shapes.
#include <string>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/shape_attr_resolve.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace {

constexpr int32_t kShapeAttrCount = 14;
constexpr int32_t kFeatureId = 13;

// The pseudo-columns of a layer's shapes kept in the engine's own forms, by attribute.
constexpr const char* kStoredAttributes[kShapeAttrCount] = {
    "numofpts", "entity", "eminx",       "emaxx",       "eminy", "emaxy",    "eminz",
    "emaxz",    "min_measure", "max_measure", "area",  "len",   "anno_text", "fid"};

// The methods of SQL Server's own types that answer an attribute; the rest they lack.
const char* native_method(int32_t attribute) {
  switch (attribute) {
    case 0: return "STNumPoints()";
    case 10: return "STArea()";
    case 11: return "STLength()";
    default: return nullptr;
  }
}

// The feature id of a layer in SQL Server's own types is the row-id column of the
// table's registration.
bool from_registration(const QO_LAYER& layer, int32_t attribute) {
  return attribute == kFeatureId && (layer.eflags & vyr::sqlserver::kLayerNativeStorage) != 0;
}

int expression(const QO_LAYER& layer, std::u16string_view column, int32_t attribute, std::u16string* out) {
  const char* name = (layer.eflags & vyr::sqlserver::kLayerNativeStorage) ? native_method(attribute)
                                                                           : kStoredAttributes[attribute];
  if (!name) return QO_OPERATION_NOT_AVAILABLE;
  *out = std::u16string(column) + u"." + vyr::core::widen(name);
  return 0;
}

constexpr vyr::common::ShapeAttrResolvePolicy kPolicy{vyr::sqlserver::db_current_user_name, from_registration,
                                                      nullptr, expression};

}  // namespace

using namespace vyr::sqlserver;

extern "C" {

// Every part may be qualified: database, owner, table and column, each with ".".
int DB_dbms_get_qualify_rules(int32_t* rules, VYRWCHAR* text) {
  if (!rules || !text) return QO_INVALID_PARAM_VALUE;
  *rules = 0x3F;
  vyr::core::wcopy_utf8(text, 4, "...");
  return 0;
}

int DB_dbms_shape_attr_name_resolve(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    int32_t attribute, VYRWCHAR* out) {
  return vyr::common::db_shape_attr_name_resolve(kPolicy, inst, table, column, attribute, out);
}

}  // extern "C"

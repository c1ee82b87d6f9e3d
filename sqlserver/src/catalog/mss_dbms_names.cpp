// What the server tells its clients about SQL Server names: how a name is qualified, the
// shape-attribute slots, and the SQL expression of one attribute of a layer's shapes.
#include <string>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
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
  if (out) out[0] = 0;
  if (!inst || !table || !column || !out) return QO_INVALID_POINTER;
  if (attribute < 0 || attribute > kFeatureId) return QO_INVALID_PARAM_VALUE;
  try {
    const std::u16string user = db_current_user_name(inst);
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, column, user.c_str(), &layer)) return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    const std::u16string name = vyr::core::wstr(column);
    if (!(layer->eflags & kLayerNativeStorage)) {
      vyr::core::wcopy(out, DB_TEXT_OUT_LEN, name + u"." + vyr::core::widen(kStoredAttributes[attribute]));
      return 0;
    }
    if (attribute == kFeatureId) {
      // The row-id column of the table's registration; a table the hook does not know
      // gives its code rather than a name from a record it never filled.
      const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
      if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
      DB_REGINFO reg = {};
      if (int rc = hooks.registration_by_name_hook(hooks.server_context, table, &reg)) return rc;
      vyr::core::wcopy(out, DB_TEXT_OUT_LEN, reg.rowid_column);
      return 0;
    }
    const char* method = native_method(attribute);
    if (!method) return QO_OPERATION_NOT_AVAILABLE;
    vyr::core::wcopy(out, DB_TEXT_OUT_LEN, name + u"." + vyr::core::widen(method));
    return 0;
  } catch (...) {
    out[0] = 0;
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

// The administrator's read access to a layer's table: the engine's own sessions read
// every layer through the admin schema's user, so a layer's table (or view) grants it
// SELECT when the layer is made, and takes it back when that creation is undone.
#include <string>

#include "layers/pg_layers.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "connection/pg_error.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

using namespace vyr::pg;

namespace {

constexpr int32_t kExistingSpatialTable = 0x20;

}  // namespace

extern "C" {

int DB_layer_grant_vyr_privileges(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t grant) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    const std::u16string admin = db_admin_schema_name(inst);
    // The administrator's own table needs no grant to itself.
    if (vyr::core::wequal_nocase(admin, layer->owner)) return 0;
    std::string table, grantee;
    if (int rc = db_layer_qualified(inst, layer->owner, layer->table_name, &table)) return rc;
    if (int rc = db_layer_ident(inst, admin.c_str(), &grantee)) return rc;
    const std::string sql = grant == 1 ? "GRANT SELECT ON " + table + " TO " + grantee
                                       : "REVOKE SELECT ON " + table + " FROM " + grantee;
    // Inside the caller's transaction: the layer's creation commits or undoes it.
    int rc = db_execute_direct_primary(inst, from_utf8(sql).c_str(), 1, 0);
    if (rc == 0) return 0;
    if (rc == QO_TABLE_NOEXIST || db_layer_xerr_has_state(inst, "42P01")) return QO_TABLE_NOEXIST;
    // A spatial table registered as it stands may belong to someone who keeps its grants.
    if (layer->eflags & kExistingSpatialTable) return 0;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

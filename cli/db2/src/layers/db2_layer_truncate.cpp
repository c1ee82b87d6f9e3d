// A layer's shapes emptied on DB2 (its spatial column set to NULL in the business table
// and, for a versioned table, in its adds table, as one unit of work), the layer emptied
// whole that way, and a grantee's privileges on the layer's table revoked.
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_grants.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_null_shapes.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// An UPDATE that touches no row is no failure.
const vyr::cli::NullShapesForm kNullShapes{
    &db2_primary_calls(),
    [](DB_INSTANCE* inst, const Text& sql) {
      const int rc = db_execute_ddlsql(inst, sql, false, kDb2KeepOpen);
      return rc == kDb2NoRow ? 0 : rc;
    },
    [](DB_INSTANCE* inst) { return inst->user_transaction != 0; }};

// The base table's shapes, then the adds table's, committed together; the first failure
// rolls both back and is returned. Inside the client's transaction nothing is ended.
int null_spatial_column(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO* reg, const VYRWCHAR* filter) {
  const Text owner = db_statement_part(vyr::core::wstr(layer.owner));
  const Text table = db_statement_part(vyr::core::wstr(layer.table_name));
  const Text column = db_statement_part(vyr::core::wstr(layer.spatial_column));
  if (owner.empty() || table.empty() || column.empty()) return QO_INVALID_PARAM_VALUE;
  return vyr::cli::db_layer_null_shapes(kNullShapes, inst, owner + u"." + table, column, reg, filter, [&] {
    return db_make_adds_table_name(inst, reg->registration_id, vyr::core::wstr(layer.database_name), owner);
  });
}

// What the grantee itself was granted on the table is what can be taken: anything else
// asked is refused (-105) before any statement; SELECT stays while a right to change
// rows stays (-441 when that leaves nothing).
int db_layer_revoke_privileges(DB_INSTANCE* inst, const Text& table, int32_t mask, const VYRWCHAR* grantee,
                               int32_t held) {
  mask &= held & vyr::cli::kPrivAll;
  if (mask == 0) return QO_GRANT_REFUSED;
  return vyr::cli::db_table_revoke_held(db_table_revoke_policy(), inst, table.c_str(), mask, grantee, held);
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_layer_null_spatial_column(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* registration,
                                 const VYRWCHAR* filter) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return vyr::db2::null_spatial_column(inst, *layer, registration, filter);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_truncate(DB_INSTANCE* inst, int32_t layer_id, DB_REGINFO* registration) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::db2::db_instance_xerr_clear(inst);
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    return vyr::db2::null_spatial_column(inst, *layer, registration, nullptr);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_revoke_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst || !layer || !grantee) return QO_INVALID_POINTER;
  vyr::db2::db_instance_xerr_clear(inst);
  try {
    const std::u16string owner = vyr::db2::db_statement_part(vyr::core::wstr(layer->owner));
    const std::u16string table = vyr::db2::db_statement_part(vyr::core::wstr(layer->table_name));
    if (owner.empty() || table.empty()) return QO_INVALID_NAME;
    const std::u16string name = owner + u"." + table;
    int32_t held = 0;
    if (int rc = vyr::db2::db_table_grants_to(inst, name.c_str(), grantee, &held)) return rc;
    return vyr::db2::db_layer_revoke_privileges(inst, name, mask, grantee, held);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

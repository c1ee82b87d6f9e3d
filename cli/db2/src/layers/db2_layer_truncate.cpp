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

constexpr int32_t kRegVersioned = 0x8;

// "UPDATE <table> SET <column> = NULL" with the condition in its own parentheses; a
// statement that touches no row is no failure.
int null_column(DB_INSTANCE* inst, const Text& table, const Text& column, const Text& condition) {
  Text sql = u"UPDATE " + table + u" SET " + column + u" = NULL";
  if (!condition.empty()) sql += u" WHERE (" + condition + u")";
  const int rc = db_execute_ddlsql(inst, sql, false, kDb2KeepOpen);
  if (rc == 0 || rc == kDb2NoRow) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_null_spatial_column() Error executing SQL (%d).\n", rc);
  return rc;
}

// The base table's shapes, then the adds table's, committed together; the first failure
// rolls both back and is returned. Inside the client's transaction nothing is ended.
int null_spatial_column(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO* reg, const VYRWCHAR* filter) {
  const Text owner = db_statement_part(vyr::core::wstr(layer.owner));
  const Text table = db_statement_part(vyr::core::wstr(layer.table_name));
  const Text column = db_statement_part(vyr::core::wstr(layer.spatial_column));
  if (owner.empty() || table.empty() || column.empty()) return QO_INVALID_PARAM_VALUE;
  // No condition is the whole table; a condition given must be one.
  Text condition;
  if (filter) {
    if (int rc = vyr::common::db_sql_edit_where(filter, &condition)) return rc;
    if (condition.empty() || vyr::common::db_sql_count_markers(condition) > 0) return QO_INVALID_PARAM_VALUE;
  }
  const bool versioned = reg && (reg->object_flags & kRegVersioned) && reg->registration_id > 0;
  const Text adds =
      versioned ? db_make_adds_table_name(inst, reg->registration_id, vyr::core::wstr(layer.database_name), owner)
                : Text();
  int rc = null_column(inst, owner + u"." + table, column, condition);
  if (rc == 0 && versioned) rc = null_column(inst, adds, column, condition);
  if (inst->user_transaction) return rc;
  if (rc != 0) {
    (void)db2_primary_calls().rollback(inst);
    return rc;
  }
  return db2_primary_calls().commit(inst) == 0 ? 0 : int(QO_DB_IO_ERROR);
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

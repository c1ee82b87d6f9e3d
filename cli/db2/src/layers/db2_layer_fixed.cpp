// Grants on a layer's table (the administrator's read access among them), its metadata
// rows and cached record gone with it. The Spatial Extender keeps the shapes in the
// business table: the layer exports answered without the DBMS are common's
// (common/exports/layers_in_business_table).
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "stream/db2_metadata_rows.h"
#include "tables/db2_table_grants.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {

constexpr int32_t kSelect = 0x2, kWriters = 0x4 | 0x8 | 0x10;

// The layer's table as a statement names it; "" for a name that is no DB2 identifier.
std::u16string layer_table(const QO_LAYER& layer) {
  const std::u16string owner = vyr::db2::db_statement_part(vyr::core::wstr(layer.owner));
  const std::u16string table = vyr::db2::db_statement_part(vyr::core::wstr(layer.table_name));
  return owner.empty() || table.empty() ? std::u16string() : owner + u"." + table;
}

}  // namespace

extern "C" {

// The table's grant: a writer always reads too; a grantee DB2 refuses is -105.
int DB_layer_grant_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, int32_t grant_option,
                          const VYRWCHAR* grantee) {
  if (!inst || !layer || !grantee) return QO_INVALID_POINTER;
  const std::u16string table = layer_table(*layer);
  if (table.empty()) return QO_INVALID_NAME;
  if (mask & kWriters) mask |= kSelect;
  const int rc = vyr::db2::db_table_grant_access(inst, table.c_str(), mask, grant_option != 0, grantee);
  return rc == QO_NO_PERMISSIONS ? QO_GRANT_REFUSED : rc;
}

int DB_layer_grant_vyr_privileges(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t grant) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  // The names reach the text only as DB2 identifiers.
  const std::u16string object = layer_table(*layer);
  if (object.empty()) return QO_INVALID_NAME;
  const std::u16string sql =
      grant == 1 ? u"GRANT SELECT ON " + object + u" TO USER VYR" : u"REVOKE SELECT ON " + object + u" FROM USER VYR";
  const int rc = vyr::db2::db_execute_ddlsql(inst, sql, false, 1);
  if (rc == 0 || rc == QO_NO_PERMISSIONS) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_grant_vyr_privileges: Execute Immediate error (%d).\n", rc);
  if (rc == QO_TABLE_NOEXIST) return rc;
  inst->common.xerr.dbms_code = rc;
  return QO_DB_IO_ERROR;
}

// A table's layer has no tables of its own: its table is locked while the spatial
// index goes (a table gone already is no failure), then the cached record; the commit
// releases the lock.
int DB_layer_drop_tables(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  QO_LAYER* cached = nullptr;
  if (DB_layer_get_info(inst, nullptr, layer_id, &cached) == 0 && cached) {
    const std::u16string table = layer_table(*cached);
    const int locked =
        table.empty() ? int(QO_INVALID_NAME)
                      : vyr::db2::db_execute_ddlsql(inst, u"LOCK TABLE " + table + u" IN EXCLUSIVE MODE ", false,
                                                    vyr::db2::kDb2KeepOpen);
    if (locked != 0 && locked != QO_TABLE_NOEXIST && locked != vyr::db2::kDb2NoRow)
      (void)vyr::db2::db2_primary_calls().commit(inst);
    (void)DB_layer_disable_attr_indices(inst, layer_id);
  }
  const int rc = db_layer_cache_remove(inst, layer_id);
  if (!inst->user_transaction && vyr::db2::db2_primary_calls().commit(inst) != 0) return QO_DB_IO_ERROR;
  return rc;
}

// The layer's metadata rows (its spatial index's among them), the names bound.
int DB_layer_delete_sqltype_metadata(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  const std::u16string database = vyr::core::wstr(layer->database_name[0] ? layer->database_name : inst->database);
  const int rc = vyr::db2::db_metadata_delete_by_query(
      inst,
      u"SELECT record_id FROM " + vyr::db2::db_make_system_table_name(inst, vyr::db2::SystemTable::kMetadata) +
          u" WHERE object_name = ? AND object_owner = ? AND object_database = ?",
      {vyr::core::wstr(layer->table_name), vyr::core::wstr(layer->owner), database});
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_procedure metadata_delete_by_query error.\n");
  return rc;
}

}  // extern "C"

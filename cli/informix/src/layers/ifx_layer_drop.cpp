// The last step of a layer's deletion on Informix: its business table locked, its R-tree
// index dropped and the layer out of the instance's cache; the commit ends the lock. A
// lock the DBMS refuses ends it with nothing changed and the transaction left open.
#include <new>
#include <string>

#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_statement.h"
#include "layers/ifx_layer_indexes.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::informix {

int db_layer_lock_table(DB_INSTANCE* inst, const QO_LAYER* layer) {
  const std::u16string table = db_layer_make_table_name(layer);
  if (table.empty()) return QO_INVALID_PARAM_VALUE;
  const int rc = db_execute_ddlsql(inst, u"LOCK TABLE " + table + u" IN EXCLUSIVE MODE ", true, kKeepOpen);
  if (rc == 0 || rc == kNoRowTouched || rc == QO_TABLE_NOEXIST) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_lock_table: lock error (%d).\n", rc);
  return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
}

namespace {

int drop_layer_tables(DB_INSTANCE* inst, int32_t layer_id) {
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  if (int rc = db_layer_lock_table(inst, layer)) return rc;
  // Dropped inside the lock's transaction: its commit would end the lock.
  (void)db_layer_drop_rtree_index(inst, layer, kKeepOpen);
  const int removed = db_layer_cache_remove(inst, layer_id);
  // Inside the user's transaction its own commit ends the lock.
  if (!inst->user_trans_active)
    if (int rc = ifx_primary_calls().commit(inst)) return rc;
  return removed;
}

}  // namespace

}  // namespace vyr::informix

extern "C" int DB_layer_drop_tables(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::informix::drop_layer_tables(inst, layer_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

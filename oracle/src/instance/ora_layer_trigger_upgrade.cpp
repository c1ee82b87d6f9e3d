// Cascade-delete triggers of an older release made again: a helper function in the
// admin schema finds the triggers without the current body's marker, and each binary
// layer's trigger is replaced. The helper is dropped again on every path.
#include <string>

#include "catalog/ora_ddl_names.h"
#include "layers/ora_layer_storage.h"
#include "statement/ora_cursor.h"
#include "statement/ora_sql_resources.h"
#include "statement/ora_vya.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

extern "C" {

int DB_layer_upgrade_user_triggers(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  using namespace vyr::ora;
  const std::u16string& a = inst->admin_schema;
  if (int rc = db_ddl_name_check(a)) return rc;
  const std::u16string function = a + u".GET_TRIGGER_VERSION";
  const int created =
      db_execute_immediate(inst, db_sql_object_text(inst, "GET_TRIGGER_VERSION").c_str(), 1, kExecEndsTransaction);
  if (created != 0) return created;
  // The helper goes from the schema it was made in, not the session's.
  auto drop = [&](int rc) {
    const DB_XERR kept = inst->common.xerr;
    db_execute_immediate(inst, (u"DROP FUNCTION " + function).c_str(), 1, kExecEndsTransaction);
    if (rc != 0) inst->common.xerr = kept;
    return rc;
  };
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT B.OWNER, B.TABLE_NAME  FROM ALL_TRIGGERS A, " + a +
                         u".LAYERS B WHERE A.OWNER = B.OWNER AND  B.LAYER_ID = SUBSTR(A.TRIGGER_NAME, 19) AND       "
                         u"A.TRIGGER_NAME LIKE 'SPCOL_DEL_CASCADE_%' AND       " +
                         function + u"(A.TRIGGER_NAME) = 0");
  if (rc != 0) return drop(QO_DB_IO_ERROR);
  for (rc = c.execute(); rc == 0; rc = c.fetch()) {
    VYRWCHAR owner[32] = {}, table[160] = {};
    int ind = 0;
    if (c.getWString(1, &ind, owner, 32) != 0 || c.getWString(2, &ind, table, 160) != 0) continue;
    QO_LAYER* layer = nullptr;
    if (DB_layer_get_info_by_table_name(inst, nullptr, table, nullptr, owner, &layer) != 0 || !layer) continue;
    if (db_storage_kind_of(layer->eflags) & kStorageBinaryKinds) {
      const QO_LAYER copy = *layer;
      DB_layer_create_user_trigger(inst, &copy);
    }
  }
  return drop(rc == QO_NO_MORE_ROWS ? 0 : QO_DB_IO_ERROR);
}

}  // extern "C"

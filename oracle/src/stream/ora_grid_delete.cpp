/*
 * Deletes the grid index rows of a list of features in two steps. db_init_delete_spix_array comes
 * first: it settles the table's registration and caches a prepared cursor under its id.
 * db_execute_delete_spix_array then finds that cursor by the same id, binds a new collection of
 * ids and runs it. The steps share only the connection's cursor cache and the DB_REGINFO the
 * caller carries from one to the other.
 */
#include "stream/ora_grid_delete.h"

#include <string>

#include "catalog/ora_object_names.h"
#include "statement/ora_error.h"
#include "statement/ora_objects.h"
#include "stream/ora_query_cursors.h"
#include "stream/ora_state_edit.h"
#include "stream/ora_stream.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

std::u16string db_delete_spix_array_sql(DB_INSTANCE* inst, const std::u16string& grid_table) {
  // The hint has the optimizer plan for about 10 ids, as the size of a bound collection is not in
  // the text; it affects the plan, not which rows go. An id given twice does no harm inside IN.
  return u"DELETE FROM " + grid_table +
         u" WHERE sp_fid IN (select /*+ CARDINALITY (t 10) */ t.column_value from table (CAST (:numtab as " +
         inst->admin_schema + u".vyrnumtab)) t)";
}

int32_t S_prepare_delete_spix_array(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::u16string& sql) {
  DB_GENERIC_CURSOR* node = nullptr;
  bool made = false;
  return db_cache_generic_statement(inst, reg.registration_id, kGridDeleteQueryType, sql, 1, sizeof(void*), &node,
                                    &made);
}

int32_t S_execute_delete_spix_array(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t count, const int64_t* ids) {
  DB_GENERIC_CURSOR* node = nullptr;
  if (int32_t rc = db_cache_find_generic_cursor(inst, reg.registration_id, kGridDeleteQueryType, &node)) return rc;
  if (!node->owned) return -1;
  OCIType* type = nullptr;
  const std::string name = vyr::core::narrow(inst->admin_schema.c_str()) + ".VYRNUMTAB";
  void* numtab = nullptr;
  if (db_type_get_tdo(inst, name.c_str(), &type) != 0 ||
      db_object_new(inst, OCI_TYPECODE_TABLE, type, &numtab) != OCI_SUCCESS || !numtab)
    return QO_DB_IO_ERROR;
  // From here on numtab has to reach db_object_free below, so later failures set rc instead of
  // returning.
  int32_t rc = 0;
  // The first id that fails ends the loop, and the rc checks below then skip bind and execute: a
  // half-filled collection deletes nothing.
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    OCINumber number;
    if (db_number_from_int64(inst, ids[i], 1, &number) != OCI_SUCCESS ||
        db_coll_append(inst, &number, static_cast<OCIColl*>(numtab)) != 0)
      rc = QO_DB_IO_ERROR;
  }
  // Bound again on each call, because the collection is new each time and the bind is given the
  // address of this call's local pointer.
  if (rc == 0 && db_vya_bind_object(&node->statement, ":numtab", type, &numtab, SQLT_NTY, nullptr) != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &node->statement);
    db_instance_set_dbms_error(inst, &e);
    rc = QO_DB_IO_ERROR;
  }
  if (rc == 0) {
    // No row of a feature that was never indexed is no fault.
    const int32_t status = db_vya_execute_stmt(&node->statement, 1, kExecDefault);
    if (status != 0 && status != 1403) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_execute_delete_spix_array: OCI Execute Error (%d)\n",
                       inst->common.xerr.dbms_code);
      rc = QO_DB_IO_ERROR;
    }
  }
  db_object_free(inst, numtab);
  if (rc == 0) db_cache_generic_release(inst, node);
  return rc;
}

int32_t db_init_delete_spix_array(DB_STREAM* s, const QO_LAYER* layer, const DB_REGINFO* known, DB_REGINFO* reg) {
  DB_INSTANCE* inst = s->common.instance;
  if (known) {
    *reg = *known;
  } else {
    const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
    if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
    const std::u16string table = db_make_two_part_name(layer->owner, layer->table_name);
    if (int32_t rc = hooks.registration_by_name_hook(hooks.server_context, table.c_str(), reg)) return rc;
  }
  // The registration is that of the layer's table, while the rows deleted are in its index table:
  // for layer 42, S42 under the same owner.
  const std::u16string grid = db_make_two_part_name(layer->owner, u"S" + vyr::core::widen(std::to_string(layer->layer_id)));
  const int32_t rc = S_prepare_delete_spix_array(inst, *reg, db_delete_spix_array_sql(inst, grid));
  // Only this code comes with a DBMS error in the instance; for another one the instance may still
  // hold an older error.
  if (rc == QO_DB_IO_ERROR) s->common.xerr = inst->common.xerr;
  return rc;
}

int32_t db_execute_delete_spix_array(DB_STREAM* s, const DB_REGINFO& reg, int32_t count, const int64_t* ids) {
  // An empty list succeeds before the cursor is looked up, so it needs no prepared delete.
  if (count <= 0) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const int32_t rc = S_execute_delete_spix_array(inst, reg, count, ids);
  if (rc == QO_DB_IO_ERROR) s->common.xerr = inst->common.xerr;
  return rc;
}

}  // namespace vyr::ora

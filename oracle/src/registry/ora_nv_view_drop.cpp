/*
 * Sends one DDL statement at a time to Oracle, turns the outcome into a product code, and builds
 * the edit view's removal on that. The names are checked before any statement runs; then the
 * triggers and the view are dropped in turn, a failure being remembered instead of ending the run.
 * The steps share the extended error in inst->common.xerr, so the closing spatial cleanup restores
 * it.
 */
#include "registry/ora_nv_view_drop.h"

#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_accessors.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_sdo_metadata.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

}  // namespace

int db_nvv_view_names(const DB_REGINFO& r, const U& view, NvvViewNames* n) {
  n->owner = vyr::core::wstr(r.owner);
  n->table = vyr::core::wstr(r.table_name);
  n->qualified = n->owner + u"." + n->table;
  n->view = view;
  // Owner and table are checked together, as the one qualified name.
  for (const U* name : {&n->qualified, &n->view})
    if (int rc = db_ddl_name_check(*name)) return rc;
  return 0;
}

int S_execute_ddlsql(DB_INSTANCE* inst, const U& sql, const U& failure, int32_t kind) {
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kind);
  switch (ora) {
    // These outcomes go back unlogged, with nothing written to the extended error here.
    case 0: case 2273: case 2429:
    case QO_TRANS_IN_PROGRESS: case QO_OBJECT_EXISTS: case QO_SQL_SYNTAX_ERROR: case QO_COLUMN_NOEXIST:
    case QO_TABLE_NOEXIST: case QO_NO_PERMISSIONS:
      return ora;
    // A sequence that is not there is as missing as a table (a history's row-id sequence
    // is made only when its first id is drawn).
    case 942: case 2289: return QO_TABLE_NOEXIST;
    case 1031: return QO_NO_PERMISSIONS;
    default: break;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_ddlsql (\"%U\") Execute Immediate error (%d).\n%U\n",
                   sql.c_str(), ora, failure.c_str());
  DB_XERR& x = inst->common.xerr;
  x.code = QO_DB_IO_ERROR;
  // A DBMS code already recorded is kept; only a 0 is replaced by ora.
  if (x.dbms_code == 0) x.dbms_code = ora;
  vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, failure.c_str());
  return QO_DB_IO_ERROR;
}

int db_archive_drop_nv_view(DB_INSTANCE* inst, const DB_REGINFO& r, const U& view_name) {
  NvvViewNames n;
  if (int rc = db_nvv_view_names(r, view_name, &n)) return rc;
  int first = 0;
  for (int kind : {kNvvInsert, kNvvUpdate, kNvvDelete}) {
    U name;
    db_make_nvv_trigger_name(r.registration_id, kind, &name);
    const int rc = S_execute_ddlsql(inst, u"DROP TRIGGER " + n.owner + u"." + name,
                                    u"Failed to drop NVV trigger " + name + u" on " + n.owner + u"." + n.view);
    // The loop goes on after a failure: with -51 from the insert trigger and 0 from the view, the
    // result is still -51.
    if (!first) first = rc;
  }
  const int rc = S_execute_ddlsql(inst, u"DROP VIEW " + n.owner + u"." + n.view + u" ",
                                  u"Failed to drop NV archive view for table " + n.qualified);
  // The view's own Oracle Spatial row goes with it; a row already gone changes nothing.
  QO_LAYER* layer = nullptr;
  if (db_registration_layer(inst, &r, &layer) == 0 && layer && (layer->eflags & kStorageSdoGeometry)) {
    // The metadata delete may overwrite the error that explains first or rc, and its own result is
    // ignored.
    const DB_XERR kept = inst->common.xerr;
    db_sqltype_delete_sdo_geom_metadata(inst, n.view.c_str(), layer->spatial_column, inst->dbms_release);
    inst->common.xerr = kept;
  }
  return first ? first : rc;
}

}  // namespace vyr::ora

// The primary connection's transactions: autocommit, commit and rollback through the
// driver, at the level the instance asked for.
#include "connection/mss_connect.h"
#include "connection/mss_driver_attrs.h"
#include "connection/mss_errors.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// The failure of a call on the primary connection: its diagnostic into the extended
// error (a lost connection names the primary), the mapped code returned.
int primary_failed(DB_INSTANCE* inst) {
  DB_ODBC_ERROR block;
  int rc = db_odbc_get_error(inst, SQL_HANDLE_DBC, inst->primary, inst->primary, &block, nullptr);
  db_instance_set_dbms_error(inst, block);
  return rc;
}

int end_tran(DB_INSTANCE* inst, SQLSMALLINT kind) {
  if (!inst->primary) return QO_DB_CONNECTION_LOST;
  if (!SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, kind == SQL_COMMIT))) return primary_failed(inst);
  return 0;
}

}  // namespace

int db_set_autocommit(DB_INSTANCE* inst, bool on) {
  if (!inst->primary) return QO_DB_CONNECTION_LOST;
  SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  if (!SQL_SUCCEEDED(vyr::odbc::cli_set_connect_attr(inst->primary, SQL_ATTR_AUTOCOMMIT, value)))
    return primary_failed(inst);
  return 0;
}

int db_trans_start(DB_INSTANCE* inst) {
  if (inst->current_level != 2 && !inst->trans_active) {
    if (int rc = db_set_autocommit(inst, false)) return rc;
  }
  if (int rc = end_tran(inst, SQL_COMMIT)) return rc;
  ++inst->trans_starts;
  inst->trans_active = 1;
  return 0;
}

int db_set_isolation_attribute(DB_INSTANCE* inst, int32_t level) {
  SQLULEN value = SQL_TXN_READ_COMMITTED;
  if (level == 2) value = SQL_TXN_READ_UNCOMMITTED;
  if (level == 3) value = driver::kTxnSnapshot;
  if (!SQL_SUCCEEDED(vyr::odbc::cli_set_connect_attr(inst->primary, SQL_ATTR_TXN_ISOLATION, value)))
    return primary_failed(inst);
  return 0;
}

int db_trans_start_at_level(DB_INSTANCE* inst) {
  if (int rc = db_set_isolation_attribute(inst, inst->requested_level)) return rc;
  if (int rc = db_set_autocommit(inst, false)) return rc;
  if (int rc = end_tran(inst, SQL_COMMIT)) return rc;
  ++inst->trans_starts;
  inst->trans_active = 1;
  return 0;
}

int db_trans_commit(DB_INSTANCE* inst) {
  if (!inst->trans_active) return 0;
  int rc = end_tran(inst, SQL_COMMIT);
  if (rc != 0) return rc;
  ++inst->trans_commits;
  // At level 2 the primary's transactions follow one another, as after a rollback: the
  // next start turns no autocommit off, so none is turned on here, or every later write,
  // a user's transaction's too, would be committed as it is made.
  if (inst->current_level == 2) return 0;
  // A failure to return to autocommit is recorded; the transaction is over all the same.
  rc = db_set_autocommit(inst, true);
  inst->trans_active = 0;
  return rc;
}

int db_trans_rollback(DB_INSTANCE* inst) {
  int rc = end_tran(inst, SQL_ROLLBACK);
  if (rc != 0) return rc;
  ++inst->trans_rollbacks;
  if (inst->trans_keep || inst->current_level == 2) {
    inst->trans_active = 1;
    return 0;
  }
  rc = db_set_autocommit(inst, true);
  inst->trans_active = 0;
  return rc;
}

int db_trans_rollback_work(DB_INSTANCE* inst) {
  inst->trans_keep = 0;
  return db_trans_rollback(inst);
}

int db_trans_in_user_transaction(const DB_INSTANCE* inst) { return inst->user_trans_active; }

namespace {

// Counts operations against the AUTOCOMMIT interval: true when the interval is reached
// (the count starts again).
bool count_operations(DB_INSTANCE* inst, int32_t operations) {
  if (inst->autocommit_interval <= 0) return false;
  inst->autocommit_count += operations;
  if (inst->autocommit_count < inst->autocommit_interval) return false;
  inst->autocommit_count = 0;
  return true;
}

}  // namespace

int db_trans_autocommit_due(DB_INSTANCE* inst) { return count_operations(inst, 1) ? 1 : 0; }

int db_trans_auto_commit(DB_INSTANCE* inst, int32_t operations) {
  if (inst->user_trans_active && !count_operations(inst, operations)) return 0;
  if (inst->current_level == 2 || inst->trans_keep) {
    int rc = db_trans_start(inst);
    if (rc == 0) ++inst->trans_commits;
    return rc;
  }
  return db_trans_commit(inst);
}

int db_trans_auto_commit_two_ops(DB_INSTANCE* inst) { return db_trans_auto_commit(inst, 2); }

int db_trans_commit_or_restart(DB_INSTANCE* inst) {
  if (inst->current_level == 2) {
    int rc = db_trans_start(inst);
    if (rc == 0) ++inst->trans_commits;
    return rc;
  }
  return db_trans_commit(inst);
}

void db_apply_isolation_model(DB_INSTANCE* inst) {
  int32_t model = inst->isolation_setting == 1 ? 1 : 2;
  inst->isolation_model = inst->current_model = model;
  inst->requested_level = inst->current_level = model;
  if (model == 1) inst->default_cursor_limit = 0;
}

}  // namespace vyr::sqlserver

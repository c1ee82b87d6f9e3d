/*
 * Decides when work on the primary connection is committed or rolled back, steered by the
 * instance's user_transaction flag. While the flag is off, each request boundary commits; once a
 * user transaction is open, boundaries do nothing and the work waits for the client's commit or
 * rollback, or for the counted interval. Both ways of ending go through one commit and one
 * rollback helper, which also clear the moment held on the instance.
 */
#include "transactions/db2_transactions.h"

#include "connection/db2_cli_profile.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::db2 {

namespace {

// Outside a user transaction each request ends what the one before left open.
int request_boundary(DB_INSTANCE* inst) { return inst->user_transaction ? 0 : db_commit_ddlsql(inst); }

// Inside a user transaction the request's work stays pending, and 0 is returned although nothing
// was undone.
int request_rollback(DB_INSTANCE* inst) {
  if (inst->user_transaction || !inst->transactions_supported) return 0;
  return db_rollback_ddlsql(inst);
}

// With an interval of 5 and a step of 2 the count runs 2, 4, 6: the third call commits and the
// count restarts at 0, not 1.
int count_operations(DB_INSTANCE* inst, int step) {
  if (!inst->user_transaction) return db_commit_ddlsql(inst);
  if (inst->autocommit_interval <= 0) return 0;
  inst->autocommit_count += step;
  if (inst->autocommit_count < inst->autocommit_interval) return 0;
  inst->autocommit_count = 0;
  return db_commit_ddlsql(inst);
}

}  // namespace

// Whatever ends the primary's transaction ends the moment its archived edits shared.
int db_commit_ddlsql(DB_INSTANCE* inst) {
  // Cleared before the call, so the moment is gone even when the commit fails.
  inst->user_transaction_moment = SQL_TIMESTAMP_STRUCT{};
  return db2_cli_profile().commit_primary(inst) ? QO_DB_IO_ERROR : 0;
}

int db_rollback_ddlsql(DB_INSTANCE* inst) {
  inst->user_transaction_moment = SQL_TIMESTAMP_STRUCT{};
  return db2_cli_profile().rollback_primary(inst) ? QO_DB_IO_ERROR : 0;
}

int db_ddl_unit_end(DB_INSTANCE* inst, int rc) {
  if (rc == 0) return db_commit_ddlsql(inst);
  // The rollback may write its own extended error, so the one that explains rc is put back
  // afterwards.
  const DB_XERR kept = inst->common.xerr;
  (void)db_rollback_ddlsql(inst);
  inst->common.xerr = kept;
  return rc;
}

int db_trans_auto_commit_control_pair(DB_INSTANCE* inst) { return inst ? count_operations(inst, 2) : QO_INVALID_POINTER; }

// Uses the same counter as count_operations but does not look at user_transaction. With an
// interval of 3 the calls return 0, 0, 1; a null instance gives 0.
int db_trans_autocommit_due(DB_INSTANCE* inst) {
  if (!inst || inst->autocommit_interval <= 0) return 0;
  if (++inst->autocommit_count < inst->autocommit_interval) return 0;
  inst->autocommit_count = 0;
  return 1;
}

int db_trans_in_user_trans(const DB_INSTANCE* inst) { return inst ? inst->user_transaction : 0; }

}  // namespace vyr::db2

extern "C" {

int DB_trans_updt_start(DB_INSTANCE* inst) { return inst ? vyr::db2::request_boundary(inst) : QO_INVALID_POINTER; }
int DB_trans_updt_commit(DB_INSTANCE* inst) { return DB_trans_updt_start(inst); }
int DB_trans_def_start(DB_INSTANCE* inst) { return DB_trans_updt_start(inst); }
int DB_trans_defwr_start(DB_INSTANCE* inst) { return DB_trans_updt_start(inst); }

int DB_trans_def_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // Only the code is reset, and this happens inside a user transaction too.
  inst->common.xerr.code = 0;
  return vyr::db2::request_boundary(inst);
}

int DB_trans_updt_rollback(DB_INSTANCE* inst) { return inst ? vyr::db2::request_rollback(inst) : QO_INVALID_POINTER; }
int DB_trans_def_rollback(DB_INSTANCE* inst) { return DB_trans_updt_rollback(inst); }

int DB_trans_user_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // Work left open earlier is committed so that it does not become part of the client's
  // transaction. The flag is set even if that commit fails; starting again inside an open
  // transaction commits nothing but restarts the moment and the count.
  const int rc = inst->user_transaction ? 0 : vyr::db2::db_commit_ddlsql(inst);
  inst->user_transaction = 1;
  inst->user_transaction_moment = SQL_TIMESTAMP_STRUCT{};
  inst->autocommit_count = 0;
  return rc;
}

int DB_trans_user_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // The flag goes down whatever the commit returns, so a failed commit still leaves the instance
  // outside a user transaction.
  inst->user_transaction = 0;
  const int rc = vyr::db2::db_commit_ddlsql(inst);
  inst->autocommit_count = 0;
  return rc;
}

int DB_trans_user_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->user_transaction = 0;
  const int rc = inst->transactions_supported ? vyr::db2::db_rollback_ddlsql(inst) : 0;
  inst->autocommit_count = 0;
  return rc;
}

// The interval is the engine's own count of operations: the DBMS's autocommit stays off
// on the primary connection whatever it is (the driver's answer changes nothing).
int DB_trans_set_autocommit(DB_INSTANCE* inst, int32_t interval) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->primary) (void)vyr::odbc::cli_set_connect_attr(inst->primary, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
  // Zero or a negative interval turns the counted commits off.
  inst->autocommit_interval = interval;
  return 0;
}

int DB_trans_get_autocommit(DB_INSTANCE* inst, int32_t* interval) {
  if (!inst || !interval) return QO_INVALID_POINTER;
  *interval = inst->autocommit_interval;
  return 0;
}

int DB_trans_auto_commit_control(DB_INSTANCE* inst) {
  return inst ? vyr::db2::count_operations(inst, 1) : QO_INVALID_POINTER;
}

}  // extern "C"

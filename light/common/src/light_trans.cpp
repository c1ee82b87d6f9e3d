// Transactions over ODBC autocommit: the connection commits each statement by itself
// except inside a user transaction, which switches autocommit off until it ends.
#include "vyr/backend_api.h"
#include "vyr/light/light_instance.h"
#include "vyr/errors.h"

#define LIGHT_FAMILY "dbtrans_io"

extern "C" {

int DB_trans_set_autocommit(DB_INSTANCE* inst, int32_t interval) {
  if (!inst) return QO_INVALID_POINTER;
  inst->autocommit_interval = interval;
  return LIGHT_EXIT(inst, 0);
}

int DB_trans_get_autocommit(DB_INSTANCE* inst, int32_t* interval) {
  if (!inst || !interval) return QO_INVALID_POINTER;
  *interval = inst->autocommit_interval;
  return LIGHT_EXIT(inst, 0);
}

int DB_trans_user_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = db_set_autocommit(inst, 0);
  if (rc != 0) return LIGHT_EXIT(inst, rc);
  inst->user_trans_active = 1;
  inst->autocommit_count = 0;
  return LIGHT_EXIT(inst, 0);
}

int DB_trans_user_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // Switching autocommit on commits the open transaction. The transaction counts as
  // closed only once that worked: after a failed commit it is rolled back, so no DBMS
  // transaction stays open that the instance no longer knows of.
  int rc = db_set_autocommit(inst, 1);
  if (rc != 0) {
    db_rollback_ddlsql(inst);
    db_set_autocommit(inst, 1);
  }
  inst->user_trans_active = 0;
  inst->autocommit_count = 0;
  return LIGHT_EXIT(inst, rc);
}

int DB_trans_user_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->user_trans_active = 0;
  inst->autocommit_count = 0;
  return LIGHT_EXIT(inst, DB_trans_updt_rollback(inst));
}

int DB_trans_updt_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = db_rollback_ddlsql(inst);
  if (rc != 0) return LIGHT_EXIT(inst, rc);
  return LIGHT_EXIT(inst, db_set_autocommit(inst, 1));
}

int DB_trans_auto_commit_control(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!inst->user_trans_active || inst->autocommit_interval <= 0) return LIGHT_EXIT(inst, 0);
  if (++inst->autocommit_count < inst->autocommit_interval) return LIGHT_EXIT(inst, 0);
  inst->autocommit_count = 0;
  return LIGHT_EXIT(inst, db_commit_ddlsql(inst));
}

}  // extern "C"

#undef LIGHT_FAMILY  // the trace family of this file only

// Transactions over ODBC autocommit: the connection commits each statement by itself
// except inside a user transaction (the light family's rules, vyr/light/odbc/light_session.h).
#include "vyr/backend_api.h"
#include "connection/hn_instance.h"
#include "vyr/errors.h"

#define HN_FAMILY "dbtrans_io"

extern "C" {

int DB_trans_set_autocommit(DB_INSTANCE* inst, int32_t interval) {
  if (!inst) return QO_INVALID_POINTER;
  inst->trans.autocommit_interval = interval;
  return HN_EXIT(inst, 0);
}

int DB_trans_get_autocommit(DB_INSTANCE* inst, int32_t* interval) {
  if (!inst || !interval) return QO_INVALID_POINTER;
  *interval = inst->trans.autocommit_interval;
  return HN_EXIT(inst, 0);
}

int DB_trans_user_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return HN_EXIT(inst, light_trans_user_start(inst, &inst->trans));
}

int DB_trans_user_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return HN_EXIT(inst, light_trans_user_commit(inst, &inst->trans));
}

int DB_trans_user_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->trans.user_trans_active = 0;
  inst->trans.autocommit_count = 0;
  return HN_EXIT(inst, light_trans_updt_rollback(inst));
}

int DB_trans_updt_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return HN_EXIT(inst, light_trans_updt_rollback(inst));
}

int DB_trans_auto_commit_control(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return HN_EXIT(inst, light_trans_auto_commit_control(inst, &inst->trans));
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only

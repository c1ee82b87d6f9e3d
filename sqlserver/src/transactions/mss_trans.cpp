// The server's transaction exports on the primary connection, under both isolation
// models.
#include "connection/mss_connect.h"
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::sqlserver;

// Starts the update or definition transaction at the requested level.
int start_at_requested_level(DB_INSTANCE* inst) {
  inst->trans_keep = 1;
  int rc = 0;
  if (inst->requested_level == inst->current_level) {
    rc = db_trans_start(inst);
  } else {
    rc = db_trans_commit(inst);
    if (rc == 0) rc = db_trans_start_at_level(inst);
  }
  if (rc == 0) inst->current_level = inst->requested_level;
  return rc;
}

// A definition transaction's start; a lost connection is reconnected once and the start
// made again on the new connection, so that success means a transaction is open.
int start_definition(DB_INSTANCE* inst, const char* location) {
  if (db_trans_in_user_transaction(inst)) return 0;
  inst->reconnect_location = location;
  int rc = start_at_requested_level(inst);
  if (rc != QO_DB_CONNECTION_LOST) return rc;
  rc = db_reconnect(inst);
  if (rc != 0) return rc;
  return start_at_requested_level(inst);
}

}  // namespace

extern "C" {

int DB_trans_set_autocommit(DB_INSTANCE* inst, int32_t interval) {
  if (!inst) return QO_INVALID_POINTER;
  inst->autocommit_interval = interval;
  inst->common.hooks.autocommit = interval;
  return 0;
}

int DB_trans_get_autocommit(DB_INSTANCE* inst, int32_t* interval) {
  if (!inst || !interval) return QO_INVALID_POINTER;
  *interval = inst->autocommit_interval;
  return 0;
}

int DB_trans_updt_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (db_trans_in_user_transaction(inst)) return 0;
  return start_at_requested_level(inst);
}

int DB_trans_def_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return start_definition(inst, "Starting transaction in DB_trans_def_start.");
}

int DB_trans_defwr_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return start_definition(inst, "Starting transaction in DB_trans_defwr_start.");
}

int DB_trans_user_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db_trans_in_user_transaction(inst)) {
    if (int rc = start_at_requested_level(inst)) return rc;
  }
  inst->user_trans_active = 1;
  inst->autocommit_count = 0;
  inst->logfile_cursor_kind = inst->current_level == 3 ? 0 : 5;
  return 0;
}

int DB_trans_updt_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (db_trans_in_user_transaction(inst)) return 0;
  inst->trans_keep = 0;
  return db_trans_commit_or_restart(inst);
}

int DB_trans_def_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return DB_trans_updt_commit(inst);
}

int DB_trans_user_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->user_trans_active = 0;
  inst->trans_keep = 0;
  int rc = db_trans_commit_or_restart(inst);
  if (rc == 0) inst->autocommit_count = 0;
  return rc;
}

int DB_trans_updt_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (db_trans_in_user_transaction(inst)) return 0;
  return db_trans_rollback_work(inst);
}

int DB_trans_def_rollback(DB_INSTANCE* inst) { return DB_trans_updt_rollback(inst); }

int DB_trans_user_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->user_trans_active = 0;
  inst->trans_keep = 0;
  int rc = db_trans_rollback(inst);
  if (rc == 0) inst->autocommit_count = 0;
  return rc;
}

int DB_trans_auto_commit_control(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return db_trans_auto_commit(inst, 1);
}

}  // extern "C"

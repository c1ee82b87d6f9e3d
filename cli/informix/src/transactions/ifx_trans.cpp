// The server's transaction exports. Autocommit is off: the primary connection is always
// inside a transaction, which a commit or rollback ends and the next statement starts.
// Inside a user transaction the update brackets leave it to the user's end.
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

// Whatever ends the primary's transaction ends the moment its archived edits shared.
int end_primary(DB_INSTANCE* inst, bool commit) {
  inst->user_transaction_moment = SQL_TIMESTAMP_STRUCT{};
  const vyr::odbc::CliProfile& p = vyr::informix::cli_profile();
  return commit ? p.commit_primary(inst) : p.rollback_primary(inst);
}

}  // namespace

extern "C" {

// An update starts on a clean unit of work: outside a user transaction what the primary
// holds is committed first; inside one the user's work is left to the user's end.
int DB_trans_updt_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->user_trans_active) return 0;
  return end_primary(inst, true) == 0 ? 0 : QO_DB_IO_ERROR;
}

// A worker that writes starts as an update does.
int DB_trans_defwr_start(DB_INSTANCE* inst) { return DB_trans_updt_start(inst); }

int DB_trans_updt_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return inst->user_trans_active ? 0 : end_primary(inst, true);
}

int DB_trans_updt_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return inst->user_trans_active ? 0 : end_primary(inst, false);
}

// A request's default bracket starts with nothing sent (autocommit is off: the unit of
// work is open already) and is undone as an update's.
int DB_trans_def_start(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_trans_def_rollback(DB_INSTANCE* inst) { return DB_trans_updt_rollback(inst); }

// The end of a request's default bracket: as an update's.
int DB_trans_def_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return inst->user_trans_active ? 0 : end_primary(inst, true);
}

int DB_trans_user_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->user_trans_active = 1;
  inst->user_transaction_moment = SQL_TIMESTAMP_STRUCT{};
  inst->autocommit_count = 0;
  return 0;
}

int DB_trans_user_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->user_trans_active = 0;
  inst->autocommit_count = 0;
  return end_primary(inst, true);
}

int DB_trans_user_rollback(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->user_trans_active = 0;
  inst->autocommit_count = 0;
  return end_primary(inst, false);
}

// The interval is kept as the client set it: the primary's own autocommit stays off.
int DB_trans_set_autocommit(DB_INSTANCE* inst, int32_t interval) {
  if (!inst) return QO_INVALID_POINTER;
  inst->autocommit_interval = interval;
  return 0;
}

int DB_trans_get_autocommit(DB_INSTANCE* inst, int32_t* interval) {
  if (!inst || !interval) return QO_INVALID_POINTER;
  *interval = inst->autocommit_interval;
  return 0;
}

// After each unit of editing work: outside a user transaction it is committed at once;
// inside one every interval's worth of operations is (an interval of 0 or less never).
int DB_trans_auto_commit_control(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!inst->user_trans_active) return end_primary(inst, true) == 0 ? 0 : QO_DB_IO_ERROR;
  if (inst->autocommit_interval <= 0) return 0;
  if (++inst->autocommit_count < inst->autocommit_interval) return 0;
  inst->autocommit_count = 0;
  return end_primary(inst, true) == 0 ? 0 : QO_DB_IO_ERROR;
}

}  // extern "C"

// A procedure's out code of -20998..-20001 is the engine's code plus 20000 (DBMS code 0),
// any other -51 with the out code as the DBMS code; the extended error then names the
// write that failed.
#include "registry/db2_registry_writes.h"

#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_procs.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// DB2's duplicate key, as a procedure's out code and as a statement's SQLSTATE.
constexpr int32_t kRegistryDuplicateKey = -803;
constexpr char16_t kRegistryDuplicateState[] = u"23505";
// Bits of object_flags that decide whether a row-id value is sent or goes in as null. The insert
// ties both the column name and the minimum id to the first bit; the update ties the minimum id to
// the second.
constexpr int32_t kRegistryRowidColumn = 0x1, kRegistryRowidByEngine = 0x2;

// An empty string is stored as null. The pointer itself must not be null, since its first
// character is read.
PrimaryProcValue registry_text_or_null(const VYRWCHAR* text, int32_t size) {
  return primary_text(vyr::core::wstr(text), size, text[0] == 0);
}

// What a procedure's out code leaves in the extended error: the failed write named.
void registry_name_failed_write(DB_INSTANCE* inst, const char* write) {
  // Only the message is replaced, for example by "Error executing stored procedure
  // update_registration"; the DBMS code and text already there stay for the caller. The copy is
  // bounded by the size of the message field.
  DB_XERR& x = inst->common.xerr;
  vyr::core::wcopy(x.message, DB_XERR_MSG_LEN,
                   vyr::core::widen(std::string("Error executing stored procedure ") + write).c_str());
}

// The unit of work on the primary ended: committed after success (a failed commit rolls
// back and is -51), rolled back after a failure with its extended error kept.
int registry_end_primary(DB_INSTANCE* inst, int rc) {
  // A failed commit does not return here: its code becomes -51 and it goes on to the rollback
  // below, like a failed write.
  if (rc == 0) {
    if (db_commit_ddlsql(inst) == 0) return 0;
    rc = QO_DB_IO_ERROR;
  }
  // The rollback may overwrite the extended error, and the caller needs the one that explains the
  // failure.
  const DB_XERR kept = inst->common.xerr;
  (void)db_rollback_ddlsql(inst);
  inst->common.xerr = kept;
  return rc;
}

// A write through a primary procedure whose out code `write` names on failure.
int registry_primary_write(DB_INSTANCE* inst, const char16_t* procedure, int markers, const std::vector<PrimaryProcValue>& in,
                  const char* write) {
  // The marker count is two more than the number of values in each of these calls (9 for 7 values,
  // 3 for 1), the extra ones carrying the procedure's answer back. A value added to a call must
  // raise its count as well.
  PrimaryProcAnswer answer;
  int rc = db_primary_procedure(inst, procedure, db_primary_call_text(procedure, markers), in, &answer);
  // With an out code of 0 the call itself failed rather than the procedure's write, so the
  // diagnostic is left as it stands.
  if (rc != 0 && answer.code != 0) registry_name_failed_write(inst, write);
  return registry_end_primary(inst, rc);
}

}  // namespace

int db_registry_def_insert(DB_INSTANCE* inst, const DB_REGINFO* reg, bool auto_registering) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  // The time is read before the write, so a failure here can return at once with no unit of work
  // to end.
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  const bool rowid = (reg->object_flags & kRegistryRowidColumn) != 0;
  // Values are matched to the procedure's parameters by position, so their order must not change.
  // Without a row-id column, both its name and the minimum id go in as null.
  const std::vector<PrimaryProcValue> in = {
      primary_int(reg->registration_id),
      primary_text(vyr::core::wstr(reg->database_name), 32),
      primary_text(vyr::core::wstr(reg->table_name), 160),
      primary_text(vyr::core::wstr(reg->owner), 32),
      primary_text(vyr::core::wstr(reg->rowid_column), 32, !rowid),
      registry_text_or_null(reg->description, 64),
      primary_int(reg->object_flags),
      // The row keeps the low 32 bits of the time.
      primary_int(int32_t(uint32_t(uint64_t(now)))),
      registry_text_or_null(reg->config_keyword, 32),
      primary_bigint(reg->minimum_id, !rowid),
      registry_text_or_null(reg->imv_view_name, 160),
  };
  const char16_t* procedure = u"vyr_insert_registr";
  PrimaryProcAnswer answer;
  int rc = db_primary_procedure(inst, procedure, db_primary_call_text(procedure, 13), in, &answer);
  if (rc == 0) return registry_end_primary(inst, 0);
  VYR_ERRLOG* log = inst->common.log;
  const Text owner = vyr::core::wstr(reg->owner), table = vyr::core::wstr(reg->table_name);
  // When auto-registering, an entry already there is an expected outcome: it is logged as a
  // warning and the unit of work is committed, not rolled back. Without that mode the same code
  // falls through to the failure path below.
  if (auto_registering && answer.code == kRegistryDuplicateKey) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "Warning Auto-Registering %U.%U (%d,%d) Table registration entry already exists.\n",
                     owner.c_str(), table.c_str(), answer.code, int(QO_REGISTRATION_EXISTS));
    if (!answer.message.empty()) MUB_print_vyrerr(log, VYR_LOG_ERROR, "Warning text: %U\n", answer.message.c_str());
    DB_XERR& x = inst->common.xerr;
    x.code = QO_REGISTRATION_EXISTS;
    x.dbms_code = answer.code;
    // The message is emptied so that no text of the failed insert goes out with the "already
    // exists" code.
    x.message[0] = 0;
    (void)db_commit_ddlsql(inst);
    return QO_REGISTRATION_EXISTS;
  }
  // The same duplicate, reported as a statement error: the out code is 0 and only the SQLSTATE
  // tells it. Testing the out code alone would turn this case into a plain failure with a
  // rollback.
  if (auto_registering && answer.code == 0 && answer.sqlstate == kRegistryDuplicateState) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "Warning Auto-Registering %U.%U (%d,%U) Table registration entry already exists.\n",
                     owner.c_str(), table.c_str(), int(QO_REGISTRATION_EXISTS), kRegistryDuplicateState);
    inst->common.xerr.code = QO_REGISTRATION_EXISTS;
    (void)db_commit_ddlsql(inst);
    return QO_REGISTRATION_EXISTS;
  }
  if (answer.code != 0) {
    if (auto_registering) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error Auto-Registering %U.%U (%d,%d)\n", owner.c_str(), table.c_str(),
                       answer.code, rc);
      if (!answer.message.empty()) MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error text: %U\n", answer.message.c_str());
    }
    // Named after the logging and before the rollback, which keeps the extended error as it finds
    // it.
    registry_name_failed_write(inst, "insert_registration");
  }
  // rc is not 0 here, so this call rolls back and returns rc unchanged.
  return registry_end_primary(inst, rc);
}

}  // namespace vyr::db2

extern "C" {

// A duplicate is an ordinary failure for this caller, with a rollback.
int DB_sp_registry_def_insert(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return vyr::db2::db_registry_def_insert(inst, reg, false);
}

int DB_sp_registry_def_update(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  using namespace vyr::db2;
  if (!inst || !reg) return QO_INVALID_POINTER;
  // Clears what an earlier call left, so an error found afterwards belongs to this update.
  db_instance_xerr_clear(inst);
  // The database, owner, table name and registration date are not passed to the update; a new
  // table name goes through DB_sp_registry_def_change_table_name.
  const std::vector<PrimaryProcValue> in = {
      primary_int(reg->registration_id),
      primary_text(vyr::core::wstr(reg->rowid_column), 32, (reg->object_flags & kRegistryRowidColumn) == 0),
      registry_text_or_null(reg->description, 64),
      primary_int(reg->object_flags),
      registry_text_or_null(reg->config_keyword, 32),
      primary_bigint(reg->minimum_id, (reg->object_flags & kRegistryRowidByEngine) == 0),
      registry_text_or_null(reg->imv_view_name, 160),
  };
  return registry_primary_write(inst, u"vyr_update_registr", 9, in, "update_registration");
}

int DB_sp_registry_def_delete(DB_INSTANCE* inst, int32_t registration_id) {
  using namespace vyr::db2;
  if (!inst) return QO_INVALID_POINTER;
  const char16_t* procedure = u"vyr_delete_registr";
  return registry_primary_write(inst, procedure, 3, {primary_int(registration_id)}, "delete_registration");
}

int DB_sp_registry_def_change_table_name(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* new_table) {
  using namespace vyr::db2;
  if (!inst || !new_table) return QO_INVALID_POINTER;
  const char16_t* procedure = u"vyr_rename_registr";
  // The new name comes before the id, unlike the other calls, which start with the id.
  Db2ProcCall call{procedure, db_primary_call_text(procedure, 4),
                   {proc_wide(vyr::core::wstr(new_table)), proc_int(registration_id)}};
  call.message_len = 512;
  // Here "in" is the instance, not a list of values. db_procedure_failed runs first and its code
  // is kept, so the name of the failed write is what ends up in the message.
  call.on_code = [](DB_INSTANCE* in, const Db2ProcAnswer& a) {
    const int rc = db_procedure_failed(in, u"vyr_rename_registr", a.code, a.message, true);
    registry_name_failed_write(in, "change_registration_table_name");
    return rc;
  };
  return db_call_procedure(inst, call);
}

}  // extern "C"

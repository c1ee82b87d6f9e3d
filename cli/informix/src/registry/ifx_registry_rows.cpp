// The table registry's rows through the engine's routines insert_registration,
// update_registration, delete_registration and change_registration_table_name. Texts a
// row holds are bound, never pasted; an empty text goes as NULL. The primary
// connection's work is ended here only outside the caller's user transaction.
#include "registry/ifx_registry_rows.h"

#include <cstring>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_routine_result.h"
#include "connection/ifx_cli_profile.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {
namespace {

using Text = std::u16string;

// Informix's answer for a row that breaks a unique constraint.
constexpr int32_t kDuplicateRow = -268;
constexpr int32_t kRowidRegistered = 0x1, kRowidsMaintained = 0x2;

// The call text has one marker per parameter: with `params` 2 the markers become "?,?" and the
// text ends in " (?,?)}". The count given here must match the one handed to the prepare and the
// number of type and size pairs.
Text registry_call_of(DB_INSTANCE* inst, const char16_t* routine, int params) {
  Text markers;
  for (int i = 0; i < params; ++i) markers += i ? u",?" : u"?";
  return u"{call " + db_make_vyr_object_name(inst, routine, true) + u" (" + markers + u")}";
}

// The primary connection's work ended, unless the caller's user transaction holds it.
int registry_end(DB_INSTANCE* inst, bool commit) {
  // Answers 0 without touching the connection, so under a user transaction a writer's success
  // means the row is written but still pending, and a failed call is left for the caller to roll
  // back.
  if (inst->user_trans_active) return 0;
  const vyr::odbc::CliProfile& p = cli_profile();
  return commit ? p.commit_primary(inst) : p.rollback_primary(inst);
}

// The second argument of the setters is the null indicator, 1 for NULL. `text` is read at its
// first character, so it must not be a null pointer.
int registry_text(vyr::odbc::CliCursor& c, int16_t index, const VYRWCHAR* text) {
  return c.setWString(index, text[0] ? 0 : 1, text);
}

// Runs the bound call and reads its code: 0, the statement's failure, or *code.
int registry_run(vyr::odbc::CliCursor& c, int32_t* code) {
  *code = 0;
  int rc = c.executeQuery();
  int null = 0;
  if (rc == 0) rc = c.getInt(1, &null, code);
  // The routine reports its outcome as the first column of a row. With no row there is no code to
  // judge by, so that counts as a failure and not as success.
  if (rc == QO_NO_MORE_ROWS) rc = QO_DB_IO_ERROR;
  c.close();
  return rc;
}

// The end of a primary-connection writer whose binding gave `rc`: its call run, a
// failure or the routine's code rolled back, success committed; with `in_unit` the
// caller's unit of work holds the row and nothing is ended here.
int registry_finish(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, const char16_t* routine,
                    bool in_unit = false) {
  int32_t code = 0;
  // A failed prepare or bind skips the run and falls into the same error path as a failed call, so
  // callers can chain their binds and pass `rc` on unchecked.
  if (rc == 0) rc = registry_run(c, &code);
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, c.lastError());
    if (!in_unit) registry_end(inst, false);
    return QO_DB_IO_ERROR;
  }
  // The statement itself worked but the routine refused: the code is turned into the layer's error
  // under the routine's name, and the work is rolled back all the same.
  if (code != 0) {
    rc = db_routine_result(inst, code, routine);
    if (!in_unit) registry_end(inst, false);
    return rc;
  }
  if (in_unit) return 0;
  return registry_end(inst, true) == 0 ? 0 : QO_DB_IO_ERROR;
}

// Cuts to `most` UTF-16 units first, then lowers ASCII letters alone; any other letter stays as it
// is. A longer text is shortened without an error.
Text registry_lowered(const VYRWCHAR* text, size_t most) {
  Text s = vyr::core::wstr(text).substr(0, most);
  for (char16_t& ch : s) ch = vyr::core::ascii_lower(ch);
  return s;
}

void registry_warn_auto(DB_INSTANCE* inst, const DB_REGINFO& reg, const char* what) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "Warning Auto-Registering %U.%U (%d,%s) Table registration entry already exists.\n", reg.owner,
                   reg.table_name, int(QO_REGISTRATION_EXISTS), what);
}

}  // namespace

// Does its own ending instead of using registry_finish, because a duplicate is a special case
// under `auto_register`: it is logged, the work is committed instead of rolled back, and
// QO_REGISTRATION_EXISTS tells the caller the row was already there. Without `auto_register` a
// duplicate is a failure like the others.
int db_sp_registry_def_insert(DB_INSTANCE* inst, const DB_REGINFO* in, bool auto_register) {
  if (!inst || !in) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int64_t now = 0;
  // The registration time is the database's, not this machine's clock; if it cannot be read,
  // nothing has been prepared yet and there is nothing to undo.
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  // Names are lowered in a copy, so the caller's structure keeps its spelling. The owner is bound
  // as given.
  DB_REGINFO reg = *in;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, registry_lowered(in->database_name, 32));
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, registry_lowered(in->table_name, 160));
  const bool rowid = reg.object_flags & kRowidRegistered;
  // Type and size for each marker, in marker order. The 32 and 160 of the database and table names
  // are the same limits the names were cut to above.
  const int32_t pairs[] = {DB_CT_INTEGER, 4,  DB_CT_NSTRING, 32, DB_CT_NSTRING, 160, DB_CT_NSTRING, 32,
                           DB_CT_NSTRING, 32, DB_CT_NSTRING, 64, DB_CT_INTEGER, 4,   DB_CT_INTEGER, 4,
                           DB_CT_NSTRING, 32, DB_CT_INT64,   8,  DB_CT_NSTRING, 160};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, registry_call_of(inst, u"insert_registration", 11), 11, pairs, true,
                               vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, reg.registration_id);
  if (rc == 0) rc = c.setWString(2, 0, reg.database_name);
  if (rc == 0) rc = c.setWString(3, 0, reg.table_name);
  if (rc == 0) rc = c.setWString(4, 0, reg.owner);
  // Without the row-id flag both the row-id column and, at parameter 10, the minimum id go as
  // NULL, whatever the structure holds in them.
  if (rc == 0) rc = c.setWString(5, rowid ? 0 : 1, reg.rowid_column);
  if (rc == 0) rc = registry_text(c, 6, reg.description);
  if (rc == 0) rc = c.setInt(7, 0, reg.object_flags);
  // Only the low 32 bits of the time are kept, as a signed integer: 2147483648 would go as
  // -2147483648.
  if (rc == 0) rc = c.setInt(8, 0, int32_t(uint32_t(now)));
  if (rc == 0) rc = registry_text(c, 9, reg.config_keyword);
  if (rc == 0) rc = c.setInt64(10, rowid ? 0 : 1, reg.minimum_id);
  if (rc == 0) rc = registry_text(c, 11, reg.imv_view_name);
  int32_t code = 0;
  if (rc == 0) rc = registry_run(c, &code);
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, c.lastError());
    // A duplicate can show in two ways: here the statement fails with SQLSTATE 23505, while
    // further down the call succeeds and the routine hands back -268. Both must lead to the same
    // answer.
    if (auto_register && std::strcmp(c.lastError().sqlstate, "23505") == 0) {
      registry_warn_auto(inst, reg, "23505");
      registry_end(inst, true);
      return QO_REGISTRATION_EXISTS;
    }
    registry_end(inst, false);
    return QO_DB_IO_ERROR;
  }
  if (code == 0) return registry_end(inst, true);
  if (auto_register && code == kDuplicateRow) {
    registry_warn_auto(inst, reg, "-268");
    DB_XERR& x = inst->common.xerr;
    // The call itself succeeded, so no statement error describes the duplicate; the error record
    // is filled by hand with the layer's code and the -268 behind it.
    vyr_xerr_clear(&x);
    x.code = QO_REGISTRATION_EXISTS;
    x.dbms_code = kDuplicateRow;
    registry_end(inst, true);
    return QO_REGISTRATION_EXISTS;
  }
  rc = db_routine_result(inst, code, u"insert_registration");
  if (auto_register)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error Auto-Registering %U.%U (%d,%d)\n", reg.owner,
                     reg.table_name, rc, int(code));
  registry_end(inst, false);
  return rc;
}

// The database, owner and table names are not among the parameters, so this cannot rename a
// registration. With `in_unit` the caller must commit or roll back after it, on failure too.
int db_sp_registry_def_update(DB_INSTANCE* inst, const DB_REGINFO* reg, bool in_unit) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_NSTRING, 32, DB_CT_NSTRING, 64, DB_CT_INTEGER, 4,
                           DB_CT_NSTRING, 32, DB_CT_INT64, 8, DB_CT_NSTRING, 160};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, registry_call_of(inst, u"update_registration", 7), 7, pairs, true,
                               vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, reg->registration_id);
  if (rc == 0) rc = c.setWString(2, (reg->object_flags & kRowidRegistered) ? 0 : 1, reg->rowid_column);
  if (rc == 0) rc = registry_text(c, 3, reg->description);
  if (rc == 0) rc = c.setInt(4, 0, reg->object_flags);
  if (rc == 0) rc = registry_text(c, 5, reg->config_keyword);
  // The minimum id follows its own flag, 0x2, and goes as NULL when that is clear.
  if (rc == 0) rc = c.setInt64(6, (reg->object_flags & kRowidsMaintained) ? 0 : 1, reg->minimum_id);
  if (rc == 0) rc = registry_text(c, 7, reg->imv_view_name);
  return registry_finish(inst, c, rc, u"update_registration", in_unit);
}

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_sp_registry_def_insert(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return db_sp_registry_def_insert(inst, reg, false);
}

// The row's changeable values; the next look-up by name reads the row again.
int DB_sp_registry_def_update(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return db_sp_registry_def_update(inst, reg, false);
}

int DB_sp_registry_def_delete(DB_INSTANCE* inst, int32_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, u"{call " + db_make_vyr_object_name(inst, u"delete_registration", true) +
                                                  u" (?) }",
                               1, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, registration_id);
  return registry_finish(inst, c, rc, u"delete_registration");
}

// On the secondary connection, committed there.
int DB_sp_registry_def_change_table_name(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* table) {
  // The name is bound as given, neither lowered nor cut. A user transaction is not consulted: the
  // rename runs on the other connection and stands even if that transaction is later rolled back.
  if (!inst || !table) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // The table name comes first and the id second, the reverse of the other routines, which take
  // the id first.
  const int32_t pairs[] = {DB_CT_NSTRING, 160, DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, registry_call_of(inst, u"change_registration_table_name", 2), 2, pairs, true,
                               vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = c.setWString(1, 0, table);
  if (rc == 0) rc = c.setInt(2, 0, registration_id);
  int32_t code = 0;
  if (rc == 0) rc = registry_run(c, &code);
  if (rc == 0 && code != 0) rc = db_routine_result(inst, code, u"change_registration_table_name");
  else if (rc != 0) {
    db_cli_set_instance_xerr(inst, c.lastError());
    rc = QO_DB_IO_ERROR;
  }
  // The call's statement commits the secondary connection as it is released; a failure
  // leaves nothing of it.
  if (rc != 0) vyr::odbc::cli_end_transaction(inst->autonomous, false);
  return rc;
}

}  // extern "C"

// Locks on Informix: placed, changed and removed by the lock routines on the secondary
// connection, which decide conflicts inside the DBMS; the rows read back by the CLI
// family's lock scans over Informix's tables on the same connection.
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "shared_state/ifx_routine_calls.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/layer_lock_row.h"
#include "vyr/cli/shared_state/lock_scans.h"
#include "vyr/column_def.h"
#include "vyr/common/sm_lock_kinds.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using std::u16string;

// Registrations of one shared table lock call: 180 ids of eleven characters fill the
// routine's list of 1,980.
constexpr int32_t kIdsPerCall = 180;
// Ten digits and a comma make the eleven: 180 ten-digit ids with their 179 commas take 1,979
// characters and stay inside the list. Raising kIdsPerCall means raising this size and the
// routine's own list with it.
constexpr int32_t kIdListSize = 1980;

// The cast copies the value as one UTF-16 unit, which is right only for ASCII letters such as the
// flags passed here.
u16string letter(char c) { return u16string(1, char16_t(c)); }
u16string auto_letter(int automatic) { return automatic ? u"Y" : u"N"; }

// A function's answer as the call's code; a failed call's own code.
int answered(DB_INSTANCE* inst, std::u16string_view name, int markers, const std::vector<RoutineValue>& inputs) {
  // Two outcomes are kept apart: rc means the call itself failed, and the row is then not looked
  // at; a call that went through can still carry a refusal in row.code, which db_routine_code
  // turns into the code returned.
  RoutineRow row;
  if (int rc = db_call_routine(inst, db_routine_call_text(inst, name, markers), inputs, &row)) return rc;
  return db_routine_code(row.code);
}

// Adding and modifying share this and differ in the routine named. The inputs fill the eight
// markers by position: the two ids, the autolock and type letters, then minx, miny, maxx, maxy. A
// new order here has to match the parameters of both routines.
int layer_call(DB_INSTANCE* inst, std::u16string_view name, int32_t vyr_id, int32_t layer_id, int32_t kind,
               const int64_t area[4]) {
  vyr::cli::LayerLockRow row{};
  // Kind and area are turned into the row's form before anything is sent, so a refused one costs
  // no call and leaves the lock table as it was.
  if (int rc = vyr::cli::db_layer_lock_row(kind, area, &row)) return rc;
  std::vector<RoutineValue> inputs = {routine_int(vyr_id), routine_int(layer_id),
                                      routine_narrow(letter(row.flags.autolock)), routine_narrow(letter(row.flags.type))};
  // The same whole-layer flag goes with all four coordinates, so the routine gets them in one
  // state and not in a mix.
  for (int i = 0; i < 4; ++i) inputs.push_back(routine_int(row.area[i], row.whole_layer));
  return answered(inst, name, 8, inputs);
}

// Every lock of one kind a connection holds; nothing without the engine's tables.
int delete_user(DB_INSTANCE* inst, std::u16string_view name, int32_t vyr_id) {
  if (!inst) return QO_INVALID_POINTER;
  // This leaves with success before the extended error is cleared, so one left by an earlier call
  // stays in place.
  if (!inst->system_tables) return 0;
  DB_instance_clear_xerr(inst);
  // With no row passed, the routine's answer is not read: what comes back is the outcome of the
  // call alone, unlike in answered().
  return db_call_routine(inst, db_routine_call_text(inst, name, 1), {routine_int(vyr_id)}, nullptr);
}

// The scans ask by the VYR_ names, compared exactly and with case. Whatever is not one of the
// first three lands on object_locks, so a further lock table needs its own line before the last
// return.
u16string lock_table(const DB_INSTANCE* inst, std::u16string_view name) {
  if (name == u"VYR_layer_locks") return db_make_system_table_name(inst, u"layer_locks");
  if (name == u"VYR_state_locks") return db_make_system_table_name(inst, u"state_locks");
  if (name == u"VYR_table_locks") return db_make_system_table_name(inst, u"table_locks");
  return db_make_system_table_name(inst, u"object_locks");
}

// The area columns are INTEGER: they read as BIGINT without loss.
int area_level(DB_INSTANCE*, int32_t* level) {
  *level = 2;
  return 0;
}

// The lock rows are read on the secondary connection, apart from the user's transaction.
const vyr::cli::LockScanPolicy kScans{lock_table, area_level, vyr::odbc::kCursorAutonomous};

}  // namespace

// The store's constructor hands this reference to its base, so the policy has to outlive the
// store; kScans lasts as long as the program.
const vyr::cli::LockScanPolicy& db_lock_scan_policy() { return kScans; }

int InformixSharedStateStore::layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind,
                                             int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  const int64_t area[4] = {minx, miny, maxx, maxy};
  return layer_call(inst, u"insert_layer_lock", vyr_id, layer_id, kind, area);
}

int InformixSharedStateStore::layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind,
                                                int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  if (!inst) return QO_INVALID_POINTER;
  const int64_t area[4] = {minx, miny, maxx, maxy};
  return layer_call(inst, u"update_layer_lock", vyr_id, layer_id, kind, area);
}

int InformixSharedStateStore::layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  // Any nonzero automatic is sent as Y and 0 as N, in the third marker after the two ids.
  return answered(inst, u"delete_layer_lock", 3,
                  {routine_int(vyr_id), routine_int(layer_id), routine_narrow(auto_letter(automatic))});
}

int InformixSharedStateStore::layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return delete_user(inst, u"delete_user_layer_lock", vyr_id);
}

int InformixSharedStateStore::state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  vyr::sm::LockFlags flags{};
  // An unknown kind is refused before any call, with the extended error already cleared: the
  // caller gets the code without DBMS diagnostics.
  if (vyr::sm::state_lock_flags(kind, &flags) != 0) return QO_INVALID_PARAM_VALUE;
  // State ids are 64-bit and go as BIGINT, where layer and registration ids go as INTEGER.
  return answered(inst, u"insert_state_lock", 4,
                  {routine_int(vyr_id), routine_bigint(state_id), routine_narrow(letter(flags.autolock)),
                   routine_narrow(letter(flags.type))});
}

int InformixSharedStateStore::state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  return answered(inst, u"delete_state_lock", 3,
                  {routine_int(vyr_id), routine_bigint(state_id), routine_narrow(auto_letter(automatic))});
}

int InformixSharedStateStore::state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return delete_user(inst, u"delete_user_state_lock", vyr_id);
}

int InformixSharedStateStore::table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id,
                                             int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  vyr::sm::LockFlags flags{};
  if (vyr::sm::table_lock_flags(kind, &flags) != 0) return QO_INVALID_PARAM_VALUE;
  // Of the flags only the type letter is sent: table locks pass no autolock letter, and their
  // delete takes no automatic argument.
  return answered(inst, u"insert_table_lock", 3,
                  {routine_int(vyr_id), routine_int(registration_id), routine_narrow(letter(flags.type))});
}

int InformixSharedStateStore::table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  return answered(inst, u"delete_table_lock", 2, {routine_int(vyr_id), routine_int(registration_id)});
}

int InformixSharedStateStore::table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return delete_user(inst, u"delete_user_table_lock", vyr_id);
}

int InformixSharedStateStore::table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count,
                                                           const int32_t* ids) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  // Tested before the pointer, so an empty list may come with null ids and still succeed.
  if (count <= 0) return 0;
  if (!ids) return QO_INVALID_POINTER;
  // One statement for every batch and one commit after the last: a refusal undoes the
  // batches before it.
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_STRING, kIdListSize, DB_CT_STRING, 2};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, db_routine_call_text(inst, u"insert_table_locks", 3), 3, pairs,
                                    true, vyr::odbc::kCursorAutonomous);
  // For 400 ids start takes 0, 180 and 360, giving batches of 180, 180 and 40. A failed prepare
  // leaves rc nonzero, so the loop is not entered.
  for (int32_t start = 0; start < count && rc == 0; start += kIdsPerCall) {
    std::string list;
    for (int32_t i = start; i < count && i < start + kIdsPerCall; ++i)
      list += (i == start ? "" : ",") + std::to_string(ids[i]);
    rc = cursor.setInt(1, 0, vyr_id);
    if (rc == 0) rc = cursor.setString(2, 0, list.c_str());
    if (rc == 0) rc = cursor.setString(3, 0, "S");
    // Run as a query because the routine answers with a row: its code in column 1, its message in
    // column 2.
    if (rc == 0) rc = cursor.executeQuery();
    int ind = 0;
    int32_t code = 0;
    if (rc == 0) rc = cursor.getInt(1, &ind, &code);
    if (rc != 0) break;
    // A null code counts as success, as 0 does, and the next batch follows.
    if (ind == 0 && code != 0) {
      // Zeroed first, because the result of reading the message is ignored: if that read fails,
      // the log and the extended error get an empty text.
      VYRWCHAR message[257] = {};
      int message_ind = 0;
      (void)cursor.getWString(2, &message_ind, message, 257);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "insert_table_locks: %d %U\n", code, message);
      // A code that the mapping changes is passed on as mapped. One it leaves as it was passes
      // only if it is QO_LOCK_CONFLICT or QO_NO_LOCKS; otherwise the caller gets QO_DB_IO_ERROR,
      // and the raw code survives in the log and in dbms_code.
      const int mapped = db_routine_code(code);
      // A refusal is the caller's to handle; any other answer is a failure of the DBMS.
      const int refused = mapped == QO_LOCK_CONFLICT || mapped == QO_NO_LOCKS || mapped != code ? mapped : QO_DB_IO_ERROR;
      (void)db_routine_finish(inst, cursor, refused);
      // The routine's own answer is the extended error.
      DB_XERR& x = inst->common.xerr;
      // Written after db_routine_finish, so that nothing the finish may record there replaces the
      // routine's code and message.
      x.code = refused;
      x.dbms_code = code;
      vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, message);
      return refused;
    }
  }
  // The common end for success, a failed prepare and a failed batch: rc tells the finish which it
  // was, so a new exit from the loop has to come through here or finish the cursor itself, as the
  // refusal does.
  return db_routine_finish(inst, cursor, rc);
}

int InformixSharedStateStore::object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) {
  if (!inst || !lock) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  vyr::sm::LockFlags flags{};
  if (vyr::sm::object_lock_flags(kind, &flags) != 0) return QO_INVALID_PARAM_VALUE;
  // The connection id comes from the lock itself, not from a separate argument. It fills the six
  // markers with the object's id and type, the application id and the two letters.
  return answered(inst, u"insert_object_lock", 6,
                  {routine_int(lock->connection_id), routine_int(lock->object_id), routine_int(lock->object_type),
                   routine_int(lock->application_id), routine_narrow(letter(flags.autolock)),
                   routine_narrow(letter(flags.type))});
}

int InformixSharedStateStore::object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) {
  if (!inst || !lock) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  // The same four ids as in the insert, in the same order, with the automatic letter last and no
  // type letter.
  return answered(inst, u"delete_object_lock", 5,
                  {routine_int(lock->connection_id), routine_int(lock->object_id), routine_int(lock->object_type),
                   routine_int(lock->application_id), routine_narrow(auto_letter(automatic))});
}

int InformixSharedStateStore::object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return delete_user(inst, u"delete_user_object_lock", vyr_id);
}

}  // namespace vyr::informix

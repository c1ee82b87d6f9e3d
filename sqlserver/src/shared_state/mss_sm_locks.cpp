// The lock calls: each runs its procedure on the autonomous connection, so a lock is seen
// by every connection once the call returns, whatever the user's transaction does.
#include "shared_state/mss_sm_store.h"

#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/common/sm_lock_kinds.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// One procedure call: its bound values in marker order (after the return value when the
// call has one).
struct LockValue {
  int32_t type;  // DB_CT_INTEGER, DB_CT_INT64 or DB_CT_STRING
  int64_t number = 0;
  const char* text = nullptr;
  bool null = false;
};

// State and object calls are written without blanks inside the braces.
int call_lock_procedure(DB_INSTANCE* inst, const char16_t* procedure, const std::vector<LockValue>& values,
                        bool returns, bool tight = false) {
  std::u16string sql = returns ? (tight ? u"{? = call " : u"{ ? = call ") : u"{ call ";
  sql += db_make_systab_name(inst, procedure) + u" (";
  for (size_t i = 0; i < values.size(); ++i) sql += i ? u",?" : u"?";
  sql += tight ? u")}" : u") }";
  std::vector<int32_t> triples;
  if (returns) triples.insert(triples.end(), {DB_CT_INTEGER, 4, kParamOutput});
  for (const LockValue& v : values)
    triples.insert(triples.end(), {v.type, v.type == DB_CT_STRING ? 1 : v.type == DB_CT_INT64 ? 8 : 4, kParamInput});
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(inst, nullptr, sql, int16_t(triples.size() / 3), triples.data(),
                                            kCursorAutonomous);
  const int16_t first = returns ? 2 : 1;
  for (size_t i = 0; i < values.size() && rc == 0; ++i) {
    const LockValue& v = values[i];
    const int16_t marker = int16_t(first + i);
    if (v.type == DB_CT_STRING) rc = cursor.setString(marker, 0, v.text);
    else if (v.type == DB_CT_INT64) rc = cursor.setInt64(marker, v.null, v.number);
    else rc = cursor.setInt(marker, v.null, static_cast<int32_t>(v.number));
  }
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0 || !returns) return rc;
  int32_t answer = 0;
  if ((rc = cursor.getParamInt(1, &answer)) != 0) return rc;
  return answer;
}

LockValue lock_int(int64_t v) { return {DB_CT_INTEGER, v}; }
LockValue lock_letter(const char* v) { return {DB_CT_STRING, 0, v}; }

// A kind's letters (vyr/common/sm_lock_kinds.h) as the procedures take them.
struct LockLetters {
  char autolock[2];
  char type[2];
};
LockLetters lock_letters(vyr::sm::LockFlags flags) { return {{flags.autolock, 0}, {flags.type, 0}}; }

// Layer kinds 0-4: shared layer, update layer, shared area, update area, auto area.
int layer_lock_call(DB_INSTANCE* inst, const char16_t* procedure, int32_t vyr_id, int32_t layer_id, int32_t kind,
                    const int64_t area[4]) {
  vyr::sm::LockFlags flags{};
  if (int rc = vyr::sm::layer_lock_flags(kind, &flags)) return rc;
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  const LockLetters letters = lock_letters(flags);
  std::vector<LockValue> values = {lock_int(vyr_id), lock_int(layer_id), lock_letter(letters.autolock),
                                   lock_letter(letters.type)};
  // The area is stored as INTEGER (its low 32 bits) on the oldest servers.
  for (int i = 0; i < 4; ++i) {
    const bool whole_layer = kind <= 1;
    if (level <= 1)
      values.push_back({DB_CT_INTEGER, static_cast<int32_t>(static_cast<uint32_t>(area[i])), nullptr, whole_layer});
    else
      values.push_back({DB_CT_INT64, area[i], nullptr, whole_layer});
  }
  return call_lock_procedure(inst, procedure, values, true);
}

int lock_delete_user(DB_INSTANCE* inst, const char16_t* procedure, int32_t vyr_id) {
  if (!inst->installed || inst->read_only) return 0;
  return call_lock_procedure(inst, procedure, {lock_int(vyr_id)}, false);
}

const char* lock_yes_no(int32_t automatic) { return automatic ? "Y" : "N"; }

}  // namespace

int SqlServerSharedStateStore::layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind,
                                              int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  const int64_t area[4] = {minx, miny, maxx, maxy};
  return layer_lock_call(inst, u"VYR_layer_lock_def_insert", vyr_id, layer_id, kind, area);
}

int SqlServerSharedStateStore::layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind,
                                                 int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  const int64_t area[4] = {minx, miny, maxx, maxy};
  return layer_lock_call(inst, u"VYR_layer_lock_def_update", vyr_id, layer_id, kind, area);
}

int SqlServerSharedStateStore::layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) {
  return call_lock_procedure(inst, u"VYR_layer_lock_def_delete",
                             {lock_int(vyr_id), lock_int(layer_id), lock_letter(lock_yes_no(automatic))}, true);
}

// State kinds 0-6: shared tree, exclusive tree, shared state, exclusive state, auto
// shared state, auto exclusive state, mark.
int SqlServerSharedStateStore::state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) {
  vyr::sm::LockFlags flags{};
  if (int rc = vyr::sm::state_lock_flags(kind, &flags)) return rc;
  const LockLetters letters = lock_letters(flags);
  return call_lock_procedure(
      inst, u"VYR_state_lock_def_insert",
      {lock_int(vyr_id), {DB_CT_INT64, state_id}, lock_letter(letters.autolock), lock_letter(letters.type)}, true, true);
}

int SqlServerSharedStateStore::state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) {
  return call_lock_procedure(inst, u"VYR_state_lock_def_delete",
                             {lock_int(vyr_id), {DB_CT_INT64, state_id}, lock_letter(lock_yes_no(automatic)), lock_int(0)}, true, true);
}

// Table kinds: 1 shared, 2 exclusive.
int SqlServerSharedStateStore::table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id,
                                              int32_t kind) {
  vyr::sm::LockFlags flags{};
  if (int rc = vyr::sm::table_lock_flags(kind, &flags)) return rc;
  const LockLetters letters = lock_letters(flags);
  return call_lock_procedure(inst, u"VYR_table_lock_def_insert",
                             {lock_int(vyr_id), lock_int(registration_id), lock_letter(letters.type)}, true);
}

int SqlServerSharedStateStore::table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) {
  return call_lock_procedure(inst, u"VYR_table_lock_def_delete", {lock_int(vyr_id), lock_int(registration_id)}, true);
}

// Object kinds 0-2: shared, exclusive, automatic exclusive.
int SqlServerSharedStateStore::object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) {
  if (!lock) return QO_INVALID_PARAM_VALUE;
  vyr::sm::LockFlags flags{};
  if (int rc = vyr::sm::object_lock_flags(kind, &flags)) return rc;
  const LockLetters letters = lock_letters(flags);
  return call_lock_procedure(inst, u"VYR_object_lock_def_insert",
                             {lock_int(lock->connection_id), lock_int(lock->object_id), lock_int(lock->object_type),
                              lock_int(lock->application_id), lock_letter(letters.autolock),
                              lock_letter(letters.type)},
                             true, true);
}

int SqlServerSharedStateStore::object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) {
  if (!lock) return QO_INVALID_PARAM_VALUE;
  return call_lock_procedure(inst, u"VYR_object_lock_def_delete",
                             {lock_int(lock->connection_id), lock_int(lock->object_id), lock_int(lock->object_type),
                              lock_int(lock->application_id), lock_letter(lock_yes_no(automatic))},
                             true, true);
}

int SqlServerSharedStateStore::layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return lock_delete_user(inst, u"VYR_layer_lock_def_delete_user", vyr_id);
}
int SqlServerSharedStateStore::state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return lock_delete_user(inst, u"VYR_state_lock_def_delete_user", vyr_id);
}
int SqlServerSharedStateStore::table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return lock_delete_user(inst, u"VYR_table_lock_def_delete_user", vyr_id);
}
int SqlServerSharedStateStore::object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return lock_delete_user(inst, u"VYR_object_lock_def_delete_user", vyr_id);
}

namespace {

// The registration of a table by name, through the server's lookup.
int registration_of(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* registration_id) {
  if (!table) return QO_INVALID_POINTER;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.server_context || !h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  DB_REGINFO reg{};
  if (int rc = h.registration_by_name_hook(h.server_context, table, &reg)) return rc;
  *registration_id = reg.registration_id;
  return 0;
}

}  // namespace

int SqlServerSharedStateStore::table_lock_exclusive_by_name(DB_INSTANCE* inst, const VYRWCHAR* table) {
  int32_t id = 0;
  if (int rc = registration_of(inst, table, &id)) return rc;
  return table_lock_add(inst, inst->vyr_id, id, 2);
}

int SqlServerSharedStateStore::table_unlock_by_name(DB_INSTANCE* inst, const VYRWCHAR* table) {
  int32_t id = 0;
  if (int rc = registration_of(inst, table, &id)) return rc;
  table_lock_delete(inst, inst->vyr_id, id);  // a lock not held is no failure here
  return 0;
}

int SqlServerSharedStateStore::table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count,
                                                            const int32_t* ids) {
  if (count <= 0) return 0;
  if (!ids) return QO_INVALID_POINTER;
  // All on the primary connection: the user's transaction covers the batch.
  const std::u16string temp = u"#t" + vyr::core::widen(std::to_string(vyr_id)) + u"_" +
                              vyr::core::widen(std::to_string(count));
  if (int rc = db_execute_on(inst, inst->primary, u"CREATE TABLE " + temp + u" (registration_id INTEGER)", false))
    return rc;
  int rc = 0;
  {
    const int32_t pair[2] = {DB_CT_INTEGER, 4};
    vyr::odbc::CliCursor insert;
    rc = insert.prepareParamsKind(inst, nullptr, u"INSERT INTO " + temp + u" VALUES (?)", 1, pair, false,
                                  kCursorPrimary);
    if (rc == 0) rc = insert.setArraySize(uint32_t(count));
    for (int32_t i = 0; i < count && rc == 0; ++i) {
      rc = insert.setInt(1, 0, ids[i]);
      if (rc == 0) rc = insert.nextParamRow();
    }
  }
  if (rc == 0) {
    // The first conflict undoes the whole batch: back to the savepoint inside an open
    // transaction (which stays open), else the batch's own transaction.
    const std::u16string batch =
        u"DECLARE @reg_id INTEGER, @outval INTEGER, @error_string NVARCHAR(256), @TranCounter INTEGER; SET @outval = "
        u"0; SET @TranCounter = @@TRANCOUNT; IF @TranCounter > 0 SAVE TRANSACTION shared_schema_tran ELSE BEGIN TRAN "
        u"shared_schema_tran; DECLARE reg_cursor CURSOR LOCAL DYNAMIC FORWARD_ONLY FOR SELECT registration_id FROM " +
        temp +
        u"; OPEN reg_cursor; FETCH NEXT FROM reg_cursor INTO @reg_id; WHILE @outval = 0 AND @@FETCH_STATUS = 0 BEGIN "
        u"EXECUTE @outval = " +
        db_make_systab_name(inst, u"VYR_table_lock_def_insert") + u" " + vyr::core::widen(std::to_string(vyr_id)) +
        u", @reg_id, 'S'; IF @outval = 0 FETCH NEXT FROM reg_cursor INTO @reg_id; END; CLOSE reg_cursor; DEALLOCATE "
        u"reg_cursor; IF @outval = 0 BEGIN IF @TranCounter = 0 COMMIT TRAN shared_schema_tran; END ELSE BEGIN "
        u"ROLLBACK TRAN shared_schema_tran; SET @error_string = N'Unable to lock table with registration id ' + "
        u"CAST(@reg_id AS NVARCHAR(16)); RAISERROR (@error_string, 16, -1); END";
    vyr::odbc::CliCursor run;
    rc = run.prepareAndExecute(inst, nullptr, batch, kCursorPrimary);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    run.flushResults();
  }
  int ended = db_trans_commit_or_restart(inst);
  if (rc == 0) rc = ended;
  if (int dropped = db_execute_on(inst, inst->primary, u"DROP TABLE " + temp, false))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "table_shared_schema_lock_add: WARNING: Could not drop temporary table %s, rc = %d.\n\n",
                     vyr::core::narrow(temp).c_str(), dropped);
  return rc;
}

}  // namespace vyr::sqlserver

// Locks on DB2: placed, changed and removed by the engine's lock procedures on the
// autonomous connection, which decide conflicts inside the DBMS (-20049 a conflict, -20048
// a lock not held); the rows read back by the CLI family's lock scans over DB2's tables.
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "shared_state/db2_store.h"
#include "vyr/cli/shared_state/layer_lock_row.h"
#include "vyr/cli/shared_state/lock_scans.h"
#include "vyr/common/sm_lock_kinds.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using std::u16string;

// The message of a call through a kept statement holds 512 characters.
constexpr int32_t kKeptMessage = 512;
// Registrations of one shared table lock call: their list fits the procedure's text.
constexpr int32_t kIdsPerCall = 180;

u16string letter(char c) { return u16string(1, char16_t(c)); }
u16string auto_letter(int automatic) { return automatic ? u"Y" : u"N"; }

int layer_call(DB_INSTANCE* inst, const char16_t* procedure, const u16string& sql, int32_t vyr_id, int32_t layer_id,
               int32_t kind, const int64_t area[4], bool clears_error) {
  vyr::cli::LayerLockRow row{};
  if (int rc = vyr::cli::db_layer_lock_row(kind, area, &row)) return rc;
  Db2ProcCall call{procedure, sql, {proc_int(vyr_id), proc_int(layer_id), proc_narrow(letter(row.flags.autolock)),
                                    proc_narrow(letter(row.flags.type))}};
  for (int i = 0; i < 4; ++i) call.inputs.push_back(proc_int(row.area[i], row.whole_layer));
  call.clears_error = clears_error;
  return db_call_procedure(inst, call);
}

Db2ProcCall kept_call(const char16_t* procedure, int markers, std::vector<Db2ProcValue> inputs) {
  Db2ProcCall call{procedure, db_call_text(procedure, markers), std::move(inputs)};
  call.message_len = kKeptMessage;
  return call;
}

// Every lock of one kind a connection holds (its proxy sessions' first for its own id);
// nothing without the engine's tables.
int delete_user(DB_INSTANCE* inst, const char16_t* procedure, const u16string& sql, int32_t vyr_id,
                Db2CallOrder order) {
  if (!inst) return QO_INVALID_POINTER;
  if (!inst->has_system_tables) return 0;
  auto one = [&](int32_t id) {
    Db2ProcCall call{procedure, sql, {proc_int(id)}};
    call.order = order;
    return db_call_procedure(inst, call);
  };
  if (vyr_id == inst->vyr_id)
    for (const Db2ProxySession& s : inst->proxy_sessions) (void)one(s.vyr_id);
  return one(vyr_id);
}

u16string lock_table(const DB_INSTANCE* inst, std::u16string_view name) {
  if (name == u"VYR_layer_locks") return db_make_system_table_name(inst, SystemTable::kLayerLocks);
  if (name == u"VYR_state_locks") return db_make_system_table_name(inst, SystemTable::kStateLocks);
  if (name == u"VYR_table_locks") return db_make_system_table_name(inst, SystemTable::kTableLocks);
  return db_make_system_table_name(inst, SystemTable::kObjectLocks);
}

// The area columns are INTEGER on every DB2 instance; they read as BIGINT without loss.
int area_level(DB_INSTANCE*, int32_t* level) {
  *level = 2;
  return 0;
}

// The lock rows are read on the secondary connection, apart from the user's transaction.
const vyr::cli::LockScanPolicy kScans{lock_table, area_level, vyr::odbc::kCursorAutonomous};

}  // namespace

const vyr::cli::LockScanPolicy& db_lock_scan_policy() { return kScans; }

int Db2SharedStateStore::layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind,
                                        int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  if (!inst) return QO_INVALID_POINTER;
  const int64_t area[4] = {minx, miny, maxx, maxy};
  return layer_call(inst, u"vyr_add_layerLock", db_call_text(u"vyr_add_layerLock", 10), vyr_id, layer_id, kind, area,
                    true);
}

int Db2SharedStateStore::layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind,
                                           int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  if (!inst) return QO_INVALID_POINTER;
  const int64_t area[4] = {minx, miny, maxx, maxy};
  return layer_call(inst, u"vyr_upd_layerLock", u" " + db_call_text(u"vyr_upd_layerLock", 10), vyr_id, layer_id,
                    kind, area, false);
}

int Db2SharedStateStore::layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) {
  if (!inst) return QO_INVALID_POINTER;
  Db2ProcCall call{u"vyr_delete_lyrLk", db_call_text(u"vyr_delete_lyrLk", 5),
                   {proc_int(vyr_id), proc_int(layer_id), proc_narrow(auto_letter(automatic))}};
  return db_call_procedure(inst, call);
}

int Db2SharedStateStore::layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return delete_user(inst, u"vyr_del_lyrLkbyId", u" " + db_call_text(u"vyr_del_lyrLkbyId", 3) + u" ", vyr_id,
                     Db2CallOrder::kCheckFirst);
}

int Db2SharedStateStore::state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::sm::LockFlags flags{};
  if (vyr::sm::state_lock_flags(kind, &flags) != 0) return QO_INVALID_PARAM_VALUE;
  return db_call_procedure(inst, kept_call(u"vyr_add_stateLock", 6,
                                           {proc_int(vyr_id), proc_bigint(state_id), proc_narrow(letter(flags.autolock)),
                                            proc_narrow(letter(flags.type))}));
}

int Db2SharedStateStore::state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) {
  if (!inst) return QO_INVALID_POINTER;
  return db_call_procedure(inst, kept_call(u"vyr_del_stateLock", 5,
                                           {proc_int(vyr_id), proc_bigint(state_id), proc_narrow(auto_letter(automatic))}));
}

int Db2SharedStateStore::state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return delete_user(inst, u"vyr_del_stLk_byId", db_call_text(u"vyr_del_stLk_byId", 3), vyr_id,
                     Db2CallOrder::kCheckFirst);
}

int Db2SharedStateStore::table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::sm::LockFlags flags{};
  if (vyr::sm::table_lock_flags(kind, &flags) != 0) return QO_INVALID_PARAM_VALUE;
  return db_call_procedure(inst, kept_call(u"vyr_add_tableLock", 5,
                                           {proc_int(vyr_id), proc_int(registration_id), proc_narrow(letter(flags.type))}));
}

int Db2SharedStateStore::table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  return db_call_procedure(inst, kept_call(u"vyr_del_tableLock", 4, {proc_int(vyr_id), proc_int(registration_id)}));
}

int Db2SharedStateStore::table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return delete_user(inst, u"vyr_del_tabLkbyId", db_call_text(u"vyr_del_tabLkbyId", 3), vyr_id,
                     Db2CallOrder::kCheckFirst);
}

int Db2SharedStateStore::table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count,
                                                      const int32_t* ids) {
  if (!inst) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  if (!ids) return QO_INVALID_POINTER;
  // One statement for every call and one commit after the last: a conflict undoes the
  // calls before it.
  Db2ProcCall call = kept_call(u"vyr_add_tableLocks", 5, {});
  for (int32_t start = 0; start < count; start += kIdsPerCall) {
    u16string list;
    for (int32_t i = start; i < count && i < start + kIdsPerCall; ++i)
      list += (i == start ? u"" : u",") + vyr::core::widen(std::to_string(ids[i]));
    std::vector<Db2ProcValue> inputs = {proc_int(vyr_id), proc_narrow(list), proc_narrow(u"S")};
    if (start == 0) call.inputs = std::move(inputs);
    else call.more_inputs.push_back(std::move(inputs));
  }
  return db_call_procedure(inst, call);
}

int Db2SharedStateStore::object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) {
  if (!inst || !lock) return QO_INVALID_POINTER;
  vyr::sm::LockFlags flags{};
  if (vyr::sm::object_lock_flags(kind, &flags) != 0) return QO_INVALID_PARAM_VALUE;
  return db_call_procedure(inst, kept_call(u"vyr_add_objLock", 8,
                                           {proc_int(lock->connection_id), proc_int(lock->object_id),
                                            proc_int(lock->object_type), proc_int(lock->application_id),
                                            proc_narrow(letter(flags.autolock)), proc_narrow(letter(flags.type))}));
}

int Db2SharedStateStore::object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) {
  if (!inst || !lock) return QO_INVALID_POINTER;
  Db2ProcCall call = kept_call(u"vyr_del_objLock", 7,
                               {proc_int(lock->connection_id), proc_int(lock->object_id), proc_int(lock->object_type),
                                proc_int(lock->application_id), proc_narrow(auto_letter(automatic))});
  call.on_code = [](DB_INSTANCE* in, const Db2ProcAnswer& a) {
    if (a.code != -20048) return db_procedure_failed(in, u"vyr_del_objLock", a.code, a.message, true);
    // A lock not held is gone already: what the call did stands. The caller hears -48, as
    // it does of every lock store: a release of a client's lock then looks for the
    // server's automatic one, which would otherwise stay held.
    if (int c = db_autonomous_commit(in)) {
      (void)db_procedure_failed(in, u"vyr_del_objLock", a.code, a.message, false);
      return c;
    }
    return int(QO_NO_LOCKS);
  };
  return db_call_procedure(inst, call);
}

int Db2SharedStateStore::object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return delete_user(inst, u"vyr_del_objLkbyId", db_call_text(u"vyr_del_objLkbyId", 3), vyr_id,
                     Db2CallOrder::kCommitFirst);
}

}  // namespace vyr::db2

// Lock rows, placed and removed through lock_util: the package settles conflicts (its
// refusals come back as -998..-1, a conflict among them) inside the caller's
// transaction.
#include <string>

#include "shared_state/ora_package_call.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/common/sm_lock_kinds.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// One flag letter as a bound text.
struct Letter {
  char16_t text[2];
  explicit Letter(char c) : text{char16_t(c), 0} {}
};

int32_t lock_call(DB_INSTANCE* inst, const char16_t* proc, const char16_t* args, std::span<const OraPackageBind> binds) {
  const std::u16string block = db_package_call_text(inst->admin_schema, u"lock_util", proc, args);
  const std::string name = vyr::core::narrow(proc);
  return db_package_call(inst, block, binds, "lock_util", name.c_str());
}

int32_t record_call(DB_INSTANCE* inst, const char16_t* proc, const char16_t* record, const char16_t* type,
                    std::span<const char* const> fields, std::span<const OraPackageBind> binds) {
  const std::u16string block = db_package_record_call_text(inst->admin_schema, u"lock_util", proc, record, type, fields);
  const std::string name = vyr::core::narrow(proc);
  return db_package_call(inst, block, binds, "lock_util", name.c_str());
}

int32_t layer_record(DB_INSTANCE* inst, const char16_t* proc, int32_t vyr_id, int32_t layer_id, int32_t kind,
                     int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  vyr::sm::LockFlags f{};
  if (int32_t rc = vyr::sm::layer_lock_flags(kind, &f)) return rc;
  Letter autolock(f.autolock), type(f.type);
  // The layer-wide kinds carry no area.
  int16_t area_ind = kind <= 1 ? -1 : 0;
  static const char* const fields[] = {"vyr_id", "layer_id", "autolock", "lock_type", "minx", "miny", "maxx", "maxy"};
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":layer_id", &layer_id, 4, SQLT_INT},
                                  {":autolock", autolock.text, 4, SQLT_STR},
                                  {":lock_type", type.text, 4, SQLT_STR},
                                  {":minx", &minx, 8, SQLT_INT, &area_ind},
                                  {":miny", &miny, 8, SQLT_INT, &area_ind},
                                  {":maxx", &maxx, 8, SQLT_INT, &area_ind},
                                  {":maxy", &maxy, 8, SQLT_INT, &area_ind}};
  return record_call(inst, proc, u"layer_lock", u"layer_lock_t", fields, binds);
}

int32_t by_vyr_id(DB_INSTANCE* inst, const char16_t* proc, int32_t vyr_id) {
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT}};
  return lock_call(inst, proc, u":vyr_id", binds);
}

}  // namespace

int OraSharedStateStore::layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind,
                                        int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  if (!inst) return QO_INVALID_POINTER;
  return layer_record(inst, u"add_layer_lock", vyr_id, layer_id, kind, minx, miny, maxx, maxy);
}

int OraSharedStateStore::layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind,
                                           int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  if (!inst) return QO_INVALID_POINTER;
  return layer_record(inst, u"modify_layer_lock", vyr_id, layer_id, kind, minx, miny, maxx, maxy);
}

int OraSharedStateStore::layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) {
  if (!inst) return QO_INVALID_POINTER;
  Letter autolock(automatic ? 'Y' : 'N');
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":layer_id", &layer_id, 4, SQLT_INT},
                                  {":autolock", autolock.text, 4, SQLT_STR}};
  return lock_call(inst, u"delete_layer_lock", u":vyr_id,:layer_id,:autolock", binds);
}

int OraSharedStateStore::layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  if (!inst) return QO_INVALID_POINTER;
  return by_vyr_id(inst, u"delete_layer_locks_by_vyr_id", vyr_id);
}

int OraSharedStateStore::state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::sm::LockFlags f{};
  if (int32_t rc = vyr::sm::state_lock_flags(kind, &f)) return rc;
  Letter autolock(f.autolock), type(f.type);
  static const char* const fields[] = {"vyr_id", "state_id", "autolock", "lock_type"};
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":state_id", &state_id, 8, SQLT_INT},
                                  {":autolock", autolock.text, 4, SQLT_STR},
                                  {":lock_type", type.text, 4, SQLT_STR}};
  return record_call(inst, u"add_state_lock", u"state_lock", u"state_lock_t", fields, binds);
}

int OraSharedStateStore::state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) {
  if (!inst) return QO_INVALID_POINTER;
  Letter autolock(automatic ? 'Y' : 'N');
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":state_id", &state_id, 8, SQLT_INT},
                                  {":autolock", autolock.text, 4, SQLT_STR}};
  return lock_call(inst, u"delete_state_lock", u":vyr_id,:state_id,:autolock", binds);
}

int OraSharedStateStore::state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  if (!inst) return QO_INVALID_POINTER;
  return by_vyr_id(inst, u"delete_state_locks_by_vyr_id", vyr_id);
}

int OraSharedStateStore::table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::sm::LockFlags f{};
  if (int32_t rc = vyr::sm::table_lock_flags(kind, &f)) return rc;
  Letter type(f.type);
  static const char* const fields[] = {"vyr_id", "registration_id", "lock_type"};
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":registration_id", &registration_id, 4, SQLT_INT},
                                  {":lock_type", type.text, 4, SQLT_STR}};
  return record_call(inst, u"add_table_lock", u"table_lock", u"table_lock_t", fields, binds);
}

int OraSharedStateStore::table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":registration_id", &registration_id, 4, SQLT_INT}};
  return lock_call(inst, u"delete_table_lock", u":vyr_id,:registration_id", binds);
}

int OraSharedStateStore::table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  if (!inst) return QO_INVALID_POINTER;
  return by_vyr_id(inst, u"delete_table_locks_by_vyr_id", vyr_id);
}

int OraSharedStateStore::object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) {
  if (!inst || !lock) return QO_INVALID_POINTER;
  vyr::sm::LockFlags f{};
  if (int32_t rc = vyr::sm::object_lock_flags(kind, &f)) return rc;
  Letter autolock(f.autolock), type(f.type);
  int32_t vyr_id = lock->connection_id, object_id = lock->object_id, object_type = lock->object_type,
          application_id = lock->application_id;
  static const char* const fields[] = {"vyr_id", "object_id", "object_type", "application_id", "autolock", "lock_type"};
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":object_id", &object_id, 4, SQLT_INT},
                                  {":object_type", &object_type, 4, SQLT_INT},
                                  {":application_id", &application_id, 4, SQLT_INT},
                                  {":autolock", autolock.text, 4, SQLT_STR},
                                  {":lock_type", type.text, 4, SQLT_STR}};
  return record_call(inst, u"add_object_lock", u"object_lock", u"object_lock_t", fields, binds);
}

int OraSharedStateStore::object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) {
  if (!inst || !lock) return QO_INVALID_POINTER;
  Letter autolock(automatic ? 'Y' : 'N');
  int32_t vyr_id = lock->connection_id, object_id = lock->object_id, object_type = lock->object_type,
          application_id = lock->application_id;
  static const char* const fields[] = {"vyr_id", "object_id", "object_type", "application_id", "autolock"};
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":object_id", &object_id, 4, SQLT_INT},
                                  {":object_type", &object_type, 4, SQLT_INT},
                                  {":application_id", &application_id, 4, SQLT_INT},
                                  {":autolock", autolock.text, 4, SQLT_STR}};
  return record_call(inst, u"delete_object_lock", u"object_lock", u"object_lock_t", fields, binds);
}

int OraSharedStateStore::object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  if (!inst) return QO_INVALID_POINTER;
  return by_vyr_id(inst, u"delete_object_locks_by_vyr_id", vyr_id);
}

int OraSharedStateStore::all_locks_delete(DB_INSTANCE* inst, int32_t vyr_id) {
  if (!inst) return QO_INVALID_POINTER;
  return by_vyr_id(inst, inst->release.release < 93004 ? u"delete_all_locks_by_vyr_id" : u"delete_all_locks_by_pid",
                   vyr_id);
}

}  // namespace vyr::ora

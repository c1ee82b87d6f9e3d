// Versions created, changed, moved, renamed and deleted through the engine's procedures
// of the admin schema: on the autonomous connection, committed there at once, but for a
// call the caller asks to run inside its own unit of work on the primary. A procedure's
// code becomes the product's by the procedure rule (db_call_procedure).
#include <cstdio>
#include <string>

#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "shared_state/db2_time.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

constexpr int32_t kUniqueNames = 1, kGivenName = 2;
// Bytes of the name the insert stored (its column's width, with the terminator).
constexpr int32_t kStoredNameBytes = 129;

Db2ProcValue wide_or_null(const VYRWCHAR* text) {
  Db2ProcValue v = proc_wide(text ? vyr::core::wstr(text) : u"");
  v.null = v.text.empty();
  return v;
}

// "owner.name", as the procedures that take one version name want it.
Db2ProcValue qualified(const VYRWCHAR* owner, const VYRWCHAR* name) {
  const std::u16string o = owner ? vyr::core::wstr(owner) : u"", n = name ? vyr::core::wstr(name) : u"";
  Db2ProcValue v = proc_wide(o.empty() ? n : o + u"." + n);
  v.null = v.text.empty();
  return v;
}

// A creation time as the update procedure reads it: local time, no fraction.
std::u16string creation_text(int64_t seconds) {
  const SQL_TIMESTAMP_STRUCT t = db_seconds_timestamp(seconds);
  char s[40];
  std::snprintf(s, sizeof s, "%4d-%02d-%02d-%02d.%02d.%02d.%06d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, 0);
  return vyr::core::widen(s);
}

Db2ProcCall version_call(const char16_t* procedure, int markers, std::vector<Db2ProcValue> inputs) {
  return Db2ProcCall{procedure, db_call_text(procedure, markers), std::move(inputs)};
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

// The owner is the record's when its status says so, else the connected user; the name
// the procedure stored (suffixed when it made it unique) comes back in `out_name`.
int DB_sp_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name,
                              VYRWCHAR* out_name, int32_t on_primary) {
  if (out_name) out_name[0] = 0;
  if (!inst || !version) return QO_INVALID_POINTER;
  const bool owner_given = (version->status & DB_VERSION_STATUS_OWNER_GIVEN) != 0;
  Db2ProcCall call = version_call(
      u"vyr_insert_version", 13,
      {proc_wide(vyr::core::wstr(version->name)),
       proc_wide(vyr::core::wstr(owner_given ? version->owner : inst->current_user)),
       proc_int(int32_t(version->status & ~uint32_t(DB_VERSION_STATUS_OWNER_GIVEN))), proc_int(version->version_id),
       proc_bigint(version->state_id), wide_or_null(version->description), proc_wide(vyr::core::wstr(version->parent_name)),
       proc_wide(vyr::core::wstr(version->parent_owner)),
       proc_int(version->parent_version_id, version->parent_version_id == 0),
       proc_int(unique_name ? kUniqueNames : kGivenName)});
  call.text_output = kStoredNameBytes;
  call.in_caller_unit = on_primary != 0;
  Db2ProcAnswer answer;
  const int rc = db_call_procedure(inst, call, &answer);
  if (rc == 0 && out_name) vyr::core::wcopy(out_name, DB_VERSION_NAME_LEN, answer.text.substr(0, DB_VERSION_NAME_LEN - 1));
  return rc;
}

int DB_sp_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO* version) {
  if (!inst || !version) return QO_INVALID_POINTER;
  return db_call_procedure(
      inst, version_call(u"vyr_update_version", 12,
                         {proc_wide(vyr::core::wstr(version->name)), proc_wide(vyr::core::wstr(version->owner)),
                          proc_int(int32_t(version->status)), proc_bigint(version->state_id),
                          wide_or_null(version->description), proc_wide(vyr::core::wstr(version->parent_name)),
                          proc_wide(vyr::core::wstr(version->parent_owner)),
                          proc_narrow(creation_text(version->creation_time)), proc_int(version->version_id),
                          proc_int(version->parent_version_id)}));
}

// From the record's state to `new_state_id`; inside the caller's unit of work when asked.
int DB_sp_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int64_t new_state_id,
                                    int32_t in_transaction) {
  if (!inst || !version) return QO_INVALID_POINTER;
  Db2ProcCall call = version_call(u"vyr_change_v_state", 5,
                                  {qualified(version->owner, version->name), proc_bigint(version->state_id),
                                   proc_bigint(new_state_id)});
  call.in_caller_unit = in_transaction != 0;
  return db_call_procedure(inst, call);
}

int DB_sp_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* old_name,
                              const VYRWCHAR* new_name) {
  if (!inst || !owner || !old_name || !new_name) return QO_INVALID_POINTER;
  return db_call_procedure(inst, version_call(u"vyr_rename_version", 5,
                                              {wide_or_null(owner), wide_or_null(old_name), wide_or_null(new_name)}));
}

int DB_sp_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name) {
  if (!inst || !owner || !name) return QO_INVALID_POINTER;
  return db_call_procedure(inst, version_call(u"vyr_delete_version", 3, {qualified(owner, name)}));
}

// Whether the states from `first` to `last` may go: the procedure's answer by its rule.
int DB_state_range_delete_ok(DB_INSTANCE* inst, int64_t first, int64_t last) {
  if (!inst) return QO_INVALID_POINTER;
  return db_call_procedure(inst,
                           version_call(u"vyr_range_del_ok", 4, {proc_bigint(first), proc_bigint(last)}));
}

}  // extern "C"

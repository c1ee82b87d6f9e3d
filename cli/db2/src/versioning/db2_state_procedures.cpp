// States created, opened and closed, deleted in lists, a lineage trimmed and the
// modified-table rows removed after a save to the base, through the engine's procedures
// of the admin schema: on the autonomous connection, committed there at once, whatever
// the client's own unit of work does. A procedure's code becomes the product's by the
// procedure rule.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "shared_state/db2_time.h"
#include "statement/db2_single_values.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

constexpr int32_t kClosedState = 2, kOpenState = 1;
constexpr int32_t kDeleteAlone = 1, kDeleteInTrim = 2;
// Ids per call: a state list within its 2,000 bytes, a registration list within 1,980.
constexpr size_t kStatesPerCall = 100, kRegistrationsPerCall = 180;
// Bytes of a time the procedures answer (26 characters and the terminator).
constexpr int32_t kTimeBytes = 27;

// A time a procedure answers as the engine's seconds (0 when it is no timestamp).
int64_t time_of_text(const std::u16string& text) {
  int64_t when = 0;
  return db_stamp_text_seconds(text, &when) ? when : 0;
}

Db2ProcCall state_call(const char16_t* procedure, int markers, std::vector<Db2ProcValue> inputs) {
  return Db2ProcCall{procedure, db_call_text(procedure, markers), std::move(inputs)};
}

// Ids as the list procedures take them: decimal, joined by ",", `per_call` to a call.
std::vector<std::u16string> id_lists(const std::vector<int64_t>& ids, size_t per_call) {
  std::vector<std::u16string> lists;
  for (size_t at = 0; at < ids.size(); at += per_call) {
    std::u16string list;
    for (size_t i = at; i < std::min(ids.size(), at + per_call); ++i)
      list += (i == at ? u"" : u",") + vyr::core::widen(std::to_string(ids[i]));
    lists.push_back(list);
  }
  return lists;
}

// One call of `procedure` per list, `rest` after the list; one commit after the last,
// unless the calls run on the caller's `held` cursor.
int call_per_list(DB_INSTANCE* inst, const char16_t* procedure, int markers, const std::vector<std::u16string>& lists,
                  const std::vector<Db2ProcValue>& rest, vyr::odbc::CliCursor* held = nullptr) {
  if (lists.empty()) return 0;
  auto inputs = [&](const std::u16string& list) {
    std::vector<Db2ProcValue> v = {proc_narrow(list)};
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
  };
  Db2ProcCall call = state_call(procedure, markers, inputs(lists[0]));
  for (size_t i = 1; i < lists.size(); ++i) call.more_inputs.push_back(inputs(lists[i]));
  call.held = held;
  return db_call_procedure(inst, call);
}

// A new state under the record's parent (the last id of its lineage): its id, lineage
// and creation time.
int new_state(DB_INSTANCE* inst, Db2ProcCall call, int64_t* new_id, int64_t* lineage_name, int64_t* created) {
  call.bigint_outputs = 2;
  call.text_output = kTimeBytes;
  Db2ProcAnswer answer;
  const int rc = db_call_procedure(inst, call, &answer);
  if (rc != 0) return rc;
  *new_id = answer.outputs[0];
  *lineage_name = answer.outputs[1];
  *created = time_of_text(answer.text);
  return 0;
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_sp_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                            int64_t* creation_time) {
  if (!inst || !state || !new_id || !lineage_name || !creation_time) return QO_INVALID_POINTER;
  *new_id = *lineage_name = 0;
  int64_t parent = 0;
  if (int rc = vyr::common::db_lineage_parent(*state, &parent)) return rc;
  return new_state(inst,
                   state_call(u"vyr_insert_state", 9,
                              {proc_bigint(parent), proc_bigint(state->lineage_name),
                               proc_int(state->closing_time != 0 ? kClosedState : kOpenState), proc_int(inst->vyr_id)}),
                   new_id, lineage_name, creation_time);
}

// The procedure commits the edit state's creation: the client's edits start a new unit
// of work.
int DB_sp_states_new_edit(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                          int64_t* creation_time) {
  if (!inst || !state || !new_id || !lineage_name || !creation_time) return QO_INVALID_POINTER;
  *new_id = *lineage_name = 0;
  int64_t parent = 0;
  if (int rc = vyr::common::db_lineage_parent(*state, &parent)) return rc;
  const int rc = new_state(inst, state_call(u"vyr_new_edit_state", 7, {proc_bigint(parent), proc_int(inst->vyr_id)}),
                           new_id, lineage_name, creation_time);
  if (rc == 0) inst->user_transaction = 0;
  return rc;
}

// A record with a closing time closes the state, one without reopens it; the time the
// procedure answers comes back.
int DB_sp_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* closing_time) {
  if (!inst || !state || !closing_time) return QO_INVALID_POINTER;
  Db2ProcCall call = state_call(state->closing_time != 0 ? u"vyr_close_state" : u"vyr_open_state", 4,
                                {proc_bigint(state->state_id)});
  call.text_output = kTimeBytes;
  Db2ProcAnswer answer;
  const int rc = db_call_procedure(inst, call, &answer);
  if (rc == 0) *closing_time = time_of_text(answer.text);
  return rc;
}

// A single state that has children stays (-175, nothing called); else the states go in
// descending id order, 100 to a call, committed once after the last.
int DB_sp_states_def_delete(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count) {
  if (!inst || (count > 0 && !state_ids)) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  if (count == 1) {
    int32_t children = 0;
    const std::u16string sql = u"SELECT count(state_id) FROM " + db_make_system_table_name(inst, SystemTable::kStates) +
                               u" WHERE parent_state_id = " + vyr::core::widen(std::to_string(state_ids[0])) + u" ";
    if (int rc = db_fetch_int(inst, sql, &children)) return rc;
    if (children > 0) {
      db_instance_xerr_clear(inst);
      inst->common.xerr.code = QO_STATE_HAS_CHILDREN;
      return QO_STATE_HAS_CHILDREN;
    }
  }
  std::vector<int64_t> ids(state_ids, state_ids + count);
  std::sort(ids.begin(), ids.end(), std::greater<int64_t>());
  return call_per_list(inst, u"vyr_delete_state", 4, id_lists(ids, kStatesPerCall), {proc_int(kDeleteAlone)});
}

// The trim's start (low, high), the listed states deleted, and its finish (-low, -high)
// are one unit of work on the autonomous connection: the three run on one cursor, whose
// release would commit, and the unit commits after the finish or rolls back whole.
int DB_sp_states_def_trim_lineage(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count, int64_t low,
                                  int64_t high) {
  if (!inst || count < 0 || (count > 0 && !state_ids)) return QO_INVALID_POINTER;
  vyr::odbc::CliCursor held;
  auto trim = [&](int64_t first, int64_t second) {
    Db2ProcCall call = state_call(u"vyr_trim_state", 4, {proc_bigint(first), proc_bigint(second)});
    call.held = &held;
    return db_call_procedure(inst, call);
  };
  int rc = trim(low, high);
  if (rc == 0 && count > 0) {
    std::vector<int64_t> ids(state_ids, state_ids + count);
    std::sort(ids.begin(), ids.end(), std::greater<int64_t>());
    rc = call_per_list(inst, u"vyr_delete_state", 4, id_lists(ids, kStatesPerCall), {proc_int(kDeleteInTrim)}, &held);
  }
  if (rc == 0) rc = trim(-low, -high);
  if (rc == 0) return db_autonomous_commit(inst);
  const DB_XERR kept = inst->common.xerr;
  (void)db_autonomous_rollback(inst);
  inst->common.xerr = kept;
  return rc;
}

// The modified-table rows of the registrations up to `high` on the lineage, 180
// registrations to a call, committed once after the last.
int DB_sp_del_mvtables_mod_base_save(DB_INSTANCE* inst, const int32_t* registration_ids, int32_t count, int64_t high,
                                     int64_t lineage_name) {
  if (!inst || (count > 0 && !registration_ids)) return QO_INVALID_POINTER;
  const std::vector<int64_t> ids(registration_ids, registration_ids + std::max(count, 0));
  return call_per_list(inst, u"vyr_del_mvmod_base", 5, id_lists(ids, kRegistrationsPerCall),
                       {proc_bigint(high), proc_bigint(lineage_name)});
}

}  // extern "C"

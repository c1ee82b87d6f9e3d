// Changes of states and versions: each one block calling the admin schema's
// version_util, whose :sql_code becomes the product code. After a call the connection's
// next transaction goes to the compress rollback segment again, except after a new edit
// state (which leaves the user transaction) and the range check.
#include <cstring>
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_vya.h"
#include "versioning/ora_states.h"
#include "vyr/backend/registry.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Bind structures want a writable pointer, hence the cast. It points into the string itself, so
// the argument must be a local that outlives the package call; a temporary would leave the bind
// dangling.
auto text(const std::u16string& s) { return const_cast<char16_t*>(s.c_str()); }
// Length in bytes with the terminator included, as SQLT_STR binds are null-terminated: a
// 3-character name gives (3 + 1) * 2 = 8.
int32_t bytes(const std::u16string& s) { return int32_t((s.size() + 1) * 2); }

// Builds the block for the plain case of one procedure and its argument markers. Calls that need
// declarations or other spacing go to db_package_block or write their text themselves.
std::u16string call(DB_INSTANCE* inst, std::u16string_view proc, std::u16string_view args) {
  return db_package_call_text(inst->admin_schema, u"version_util", proc, args);
}

// A successful call's end: the rollback segment again for the next transaction.
int32_t after(DB_INSTANCE* inst, int32_t rc) {
  // Acts only on success; a failing code passes through untouched, so the reset is skipped and the
  // caller can return this result directly.
  if (rc == 0) db_trans_end_reset(inst);
  return rc;
}

// The parent of a new state: the last id of the record's lineage list, 0 for none.
int parent_of(const DB_STATE_INFO* s, int64_t* parent) {
  *parent = 0;
  // A count without a list is no list.
  return s->lineage_list ? vyr::common::db_lineage_parent(*s, parent) : 0;
}

// The session in effect leaves its user transaction.
void leave_user_transaction(DB_INSTANCE* inst) {
  // With a proxy in effect, the flag cleared is the one of the proxy whose id matches, and the
  // connection's own transaction is left alone. Without a proxy the connection's own flag is
  // cleared.
  if (inst->current_proxy_id > 0) {
    for (auto& p : inst->proxies)
      if (p && p->vyr_id == inst->current_proxy_id) p->trans.user_transaction = 0;
    return;
  }
  inst->own_trans.user_transaction = 0;
}

// A new state under the record's parent, by insert_state or new_edit_state.
int new_state(DB_INSTANCE* inst, const DB_STATE_INFO* s, bool edit, int64_t* new_id, int64_t* lineage,
              int64_t* created) {
  if (!inst || !s || !new_id || !lineage || !created) return QO_INVALID_POINTER;
  int64_t parent = 0, parent_lineage = s->lineage_name, id = 0, name = 0;
  if (int rc = parent_of(s, &parent); rc != 0) return rc;
  // A record with a closing time asks for a state that is closed from the start (2), one without
  // for an open state (1). The time itself isn't sent; only its being nonzero matters.
  int32_t open_or_closed = s->closing_time ? 2 : 1;
  uint8_t date[7] = {};
  int16_t date_ind = -1;  // written by the package
  std::vector<OraPackageBind> binds = {{":parent_state_id", &parent, sizeof parent, SQLT_INT}};
  // insert_state takes the parent's lineage name and the open or closed choice; new_edit_state
  // takes neither. The binds must match the markers of the block chosen below, so a change to one
  // list needs the same change in the other.
  if (!edit) {
    binds.push_back({":parent_lineage_name", &parent_lineage, sizeof parent_lineage, SQLT_INT});
    binds.push_back({":open_or_closed", &open_or_closed, sizeof open_or_closed, SQLT_INT});
  }
  binds.push_back({":new_state_id", &id, sizeof id, SQLT_INT});
  binds.push_back({":new_lineage_name", &name, sizeof name, SQLT_INT});
  binds.push_back({":new_state_time", date, 7, SQLT_DAT, &date_ind});
  const std::u16string block =
      edit ? db_package_block(inst->admin_schema, u"",
                              inst->admin_schema +
                                  u".version_util.new_edit_state (:parent_state_id,:new_state_id,:new_lineage_name, "
                                  u":new_state_time);")
           : db_package_block(inst->admin_schema, u"",
                              inst->admin_schema +
                                  u".version_util.insert_state (:parent_state_id,:parent_lineage_name,:open_or_closed,"
                                  u":new_state_id,:new_lineage_name,  :new_state_time);");
  const int32_t rc = db_package_run(inst, block, binds,
                                    edit ? "Error executing stored procedure vyr.version_util.new_edit"
                                         : "Error executing stored procedure vyr.version_util.insert_state");
  // The caller's three outputs are written only after this check, so a failed call leaves them as
  // they were.
  if (rc != 0) return rc;
  *new_id = id;
  *lineage = name;
  *created = date_ind == -1 ? 0 : db_state_date_seconds(date);
  // The edit branch returns without going through after(), so it clears the user transaction flag
  // but does no rollback segment reset.
  if (edit) {
    leave_user_transaction(inst);
    return 0;
  }
  return after(inst, 0);
}

// A list of state ids as a PL/SQL table of exactly the call's count.
int id_list_call(DB_INSTANCE* inst, const std::u16string& block, const char* list_name, const int64_t* ids,
                 int32_t count, std::vector<OraPackageBind> binds, const char* proc) {
  // An empty list is refused here, before any array is built, so a call always carries at least
  // one id.
  if (!ids || count <= 0) return QO_INVALID_PARAM_VALUE;
  // The bind needs writable memory, while the caller's ids are const; the copy provides it. The
  // indicators all start at 0, meaning no element is null.
  std::vector<int64_t> values(ids, ids + count);
  std::vector<int16_t> ind(size_t(count), 0);
  // Capacity and current count are both the number of ids: for 3 ids, max_array is 3 and `used`
  // starts at 3. The bind holds the address of `used`, so like the two vectors it has to live
  // until the call has returned.
  uint32_t used = uint32_t(count);
  OraPackageBind list = {list_name, values.data(), sizeof(int64_t), SQLT_INT, ind.data()};
  list.max_array = used;
  list.current = &used;
  // The list goes in front of the caller's binds, whatever its place in the block's arguments. The
  // trim call names it last, for instance, so the marker names must be exact, as position says
  // nothing.
  binds.insert(binds.begin(), list);
  return after(inst, db_package_call(inst, block, binds, "version_util", proc));
}

}  // namespace

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_sp_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                            int64_t* creation_time) {
  return new_state(inst, state, false, new_id, lineage_name, creation_time);
}

int DB_sp_states_new_edit(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* new_id, int64_t* lineage_name,
                          int64_t* creation_time) {
  return new_state(inst, state, true, new_id, lineage_name, creation_time);
}

int DB_sp_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t* closing_time) {
  if (!inst || !state || !closing_time) return QO_INVALID_POINTER;
  // The record's closing time only selects the procedure: zero calls open_state, anything else
  // close_state. Its value is never sent; the time stored comes back from the package.
  const bool open = state->closing_time == 0;
  int64_t id = state->state_id;
  uint8_t date[7] = {};
  int16_t date_ind = -1;  // written by the package
  const OraPackageBind binds[] = {{":state_id", &id, sizeof id, SQLT_INT}, {":closing_time", date, 7, SQLT_DAT, &date_ind}};
  const std::u16string block = call(inst, open ? u"open_state" : u"close_state", u":state_id,:closing_time");
  const int32_t rc = db_package_call(inst, block, binds, "version_util", open ? "open_state" : "close_state");
  // After a failure closing_time keeps its old value. On success a null date, shown by the
  // indicator -1, is reported as 0.
  if (rc != 0) return rc;
  *closing_time = date_ind == -1 ? 0 : db_state_date_seconds(date);
  return after(inst, 0);
}

int DB_sp_states_def_delete(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count) {
  if (!inst) return QO_INVALID_POINTER;
  // No blank between the comment and the call in this block.
  const std::u16string block = u"BEGIN /* Wendal plsql */" + inst->admin_schema +
                               u".version_util.delete_states (:state_list); " +
                               db_package_block_end(inst->admin_schema);
  return id_list_call(inst, block, ":state_list", state_ids, count, {}, "delete_states");
}

int DB_sp_states_def_trim_lineage(DB_INSTANCE* inst, const int64_t* state_ids, int32_t count, int64_t low,
                                  int64_t high) {
  if (!inst) return QO_INVALID_POINTER;
  int64_t lo = low, hi = high;
  // The block names the high id before the low one, the reverse of this function's parameters.
  // Each value is tied to its marker by name, so low 5 and high 9 reach :low_state_id and
  // :high_state_id correctly.
  return id_list_call(inst, call(inst, u"trim_state", u":high_state_id,:low_state_id,:delete_list"), ":delete_list",
                      state_ids, count,
                      {{":high_state_id", &hi, sizeof hi, SQLT_INT}, {":low_state_id", &lo, sizeof lo, SQLT_INT}},
                      "trim_state");
}

int DB_state_range_delete_ok(DB_INSTANCE* inst, int64_t low, int64_t high) {
  if (!inst) return QO_INVALID_POINTER;
  // The parameters are copied because the binds take the addresses of writable variables. The
  // answer is the package's code alone, with no separate output.
  int64_t start = low, end = high;
  const OraPackageBind binds[] = {{":start_id", &start, sizeof start, SQLT_INT}, {":end_id", &end, sizeof end, SQLT_INT}};
  return db_package_call(inst, call(inst, u"range_delete_ok", u":start_id,:end_id"), binds, "version_util",
                         "range_delete_ok");
}

int DB_sp_del_mvtables_mod_base_save(DB_INSTANCE* inst, const int32_t* registration_ids, int32_t count, int64_t high,
                                     int64_t lineage_name) {
  if (!inst) return QO_INVALID_POINTER;
  if (!registration_ids || count <= 0) return QO_INVALID_PARAM_VALUE;
  // Registration ids are 32-bit, and the element size given to the bind must agree with the
  // array's type. id_list_call works on 64-bit ids, so the list is set up here in the same manner:
  // a copy, zero indicators, and a count that lives through the call.
  std::vector<int32_t> ids(registration_ids, registration_ids + count);
  std::vector<int16_t> ind(size_t(count), 0);
  uint32_t used = uint32_t(count);
  int64_t hi = high, lineage = lineage_name;
  OraPackageBind binds[] = {{":reg_id_list", ids.data(), sizeof(int32_t), SQLT_INT, ind.data()},
                            {":high_id", &hi, sizeof hi, SQLT_INT},
                            {":lineage_name", &lineage, sizeof lineage, SQLT_INT}};
  // These two fields turn the first bind into an array; without them it would describe a single
  // integer. They index binds[0], so the list has to remain the first entry.
  binds[0].max_array = used;
  binds[0].current = &used;
  const std::u16string block = db_package_block(
      inst->admin_schema, u"",
      inst->admin_schema + u".version_util.del_mvmod_base_save(:reg_id_list,:high_id,:lineage_name);");
  return after(inst, db_package_call(inst, block, binds, "version_util", "del_mvmod_base_save"));
}

int DB_sp_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int64_t new_state_id,
                                    int32_t in_user_transaction) {
  if (!inst || !version) return QO_INVALID_POINTER;
  // The package gets owner and name as one qualified text, such as "GIS.EDIT1", in contrast to the
  // insert and update calls, which pass them apart.
  const std::u16string name = std::u16string(version->owner) + u"." + version->name;
  // The old state is taken from the caller's record, not read again from the database, so the
  // record should hold the state the caller believes is current.
  int64_t old_state = version->state_id, new_state = new_state_id;
  const OraPackageBind binds[] = {{":name", text(name), bytes(name), SQLT_STR},
                                  {":old_state_id", &old_state, sizeof old_state, SQLT_INT},
                                  {":new_state_id", &new_state, sizeof new_state, SQLT_INT}};
  const std::u16string proc = in_user_transaction ? u"change_version_state_in_trans" : u"change_version_state";
  const std::u16string block = db_package_block(
      inst->admin_schema, u"",
      inst->admin_schema + u".version_util." + proc + u"(:name,:old_state_id,:new_state_id);");
  const std::string message = "Error executing stored procedure " + vyr::core::narrow(inst->admin_schema.c_str()) +
                              ".version_util.change_version" + (in_user_transaction ? "_in_trans " : " ");
  return after(inst, db_package_run(inst, block, binds, message.c_str()));
}

int DB_sp_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name,
                              VYRWCHAR* out_name, int32_t in_user_transaction) {
  if (!inst || !version || !out_name) return QO_INVALID_POINTER;
  // A given owner is taken from the admin alone; anyone else creates their own version.
  std::u16string owner;
  // The flag is a request to this function, not a lasting property of the version. The connected
  // user must equal the admin schema exactly, letter case included, or the call ends with
  // QO_NO_PERMISSIONS before anything is sent.
  if (version->status & DB_VERSION_STATUS_OWNER_GIVEN) {
    if (db_connected_user(inst) != inst->admin_schema) return QO_NO_PERMISSIONS;
    owner = version->owner;
  } else {
    owner = db_connected_user(inst);
  }
  const std::u16string name = version->name, description = version->description,
                       parent_name = version->parent_name, parent_owner = version->parent_owner;
  // The owner flag has done its work and is masked out, so the package receives only the remaining
  // status bits.
  int32_t status = int32_t(version->status & ~uint32_t(DB_VERSION_STATUS_OWNER_GIVEN));
  // The name rule is 1 when the caller wants a unique name and 2 otherwise.
  int32_t id = version->version_id, parent_id = version->parent_version_id, rule = unique_name ? 1 : 2;
  int64_t state = version->state_id;
  // Empty texts and a parent id of 0 are sent as SQL NULL through an indicator of -1. A version
  // without a parent thus arrives with all three parent fields null, not with an id of 0. Name and
  // owner have no indicator and are sent as they are.
  int16_t description_ind = description.empty() ? -1 : 0, parent_name_ind = parent_name.empty() ? -1 : 0,
          parent_owner_ind = parent_owner.empty() ? -1 : 0, parent_id_ind = parent_id ? 0 : -1;
  // Cleared before the call, so that a failure in the package leaves an empty name and not one
  // from an earlier use. The buffer must hold DB_VERSION_NAME_LEN characters.
  std::memset(out_name, 0, DB_VERSION_NAME_LEN * sizeof(VYRWCHAR));
  // The package writes the name it stored here, which can differ from the one asked for. The bind
  // is given one character less than the buffer, which keeps the last one as a zero.
  VYRWCHAR stored[DB_VERSION_NAME_LEN] = {};
  uint16_t stored_len = 0;
  const OraPackageBind binds[] = {
      {":name", text(name), bytes(name), SQLT_STR},
      {":owner", text(owner), bytes(owner), SQLT_STR},
      {":version_id", &id, sizeof id, SQLT_INT},
      {":status", &status, sizeof status, SQLT_INT},
      {":state_id", &state, sizeof state, SQLT_INT},
      {":description", text(description), bytes(description), SQLT_STR, &description_ind},
      {":parent_name", text(parent_name), bytes(parent_name), SQLT_STR, &parent_name_ind},
      {":parent_owner", text(parent_owner), bytes(parent_owner), SQLT_STR, &parent_owner_ind},
      {":parent_version_id", &parent_id, sizeof parent_id, SQLT_INT, &parent_id_ind},
      {":name_rule", &rule, sizeof rule, SQLT_INT},
      {":new_version_name", stored, sizeof stored - sizeof(VYRWCHAR), SQLT_STR, nullptr, &stored_len},
  };
  const std::u16string& a = inst->admin_schema;
  // The record type belongs to the package, so the block declares a variable of it and fills it
  // field by field from scalar binds. A new field needs both an assignment here and a bind above,
  // with the same marker name.
  const std::u16string block = db_package_block(
      a, u"DECLARE version  " + a + u".version_util.version_record_t; ",
      u"version.name := :name; version.owner := :owner;version.version_id := :version_id; version.status := "
      u":status; version.state_id := :state_id; version.description := :description; version.parent_name := "
      u":parent_name; version.parent_owner := :parent_owner; version.parent_version_id := :parent_version_id; " +
          a + u".version_util.insert_version" + (in_user_transaction ? u"_in_trans " : u" ") +
          u"(version,:name_rule,:new_version_name);");
  const int32_t rc = db_package_call(inst, block, binds, "version_util", "insert_version");
  if (rc != 0) return rc;
  // The returned length is in bytes and a character takes two, so a length of 12 copies 6
  // characters. The output is filled only after success.
  vyr::core::wcopy(out_name, DB_VERSION_NAME_LEN, std::u16string_view(stored, stored_len / 2));
  return after(inst, 0);
}

int DB_sp_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO* version) {
  if (!inst || !version) return QO_INVALID_POINTER;
  // Owner and name say which version is meant; status and description are the values carried to
  // it. The record's other fields are never assigned in the block, so changes the caller made to
  // the state or parent are not sent.
  const std::u16string name = version->name, owner = version->owner, description = version->description;
  int32_t status = int32_t(version->status);
  // An empty description is sent as NULL, not skipped: the block assigns it in either case.
  int16_t description_ind = description.empty() ? -1 : 0;
  const OraPackageBind binds[] = {{":name", text(name), bytes(name), SQLT_STR},
                                  {":owner", text(owner), bytes(owner), SQLT_STR},
                                  {":status", &status, sizeof status, SQLT_INT},
                                  {":description", text(description), bytes(description), SQLT_STR, &description_ind}};
  const std::u16string& a = inst->admin_schema;
  // The same package record as for an insert, but with four fields assigned; the rest keep the
  // record type's defaults.
  const std::u16string block = db_package_block(
      a, u"DECLARE version  " + a + u".version_util.version_record_t; ",
      u"version.name := :name; version.owner := :owner; version.status := :status; version.description := "
      u":description; " +
          a + u".version_util.update_version (version);");
  return after(inst, db_package_call(inst, block, binds, "version_util", "update_version"));
}

int DB_sp_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name) {
  if (!inst || !owner || !name) return QO_INVALID_POINTER;
  // Built as a named local because the bind keeps a pointer into it until the call returns.
  const std::u16string qualified = std::u16string(owner) + u"." + name;
  const OraPackageBind binds[] = {{":name", text(qualified), bytes(qualified), SQLT_STR}};
  return after(inst, db_package_call(inst, call(inst, u"delete_version", u":name"), binds, "version_util",
                                     "delete_version"));
}

int DB_sp_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* old_name,
                              const VYRWCHAR* new_name) {
  if (!inst || !owner || !old_name || !new_name) return QO_INVALID_POINTER;
  // Owner, old name and new name travel as three separate texts, and the new one has no owner of
  // its own, so a rename can't move a version to another owner. The local copies keep the bound
  // memory alive during the call.
  const std::u16string o = owner, from = old_name, to = new_name;
  const OraPackageBind binds[] = {{":owner", text(o), bytes(o), SQLT_STR},
                                  {":old_name", text(from), bytes(from), SQLT_STR},
                                  {":new_name", text(to), bytes(to), SQLT_STR}};
  return after(inst, db_package_call(inst, call(inst, u"rename_version", u":owner,:old_name,:new_name"), binds,
                                     "version_util", "rename_version"));
}

}  // extern "C"

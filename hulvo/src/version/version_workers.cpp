// Workers of the version requests: rights against the version's owner and status, the
// automatic locks that keep connections apart, the catalogue writers, and the shared
// DEFAULT state that follows the administrator's DEFAULT version.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/sm_locks.h>

#include "registry/svr_registry.h"
#include "version/svr_version.h"

namespace {

constexpr int16_t kAutoExclusive = 2;
constexpr int32_t kNameMax = DB_VERSION_NAME_LEN - 1;   // 64 characters and more are refused
constexpr int32_t kOwnerMax = DB_VERSION_OWNER_LEN - 1;  // 32

const char16_t kVersionNotOwner[] = u"Current user is neither VYR DBA nor owner.";
const char16_t kNoChange[] = u"Current user lacks change access to version.";
const char16_t kNotDba[] = u"You must be VYR DBA to create a version owned by a different user.";
const char16_t kNewVersionState[] = u"The state may not be read by the current user.";
const char16_t kTargetState[] = u"The target state is neither readable by the current user nor ahead of the version.";


// A refusal for rights: -25 with its text in the connection's last error.
int32_t refuse(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* name, const char16_t* why) {
  return version_refuse(h, u"Insufficient privileges to version " + vyr::core::wstr(owner) + u"." +
                               vyr::core::wstr(name) + u"\n" + why);
}

int32_t version_current_user(SVR_HANDLE* h, VYRWCHAR* user) {
  return version_backend(h, DB_instance_get_current_user(h->instance, user));
}

int32_t parse(SVR_HANDLE* h, const VYRWCHAR* qualified, VYRWCHAR* owner, VYRWCHAR* name) {
  return version_backend(h, DB_version_parse_name(h->instance, qualified, owner, name));
}

int32_t read_by_name(SVR_HANDLE* h, const VYRWCHAR* owner, const VYRWCHAR* name, DB_VERSION_INFO* out) {
  return version_backend(h, DB_version_get_by_name(h->instance, owner, name, out));
}

// The automatic exclusive lock of one request on a version, released on every path.
struct AutoVersionLock {
  SVR_HANDLE* h;
  int32_t id = 0;
  bool held = false;
  int32_t take(int32_t version_id) {
    int32_t rc = version_lock_place(h, version_id, kAutoExclusive);
    if (rc == 0) id = version_id, held = true;
    return rc;
  }
  ~AutoVersionLock() {
    if (held) version_lock_release(h, id, 1);
  }
};

// The automatic shared lock on a target state; -49 becomes -191.
struct AutoStateLock {
  SVR_HANDLE* h;
  int64_t id = -1;
  bool held = false;
  int32_t take(int64_t state) {
    int32_t rc = SM_state_lock_add(h->sm_handle, state, STATE_LOCK_AUTO_SHARED);
    if (rc == QO_LOCK_CONFLICT) return QO_AUTO_STATE_LOCK_CONFLICT;
    if (rc == 0) id = state, held = true;
    return rc;
  }
  ~AutoStateLock() {
    if (held) SM_state_lock_delete(h->sm_handle, id, 1);
  }
};

// Name and owner of a new name: a dotted one is parsed and keeps the owner.
int32_t new_name_check(SVR_HANDLE* h, const VYRWCHAR* text, const VYRWCHAR* owner, VYRWCHAR* name) {
  bool quoted = false, dotted = false;
  for (const VYRWCHAR* p = text; *p; ++p) {
    if (*p == u'"') quoted = !quoted;
    if (*p == u'.' && !quoted) dotted = true;
  }
  if (!dotted) {
    if (MUB_wstrlen(text) > kNameMax - 1) return QO_INVALID_VERSION_NAME;
    svr_wcopy(name, text, DB_VERSION_NAME_LEN);
    return 0;
  }
  VYRWCHAR o[DB_VERSION_OWNER_LEN] = {};
  if (DB_version_parse_name(h->instance, text, o, name) != 0) return QO_INVALID_VERSION_NAME;
  if (MUB_wstrlen(name) > kNameMax - 1 || !owner_names_equal(h, o, owner)) return QO_INVALID_VERSION_NAME;
  return 0;
}

bool is_public(const DB_VERSION_INFO& v) { return (v.status & VERSION_STATUS_PUBLIC) != 0; }

// Every version, whoever may read it: the rule below also weighs versions the caller
// cannot see.
int32_t all_versions(SVR_HANDLE* h, std::vector<DB_VERSION_INFO>* out) {
  DB_VERSION_INFO row{};
  int32_t rc = DB_version_scan(h->instance, 1, nullptr, &row);
  try {
    for (; rc == 0; rc = DB_version_scan(h->instance, 2, nullptr, &row)) out->push_back(row);
  } catch (const std::bad_alloc&) {
    DB_version_scan(h->instance, 3, nullptr, &row);
    return QO_OUT_OF_MEMORY;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : version_backend(h, rc);
}

// The state's ancestors, root first.
int32_t ancestors(SVR_HANDLE* h, int64_t id, DB_STATE_INFO* state, std::vector<int64_t>* out) {
  if (int32_t rc = state_get_by_id(h, id, 1, state)) return rc;
  int32_t rc = state_lineage_ids(state, out);
  std::free(state->lineage_list);
  state->lineage_list = nullptr;
  return rc;
}

bool holds(const std::vector<int64_t>& ids, int64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The states of the versions, read once per rule: owner and ancestors (root first).
struct VersionStates {
  SVR_HANDLE* h;
  struct Entry {
    int64_t id;
    DB_STATE_INFO state;
    std::vector<int64_t> lineage;
  };
  std::vector<Entry> seen;
  int32_t get(int64_t id, const Entry** out) {
    for (const Entry& e : seen)
      if (e.id == id) return *out = &e, 0;
    Entry e{id, {}, {}};
    // A version left on a state that is gone leads nowhere; it fails no other's check.
    if (int32_t rc = ancestors(h, id, &e.state, &e.lineage); rc != 0 && rc != QO_STATE_NOEXIST) return rc;
    seen.push_back(std::move(e));
    *out = &seen.back();
    return 0;
  }
};

// Whether `state` lies at or below the state of version `v` on its lineage.
int32_t at_or_below(VersionStates& states, const DB_VERSION_INFO& v, int64_t state, bool* out) {
  *out = false;
  if (v.state_id < state) return 0;
  if (v.state_id == state) return *out = true, 0;
  const VersionStates::Entry* e = nullptr;
  if (int32_t rc = states.get(v.state_id, &e)) return rc;
  *out = holds(e->lineage, state);
  return 0;
}

// A version its owner keeps on a state of the owner's, or one of the administrator's.
int32_t kept_by_owner(SVR_HANDLE* h, VersionStates& states, const DB_VERSION_INFO& v, bool* out) {
  *out = DB_instance_user_is_vyr_admin(h->instance, v.owner) != 0;
  if (*out) return 0;
  const VersionStates::Entry* e = nullptr;
  if (int32_t rc = states.get(v.state_id, &e)) return rc;
  *out = owner_names_equal(h, v.owner, e->state.owner);
  return 0;
}

// A version counts as a way to its state only where its owner reaches that state
// without it: the owner keeps it on a state of the owner's (or is the administrator),
// or the state lies at or below the state of another version kept so, one the owner
// may read. A version planted on a state its owner could not read opens nothing.
int32_t version_stands(SVR_HANDLE* h, VersionStates& states, const std::vector<DB_VERSION_INFO>& versions,
                       const DB_VERSION_INFO& v, bool* out) {
  if (int32_t rc = kept_by_owner(h, states, v, out); rc != 0 || *out) return rc;
  for (const DB_VERSION_INFO& w : versions) {
    if (w.version_id == v.version_id) continue;
    if (!(w.status & (VERSION_STATUS_PUBLIC | VERSION_STATUS_PROTECTED)) && !owner_names_equal(h, w.owner, v.owner))
      continue;
    bool kept = false, below = false;
    if (int32_t rc = kept_by_owner(h, states, w, &kept)) return rc;
    if (!kept) continue;
    if (int32_t rc = at_or_below(states, w, v.state_id, &below)) return rc;
    if (below) return *out = true, 0;
  }
  return 0;
}

// Whether the state lies at or below the state of a version the caller may read and
// that counts as a way to its state. The back-end's vyr_state_readable keeps the same
// rule.
int32_t readable_through(SVR_HANDLE* h, const std::vector<DB_VERSION_INFO>& versions, int64_t target_id, bool* out) {
  *out = false;
  VersionStates states{h, {}};
  for (const DB_VERSION_INFO& row : versions) {
    if (row.state_id < target_id || version_check_access(h, &row, VERSION_ACCESS_READ) != 0) continue;
    bool below = false, stands = false;
    if (int32_t rc = at_or_below(states, row, target_id, &below)) return rc;
    if (!below) continue;
    if (int32_t rc = version_stands(h, states, versions, row, &stands)) return rc;
    if (stands) return *out = true, 0;
  }
  return 0;
}

// Where a user other than the administrator may move a version: to a state the user may
// read (the user's own, or one on the lineage of a version the user may read, at or
// below that version's state), and another user's version only forward, to a state
// that descends from its current one (a post or a save). Onto another user's state only
// where a public version of the administrator or of the state's owner stands already:
// not where only other users' private or protected versions stand, and not with such a
// public version itself (DEFAULT), which opens the state to everyone's writes. A version
// someone else made there, the mover's own included, lifts nothing. The back-end's
// function keeps the same rule.
int32_t target_state_check(SVR_HANDLE* h, const DB_VERSION_INFO& v, int64_t target_id) {
  VYRWCHAR user[DB_VERSION_OWNER_LEN + 32] = {};
  if (int32_t rc = version_current_user(h, user)) return rc;
  if (DB_instance_user_is_vyr_admin(h->instance, user)) return 0;
  DB_STATE_INFO target{};
  std::vector<int64_t> above;
  if (int32_t rc = ancestors(h, target_id, &target, &above)) return rc;
  bool own_version = owner_names_equal(h, user, v.owner);
  if (!own_version && target_id != v.state_id && !holds(above, v.state_id))
    return refuse(h, v.owner, v.name, kTargetState);
  if (owner_names_equal(h, user, target.owner)) return 0;
  std::vector<DB_VERSION_INFO> versions;
  if (int32_t rc = all_versions(h, &versions)) return rc;
  // A public version of the administrator or of the state's owner: one that opens the
  // state to everyone's writes.
  auto opens = [&](const DB_VERSION_INFO& row) {
    return is_public(row) && (DB_instance_user_is_vyr_admin(h->instance, row.owner) ||
                              owner_names_equal(h, row.owner, target.owner));
  };
  bool others_only = false, opened = false, readable = false;
  for (const DB_VERSION_INFO& row : versions) {
    if (row.state_id != target_id) continue;
    if (opens(row)) opened = true;
    else if (!is_public(row) && !owner_names_equal(h, user, row.owner)) others_only = true;
  }
  if (int32_t rc = readable_through(h, versions, target_id, &readable)) return rc;
  if (!readable || (!opened && (others_only || opens(v)))) return refuse(h, v.owner, v.name, kTargetState);
  return 0;
}

}  // namespace

int32_t state_readable(SVR_HANDLE* h, const DB_STATE_INFO* state) {
  VYRWCHAR user[DB_VERSION_OWNER_LEN + 32] = {};
  if (int32_t rc = version_current_user(h, user)) return rc;
  if (DB_instance_user_is_vyr_admin(h->instance, user) || owner_names_equal(h, user, state->owner)) return 0;
  std::vector<DB_VERSION_INFO> versions;
  if (int32_t rc = all_versions(h, &versions)) return rc;
  bool readable = false;
  if (int32_t rc = readable_through(h, versions, state->state_id, &readable)) return rc;
  return readable ? 0 : QO_NO_PERMISSIONS;
}

namespace {
const SvrStateReadableRegistration state_readable_registration(state_readable);
}  // namespace

int32_t version_check_access(SVR_HANDLE* h, const DB_VERSION_INFO* v, int32_t level) {
  auto owner_rights = [&] {
    VYRWCHAR user[DB_VERSION_OWNER_LEN + 32] = {};
    if (DB_instance_get_current_user(h->instance, user) != 0) return false;
    return owner_names_equal(h, user, v->owner) || DB_instance_user_is_vyr_admin(h->instance, user) != 0;
  };
  switch (level) {
    case VERSION_ACCESS_OWNER: return owner_rights() ? 0 : QO_NO_PERMISSIONS;
    case VERSION_ACCESS_CHANGE: return (v->status & VERSION_STATUS_PUBLIC) || owner_rights() ? 0 : QO_NO_PERMISSIONS;
    case VERSION_ACCESS_READ:
      return (v->status & (VERSION_STATUS_PUBLIC | VERSION_STATUS_PROTECTED)) || owner_rights() ? 0
                                                                                               : QO_NO_PERMISSIONS;
    default: return QO_NO_PERMISSIONS;
  }
}

int32_t version_default_state_sync(SVR_HANDLE* h, const DB_VERSION_INFO* v) {
  VYRWCHAR admin[DB_VERSION_OWNER_LEN + 32] = {};
  if (int32_t rc = version_backend(h, DB_instance_get_admin_user(h->instance, admin))) return rc;
  if (MUB_wstrcmp(v->name, u"DEFAULT") != 0 || MUB_wstrcmp(v->owner, admin) != 0) return 0;
  return SM_default_state_id_set(h->sm_handle, v->state_id);
}

// The version is found by its name, and the id locked is the stored one; the record is
// read again under the lock, so a version renamed or replaced meanwhile is not written.
int32_t svr_version_alter(SVR_HANDLE* h, const DB_VERSION_INFO* request) {
  if (h->read_only) return h->read_only_code;
  DB_VERSION_INFO stored{};
  if (int32_t rc = read_by_name(h, request->owner, request->name, &stored)) return rc;
  AutoVersionLock lock{h};
  if (int32_t rc = lock.take(stored.version_id)) return rc;
  int32_t id = stored.version_id;
  if (int32_t rc = read_by_name(h, request->owner, request->name, &stored)) return rc;
  if (stored.version_id != id) return QO_VERSION_NOEXIST;
  if (version_check_access(h, &stored, VERSION_ACCESS_OWNER) != 0)
    return refuse(h, stored.owner, stored.name, kVersionNotOwner);
  stored.status = request->status;
  svr_wcopy(stored.description, request->description, DB_VERSION_DESCRIPTION_LEN);
  return version_def_update(h, &stored);
}

int32_t svr_version_change_state(SVR_HANDLE* h, const DB_VERSION_INFO* request, int64_t state_id, int32_t in_trans) {
  if (h->read_only) return h->read_only_code;
  if (in_trans && !h->user_trans_open) return QO_NO_USER_TRANSACTION;
  AutoStateLock lock{h};
  if (int32_t rc = lock.take(state_id)) return rc;
  DB_STATE_INFO state{};
  if (int32_t rc = state_get_by_id(h, state_id, 0, &state)) return rc;
  DB_VERSION_INFO stored{};
  if (int32_t rc = read_by_name(h, request->owner, request->name, &stored)) return rc;
  if (version_check_access(h, &stored, VERSION_ACCESS_CHANGE) != 0)
    return refuse(h, stored.owner, stored.name, kNoChange);
  if (int32_t rc = target_state_check(h, stored, state_id)) return rc;
  if (int32_t rc = version_def_change_state(h, &stored, state_id, in_trans)) return rc;
  stored.state_id = state_id;
  return version_default_state_sync(h, &stored);
}

int32_t svr_version_create(SVR_HANDLE* h, DB_VERSION_INFO* request, int16_t name_rule, int32_t in_trans) {
  if (h->read_only) return h->read_only_code;
  if (in_trans && !h->user_trans_open) return QO_NO_USER_TRANSACTION;
  VYRWCHAR user[DB_VERSION_OWNER_LEN + 32] = {};
  if (int32_t rc = version_current_user(h, user)) return rc;
  bool owner_given = (request->status & DB_VERSION_STATUS_OWNER_GIVEN) != 0;
  if (owner_given && !owner_names_equal(h, user, request->owner) && !DB_instance_user_is_vyr_admin(h->instance, user))
    return refuse(h, request->owner, request->name, kNotDba);
  // A dot parts owner from name, so a stored name holding one could never be named again.
  for (const VYRWCHAR* p = request->name; *p; ++p)
    if (*p == u'.') return QO_INVALID_VERSION_NAME;
  if (request->parent_name[0]) {
    if (!request->parent_owner[0]) svr_wcopy(request->parent_owner, user, DB_VERSION_OWNER_LEN);
    DB_VERSION_INFO parent{};
    if (int32_t rc = read_by_name(h, request->parent_owner, request->parent_name, &parent)) return rc;
    if (version_check_access(h, &parent, VERSION_ACCESS_READ) != 0) return QO_VERSION_NOEXIST;
    request->parent_version_id = parent.version_id;
  }
  AutoStateLock lock{h};
  if (int32_t rc = lock.take(request->state_id)) return rc;
  DB_STATE_INFO state{};
  if (int32_t rc = state_get_by_id(h, request->state_id, 0, &state)) return rc;
  // A version opens its state and the states below it to its owner's reads, so a user's
  // new version takes only a state the user may read without it (its own, or one at or
  // below a version the user may read, such as the parent's). The back-end's writer
  // keeps the same rule.
  if (int32_t rc = state_readable(h, &state); rc == QO_NO_PERMISSIONS)
    return refuse(h, owner_given ? request->owner : user, request->name, kNewVersionState);
  else if (rc != 0)
    return rc;
  if (!owner_given) svr_wcopy(request->owner, user, DB_VERSION_OWNER_LEN);
  int64_t id = SM_shared_info(h->sm_handle, 18);
  if (id < 0) return static_cast<int32_t>(id);
  request->version_id = static_cast<int32_t>(id);
  VYRWCHAR name[DB_VERSION_NAME_LEN] = {};
  // The client's rule is a flag: nonzero makes a taken name unique, 0 keeps the name and
  // a second version of it is refused.
  int32_t rc = version_def_insert(h, request, name_rule != 0 ? 1 : 0, name, in_trans);
  if (rc != 0) return rc;
  if (name[0]) svr_wcopy(request->name, name, DB_VERSION_NAME_LEN);
  VYRWCHAR owner[DB_VERSION_OWNER_LEN] = {};
  svr_wcopy(owner, request->owner, DB_VERSION_OWNER_LEN);
  // The owner as the back-end stored it (folded) is what the re-read asks for.
  if (int32_t prc = DB_version_parse_name(h->instance, (vyr::core::wstr(owner) + u"." + vyr::core::wstr(request->name)).c_str(), owner,
                                          name);
      prc == 0)
    rc = read_by_name(h, owner, name, request);
  else
    rc = read_by_name(h, request->owner, request->name, request);
  if (rc != 0) return rc;
  return version_default_state_sync(h, request);
}

int32_t svr_version_delete(SVR_HANDLE* h, const VYRWCHAR* name) {
  if (h->read_only) return h->read_only_code;
  VYRWCHAR owner[DB_VERSION_OWNER_LEN] = {}, bare[DB_VERSION_NAME_LEN] = {};
  if (int32_t rc = parse(h, name, owner, bare)) return rc;
  DB_VERSION_INFO stored{};
  if (int32_t rc = read_by_name(h, owner, bare, &stored)) return rc;
  if (version_check_access(h, &stored, VERSION_ACCESS_OWNER) != 0)
    return refuse(h, stored.owner, stored.name, kVersionNotOwner);
  int32_t rc = version_lock_place(h, stored.version_id, kAutoExclusive);
  if (rc != 0) return rc;
  rc = version_def_delete(h, stored.owner, stored.name);
  version_lock_release(h, stored.version_id, 1);
  version_lock_release(h, stored.version_id, 0);
  if (rc != 0) return rc;
  stored.state_id = 0;
  return version_default_state_sync(h, &stored);
}

int32_t svr_version_rename(SVR_HANDLE* h, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  if (h->read_only) return h->read_only_code;
  VYRWCHAR owner[DB_VERSION_OWNER_LEN] = {}, bare[DB_VERSION_NAME_LEN] = {};
  if (parse(h, old_name, owner, bare) != 0) return QO_INVALID_VERSION_NAME;
  if (MUB_wstrlen(owner) > kOwnerMax || MUB_wstrlen(bare) > kNameMax - 1) return QO_INVALID_VERSION_NAME;
  DB_VERSION_INFO stored{};
  if (int32_t rc = read_by_name(h, owner, bare, &stored)) return rc;
  if (version_check_access(h, &stored, VERSION_ACCESS_OWNER) != 0)
    return refuse(h, stored.owner, stored.name, kVersionNotOwner);
  VYRWCHAR name[DB_VERSION_NAME_LEN] = {};
  if (int32_t rc = new_name_check(h, new_name, stored.owner, name)) return rc;
  {
    AutoVersionLock lock{h};
    if (int32_t rc = lock.take(stored.version_id)) return rc;
    if (int32_t rc = version_def_rename(h, stored.owner, stored.name, name)) return rc;
  }
  // The DEFAULT mirror compares the parsed names, so a qualified "owner.DEFAULT" counts.
  DB_VERSION_INFO renamed = stored;
  svr_wcopy(renamed.name, name, DB_VERSION_NAME_LEN);
  if (int32_t rc = version_default_state_sync(h, &renamed)) return rc;
  DB_VERSION_INFO gone = stored;
  gone.state_id = 0;
  if (MUB_wstrcmp(gone.name, renamed.name) == 0) return 0;
  return version_default_state_sync(h, &gone);
}

int32_t svr_version_get_by_name(SVR_HANDLE* h, const VYRWCHAR* name, DB_VERSION_INFO* out) {
  VYRWCHAR owner[DB_VERSION_OWNER_LEN] = {}, bare[DB_VERSION_NAME_LEN] = {};
  if (int32_t rc = parse(h, name, owner, bare)) return rc;
  if (int32_t rc = read_by_name(h, owner, bare, out)) return rc;
  if (version_check_access(h, out, VERSION_ACCESS_READ) != 0) {
    std::memset(out, 0, sizeof *out);
    return QO_VERSION_NOEXIST;
  }
  return 0;
}

int32_t svr_version_get_by_id(SVR_HANDLE* h, int32_t id, DB_VERSION_INFO* out) {
  if (int32_t rc = version_backend(h, DB_version_get_by_id(h->instance, id, out))) return rc;
  if (version_check_access(h, out, VERSION_ACCESS_READ) != 0) {
    std::memset(out, 0, sizeof *out);
    return QO_VERSION_NOEXIST;
  }
  return 0;
}

// The client's where text reaches the back-end's scan, which accepts only conditions
// over the version columns and binds every value.
int32_t svr_version_get_list(SVR_HANDLE* h, const VYRWCHAR* where, int32_t* count, DB_VERSION_INFO** list) {
  *count = 0;
  *list = nullptr;
  int32_t n = 0, cap = 0;
  DB_VERSION_INFO* out = nullptr;
  DB_VERSION_INFO row{};
  int32_t rc = DB_version_scan(h->instance, 1, where, &row);
  for (; rc == 0; rc = DB_version_scan(h->instance, 2, where, &row)) {
    if (version_check_access(h, &row, VERSION_ACCESS_READ) != 0) continue;
    if (n == cap) {
      int32_t grow = cap ? cap * 2 : 16;
      auto* bigger = static_cast<DB_VERSION_INFO*>(std::realloc(out, sizeof *out * static_cast<size_t>(grow)));
      if (!bigger) {
        DB_version_scan(h->instance, 3, where, &row);
        std::free(out);
        return QO_OUT_OF_MEMORY;
      }
      out = bigger, cap = grow;
    }
    out[n++] = row;
  }
  if (rc != QO_NO_MORE_ROWS) {
    last_xerr_from_instance(h);
    std::free(out);
    return rc;
  }
  if (n == 0) {
    std::free(out);
    out = nullptr;
  }
  *count = n;
  *list = out;
  return 0;
}

void version_list_free(int32_t, DB_VERSION_INFO* list) { std::free(list); }

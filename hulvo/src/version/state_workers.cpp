// Workers of the state requests. Every lock a worker takes automatically is held by a
// guard, so each way out of a worker releases it.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <vyr/backend/save_trim.h>
#include <vyr/backend/state_rows.h>
#include <vyr/core/bitmap.h>
#include <vyr/core/errlog.h>
#include <vyr/core/varint.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/sm_locks.h>

#include "registry/svr_registry.h"
#include "version/svr_version.h"

namespace {

// All four bits are needed together: full_access_check masks with this value and compares for
// equality, so a table that grants only select and insert is refused.
constexpr int32_t kFullAccess = QO_PRIV_DELETE | QO_PRIV_SELECT | QO_PRIV_INSERT | QO_PRIV_UPDATE;
constexpr int32_t kSaveLineageKind = 6;

const char16_t kStateNotOwner[] = u"Current user is neither VYR DBA nor owner.";

}  // namespace

// Widens char by char, which is enough because std::to_string yields only ASCII digits and a minus
// sign: -42 becomes u"-42".
std::u16string version_wide_num(int64_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Clears the whole error record first, so that no text of an earlier back-end error stays beside
// the new message. It returns the code it stored, so a caller can refuse and leave in one return
// statement.
int32_t version_refuse(SVR_HANDLE* h, const std::u16string& text) {
  std::memset(&h->last_xerr, 0, sizeof h->last_xerr);
  h->last_xerr.code = QO_NO_PERMISSIONS;
  h->last_xerr.dbms_code = QO_NO_PERMISSIONS;
  svr_wcopy(h->last_xerr.message, text.c_str(), DB_XERR_MSG_LEN);
  return QO_NO_PERMISSIONS;
}

int32_t version_refuse_state(SVR_HANDLE* h, const DB_STATE_INFO& s) {
  return version_refuse(h, u"Insufficient privileges to State " + version_wide_num(s.state_id) + u", owned by " +
                               vyr::core::wstr(s.owner) + u"\n" + kStateNotOwner);
}

// Passes rc through unchanged and, on failure, copies the instance's error into the handle. Wrap a
// DB_ call in it directly, before another back-end call can replace the instance's error.
int32_t version_backend(SVR_HANDLE* h, int32_t rc) {
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

// Reads what version_backend left in h->last_xerr, so it belongs after a failed wrapped call. With
// a zero dbms_code there is no back-end detail and nothing is logged.
void version_log_dbms(SVR_HANDLE* h) {
  if (h->last_xerr.dbms_code != 0)
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", h->last_xerr.dbms_code,
                     h->last_xerr.message, h->last_xerr.text);
}

namespace {

int32_t refuse_table(SVR_HANDLE* h, const DB_REGINFO& r, const char16_t* who) {
  return version_refuse(h, u"Insufficient privileges to table " + vyr::core::wstr(r.table_name) + u"\n" + who +
                            u" lacks full access to table.");
}

// Automatic locks of one request; -49 from the shared state becomes -191 unless the
// request passes it on.
struct AutoLocks {
  explicit AutoLocks(SVR_HANDLE* handle, bool pass = false) : h(handle), pass_conflict(pass) {}
  SVR_HANDLE* h;
  bool pass_conflict = false;
  // One entry for each lock taken and not yet given back. The destructor works from this list, so
  // a lock missing from it would outlive the request.
  std::vector<int64_t> held;
  int32_t take(int64_t id, int32_t kind) {
    int32_t rc = SM_state_lock_add(h->sm_handle, id, kind);
    // With pass_conflict set, the conflict code falls through to the next line and reaches the
    // caller as it is; svr_state_delete_range asks for that.
    if (rc == QO_LOCK_CONFLICT && !pass_conflict) return QO_AUTO_STATE_LOCK_CONFLICT;
    if (rc != 0) return rc;
    try {
      held.push_back(id);
    } catch (...) {
      // The lock was added but could not be noted in held, so it is given back here; the
      // destructor would not know of it. The flag 1 goes with automatic locks, while
      // svr_state_unlock and exclusive_lock_let_go pass 0.
      SM_state_lock_delete(h->sm_handle, id, 1);
      return QO_OUT_OF_MEMORY;
    }
    return 0;
  }
  // Gives one lock back early and drops its entry, so that the destructor does not delete it a
  // second time. An id that is not in held is ignored, which svr_state_delete relies on when it
  // ran without checks and took no lock.
  void release(int64_t id) {
    for (size_t i = 0; i < held.size(); ++i)
      if (held[i] == id) {
        SM_state_lock_delete(h->sm_handle, id, 1);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  ~AutoLocks() {
    for (int64_t id : held) SM_state_lock_delete(h->sm_handle, id, 1);
  }
};

// A state record whose ancestor list goes with it.
struct WorkerState {
  // Zeroed at the start, so the destructor frees a null list when the state was never read.
  DB_STATE_INFO s{};
  ~WorkerState() { std::free(s.lineage_list); }
};

struct WorkerRegList {
  DB_REGINFO* list = nullptr;
  int32_t count = 0;
  ~WorkerRegList() { registration_list_free(count, list); }
};

struct WorkerBitmap {
  MUB_BITMAP* b = nullptr;
  ~WorkerBitmap() {
    if (b) MUB_Bitmap_Destroy(b);
  }
};

struct WText {
  VYRWCHAR* t = nullptr;
  ~WText() { std::free(t); }
};

// Makes an empty bitmap with room for registration ids; the back-end then marks the modified
// tables in it, and registration_get_list_by_ids turns the marks into records.
int32_t worker_registration_bitmap(SVR_HANDLE* h, WorkerBitmap* bm) {
  int64_t highest = SM_shared_info(h->sm_handle, 8);
  // A negative answer is an error code, not an id, and must not reach the size computation below.
  if (highest < 0) return static_cast<int32_t>(highest);
  // Ids count from 0, so the highest id needs one bit more: a highest id of 40 takes 41 bits.
  bm->b = MUB_Bitmap_Create(highest + 1, 0);
  return bm->b ? 0 : QO_OUT_OF_MEMORY;
}

// The child's ancestor list: the parent's with the parent's id after it.
int32_t child_lineage(const DB_STATE_INFO& parent, DB_STATE_INFO* child) {
  // state_ancestors hands over an array that this function must free, on the failure path below as
  // well as on the normal one.
  int64_t* ids = nullptr;
  int32_t n = 0;
  if (int32_t rc = state_ancestors(&parent, &ids, &n)) return rc;
  std::vector<int64_t> all;
  try {
    all.assign(ids, ids + n);
    // For a parent 7 with ancestors 0 and 5 the child's list becomes 0, 5, 7.
    // svr_state_delete_range depends on this order, oldest first.
    all.push_back(parent.state_id);
  } catch (...) {
    std::free(ids);
    return QO_OUT_OF_MEMORY;
  }
  std::free(ids);
  // The encoded size is measured first, because the list is a fixed-size header holding the byte
  // count, followed by the ids as variable-length integers. The block is allocated to exactly that
  // size, and end bounds both encoders.
  int64_t bytes = MUB_size_varINT64_array(all.data(), static_cast<int64_t>(all.size()));
  auto* list = static_cast<uint8_t*>(std::malloc(MUB_VARLONG_SIZE + static_cast<size_t>(bytes)));
  if (!list) return QO_OUT_OF_MEMORY;
  uint8_t* end = list + MUB_VARLONG_SIZE + bytes;
  MUB_encode_varLONG(static_cast<int32_t>(bytes), list, end);
  uint8_t* p = list + MUB_VARLONG_SIZE;
  for (int64_t id : all) p = MUB_encode_varINT64(id, p, end);
  // The child now owns the malloc'd block. An earlier list in the record is not freed here, so
  // callers free it and set it to null before the call.
  child->lineage_list = list;
  child->lineage_count = parent.lineage_count + 1;
  // A provisional value: once the state is written, the callers replace it with the lineage name
  // the back-end returned.
  child->lineage_name = parent.lineage_name;
  child->parent_state_id = parent.state_id;
  return 0;
}

int32_t state_current_user(SVR_HANDLE* h, VYRWCHAR* user) {
  return version_backend(h, DB_instance_get_current_user(h->instance, user));
}

// Tables a state's removal touches must be fully the user's.
int32_t full_access_check(SVR_HANDLE* h, const WorkerRegList& regs, bool versioned_only, const char* what) {
  VYRWCHAR user[DB_STATE_OWNER_LEN + 32] = {};
  // The name only fills the log line and the refusal text; the decision rests on each table's
  // permissions field.
  state_current_user(h, user);
  for (int32_t i = 0; i < regs.count; ++i) {
    const DB_REGINFO& r = regs.list[i];
    if (versioned_only && !(r.object_flags & DB_REG_MULTIVERSION)) continue;
    if ((r.permissions & kFullAccess) == kFullAccess) continue;
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "%U lacks sufficent rights to %s on table %U.\n", user, what,
                     r.table_name);
    return refuse_table(h, r, user);
  }
  return 0;
}

// Carries the wanted state id into the lock scan and the answer out of it.
struct OwnExclusive {
  int64_t id;
  bool held;
};
// Matches only the exclusive state kind on the wanted id; shared or automatic locks on the same
// state do not count.
int32_t own_exclusive_seen(const SM_STATE_LOCK* l, void* user) {
  auto* w = static_cast<OwnExclusive*>(user);
  if (l->state_id != w->id || l->kind != STATE_LOCK_EXCLUSIVE_STATE) return 1;
  w->held = true;
  return 0;
}

// A new edit state's exclusive lock guards the state while it is open for editing: once
// closed (by a close, or by a new edit state under it) it lets the lock go, so that a
// connection holds no more of them than it has states open.
void exclusive_lock_let_go(SVR_HANDLE* h, int64_t id) {
  OwnExclusive w{id, false};
  SM_state_locks_scan_local(h->sm_handle, own_exclusive_seen, &w);
  // Looking first means a state without such a lock is left alone, so callers may call this for
  // any state they have closed.
  if (w.held) SM_state_lock_delete(h->sm_handle, id, 0);
}

}  // namespace

int32_t svr_state_close(SVR_HANDLE* h, int64_t id) {
  if (h->read_only) return h->read_only_code;
  AutoLocks locks{h};
  // The lock comes before the read, so that the owner and the closing time are judged while no
  // other request can hold the state exclusively.
  if (int32_t rc = locks.take(id, STATE_LOCK_AUTO_EXCLUSIVE)) return rc;
  WorkerState st;
  if (int32_t rc = state_get_by_id(h, id, 0, &st.s)) return rc;
  if (state_check_access(h, &st.s, STATE_ACCESS_OWNER) != 0) return version_refuse_state(h, st.s);
  // A closing time of 0 means open. Closing a closed state succeeds without writing, but still
  // lets go of an edit lock that may be left on it.
  if (st.s.closing_time != 0) {
    exclusive_lock_let_go(h, id);
    return 0;
  }
  st.s.closing_time = static_cast<int64_t>(std::time(nullptr));
  int64_t when = 0;
  if (int32_t rc = state_def_update(h, &st.s, &when)) return rc;
  // The cache takes the time that state_def_update returned in when, not the local clock value set
  // above, and only after the write has succeeded.
  state_cache_set_closing(h, id, when, when);
  exclusive_lock_let_go(h, id);
  return 0;
}

int32_t svr_state_open(SVR_HANDLE* h, int64_t id) {
  if (h->read_only) return h->read_only_code;
  AutoLocks locks{h};
  if (int32_t rc = locks.take(id, STATE_LOCK_AUTO_EXCLUSIVE)) return rc;
  WorkerState st;
  if (int32_t rc = state_get_by_id(h, id, 0, &st.s)) return rc;
  if (state_check_access(h, &st.s, STATE_ACCESS_OWNER) != 0) return version_refuse_state(h, st.s);
  if (st.s.closing_time == 0) return 0;
  int32_t children = 0;
  if (int32_t rc = version_backend(h, DB_state_has_children(h->instance, id, &children))) return rc;
  // A state with children must stay closed: svr_state_create demands a closed parent and
  // state_new_edit closes an open one. Reopening it would let edits change what the children
  // inherit.
  if (children) return QO_STATE_HAS_CHILDREN;
  st.s.closing_time = 0;
  int64_t when = 0;
  if (int32_t rc = state_def_update(h, &st.s, &when)) return rc;
  state_cache_set_closing(h, id, 0, when);
  return 0;
}

// Exclusive kinds are for the state's owner and the administrator only.
int32_t svr_state_lock(SVR_HANDLE* h, int64_t id, int32_t kind) {
  bool exclusive = kind == STATE_LOCK_EXCLUSIVE_TREE || kind == STATE_LOCK_EXCLUSIVE_STATE ||
                   kind == STATE_LOCK_AUTO_EXCLUSIVE;
  // A read-only server records no locks: shared kinds report success without one, and
  // svr_state_unlock likewise has nothing to remove.
  if (h->read_only) return exclusive ? h->read_only_code : 0;
  WorkerState st;
  // The state is read for shared kinds too, so a failed lookup ends the request before a lock is
  // added.
  if (int32_t rc = state_get_by_id(h, id, 0, &st.s)) return rc;
  if (exclusive && state_check_access(h, &st.s, STATE_ACCESS_OWNER) != 0) return version_refuse_state(h, st.s);
  return SM_state_lock_add(h->sm_handle, id, kind);
}

int32_t svr_state_unlock(SVR_HANDLE* h, int64_t id) {
  if (h->read_only) return 0;
  return SM_state_lock_delete(h->sm_handle, id, 0);
}

// A state is written here too, so a read-only server refuses it.
int32_t svr_state_create(SVR_HANDLE* h, int64_t parent, DB_STATE_INFO* record) {
  if (h->read_only) return h->read_only_code;
  AutoLocks locks{h};
  if (int32_t rc = locks.take(parent, STATE_LOCK_AUTO_SHARED)) return rc;
  WorkerState p;
  if (int32_t rc = state_get_by_id(h, parent, 1, &p.s)) return rc;
  // Only a finished state may get a child this way; state_new_edit is the path that accepts an
  // open parent. Since the parent is not changed, a shared lock and read access are enough.
  if (p.s.closing_time == 0) return QO_PARENT_NOT_CLOSED;
  if (state_check_access(h, &p.s, STATE_ACCESS_READ) != 0) return version_refuse_state(h, p.s);
  if (int32_t rc = state_create_child(h, &p.s, record)) return rc;
  // The parent is needed only until the child is written, so its lock is not kept during the cache
  // update.
  locks.release(parent);
  return state_cache_store_new(h, record, record->creation_time);
}

// Takes no lock and checks neither access nor read-only mode; the caller must have done so, as
// svr_state_create does. The record's lineage_list must be null or a malloc'd block, because it is
// freed and replaced.
int32_t state_create_child(SVR_HANDLE* h, const DB_STATE_INFO* parent, DB_STATE_INFO* record) {
  std::free(record->lineage_list);
  record->lineage_list = nullptr;
  if (int32_t rc = state_current_user(h, record->owner)) return rc;
  if (int32_t rc = child_lineage(*parent, record)) return rc;
  record->closing_time = 0;
  int64_t id = 0, lineage = 0, when = 0;
  if (int32_t rc = state_def_insert(h, record, &id, &lineage, &when)) return rc;
  // The id, lineage name and creation time come from the insert, so the record is complete only
  // from here on.
  record->state_id = id;
  record->lineage_name = lineage;
  record->creation_time = when;
  return created_state_add(h, id, parent->state_id, lineage);
}

int32_t svr_state_create_edit(SVR_HANDLE* h, int64_t parent, DB_STATE_INFO* record) {
  return state_new_edit(h, parent, record);
}

int32_t state_new_edit(SVR_HANDLE* h, int64_t parent, DB_STATE_INFO* record) {
  if (h->read_only) return h->read_only_code;
  AutoLocks locks{h};
  if (int32_t rc = locks.take(parent, STATE_LOCK_AUTO_SHARED)) return rc;
  WorkerState p;
  if (int32_t rc = state_get_by_id(h, parent, 1, &p.s)) return rc;
  bool open = p.s.closing_time == 0;
  // This call closes an open parent, which changes it, so the shared lock is swapped for an
  // exclusive one and the check below asks for the owner. A closed parent needs only read access.
  if (open) {
    locks.release(parent);
    if (int32_t rc = locks.take(parent, STATE_LOCK_AUTO_EXCLUSIVE)) return rc;
  }
  if (state_check_access(h, &p.s, open ? STATE_ACCESS_OWNER : STATE_ACCESS_READ) != 0) return version_refuse_state(h, p.s);
  std::free(record->lineage_list);
  record->lineage_list = nullptr;
  if (int32_t rc = state_current_user(h, record->owner)) return rc;
  if (int32_t rc = child_lineage(p.s, record)) return rc;
  // Carries the parent's id into state_def_new_edit; the new state's id replaces it afterwards.
  record->state_id = parent;
  record->closing_time = 0;
  int64_t id = 0, lineage = 0, when = 0;
  if (int32_t rc = state_def_new_edit(h, record, &id, &lineage, &when)) return rc;
  record->state_id = id;
  record->lineage_name = lineage;
  record->creation_time = when;
  int32_t rc = created_state_add(h, id, parent, lineage);
  // This is the lock that exclusive_lock_let_go looks for later, when the new state is closed or
  // gets an edit state under it.
  if (rc == 0) rc = SM_state_lock_record(h->sm_handle, id, STATE_LOCK_EXCLUSIVE_STATE);
  // Runs whether or not the steps above succeeded, while the steps after it need rc to be 0. The
  // parent's edit lock thus goes only once the new state has its own.
  locks.release(parent);
  if (rc == 0) exclusive_lock_let_go(h, parent);
  if (rc == 0) rc = state_cache_store_new(h, record, when);
  if (rc == 0) state_cache_set_closing(h, parent, when, when);
  return rc;
}

// With checks false the read-only, lock, owner and version tests are skipped, but the tests for
// children and for table rights still apply.
int32_t svr_state_delete(SVR_HANDLE* h, int64_t id, bool checks) {
  if (checks && h->read_only) return h->read_only_code;
  AutoLocks locks{h};
  if (checks)
    if (int32_t rc = locks.take(id, STATE_LOCK_AUTO_EXCLUSIVE)) return rc;
  WorkerState st;
  if (int32_t rc = state_get_by_id(h, id, 0, &st.s)) return rc;
  if (checks && state_check_access(h, &st.s, STATE_ACCESS_OWNER) != 0) return version_refuse_state(h, st.s);
  // An open state is not asked for children, since both ways of creating a child leave the parent
  // closed.
  if (st.s.closing_time != 0) {
    int32_t children = 0;
    if (int32_t rc = version_backend(h, DB_state_has_children(h->instance, id, &children))) return rc;
    if (children) return QO_STATE_HAS_CHILDREN;
  }
  if (checks) {
    int32_t versions = 0;
    if (int32_t rc = version_backend(h, DB_state_has_versions(h->instance, id, &versions))) return rc;
    if (versions) return QO_STATE_USED_BY_VERSION;
  }
  WorkerBitmap bm;
  WorkerRegList regs;
  int32_t rc = worker_registration_bitmap(h, &bm);
  if (rc == 0) rc = version_backend(h, DB_state_get_modified_mvtables(h->instance, &st.s, bm.b));
  if (rc == 0) rc = registration_get_list_by_ids(h->reg_cache, bm.b, false, &regs.list, &regs.count);
  // All tables are checked before the first row is removed, so a missing right on the last table
  // does not leave the earlier ones already changed.
  if (rc == 0) rc = full_access_check(h, regs, false, "delete states");
  if (rc != 0) return rc;
  for (int32_t i = 0; i < regs.count; ++i) {
    if ((rc = version_backend(h, DB_registered_table_remove_state(h->instance, &regs.list[i], id))) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Warning: Unable to remove state %lld from table %U, error = %d\n",
                       static_cast<long long>(id), regs.list[i].table_name, rc);
      version_log_dbms(h);
      return rc;
    }
  }
  // The state's own record goes last: if a table fails above, the state still exists and the
  // delete can be asked for again.
  if ((rc = state_def_delete(h, &id, 1, st.s.lineage_name, -1)) != 0) return rc;
  locks.release(id);
  created_state_remove(h, id);
  return 0;
}

int32_t svr_state_delete_range(SVR_HANDLE* h, int64_t first, int64_t last) {
  if (h->read_only) return h->read_only_code;
  AutoLocks locks{h, true};
  WorkerState a, b;
  if (int32_t rc = locks.take(first, STATE_LOCK_AUTO_EXCLUSIVE)) return rc;
  if (int32_t rc = state_get_by_id(h, first, 1, &a.s)) return rc;
  if (int32_t rc = locks.take(last, STATE_LOCK_AUTO_EXCLUSIVE)) return rc;
  if (int32_t rc = state_get_by_id(h, last, 1, &b.s)) return rc;
  bool admin = current_user_is_admin(h);
  if (!admin && (state_check_access(h, &a.s, STATE_ACCESS_OWNER) != 0 ||
                 state_check_access(h, &b.s, STATE_ACCESS_OWNER) != 0))
    return version_refuse(h, u"Insufficient privileges to State " + version_wide_num(first) + u", owned by " + vyr::core::wstr(a.s.owner) +
                              u" or\nInsufficient privileges to State " + version_wide_num(last) + u", owned by " +
                              vyr::core::wstr(b.s.owner) + u"\n" + kStateNotOwner);
  // The difference in depth is the number of states from first up to, but not including, last. For
  // a lineage 0, 5, 7, 9 the depths of 5 and 9 are 1 and 3, so n is 2. The same state twice, or
  // the ends swapped, gives less than 1 and is refused.
  int64_t n = static_cast<int64_t>(b.s.lineage_count) - a.s.lineage_count;
  if (n < 1) return QO_STATE_NOT_IN_LINEAGE;
  int64_t* anc = nullptr;
  int32_t anc_count = 0;
  if (int32_t rc = state_ancestors(&b.s, &anc, &anc_count)) return rc;
  std::vector<int64_t> ids;
  // Collects up to n ancestors of last, starting at the first id not below first: from 0, 5, 7
  // with first 5 it takes 5 and 7.
  for (int32_t i = 0; i < anc_count && static_cast<int64_t>(ids.size()) < n; ++i)
    if (anc[i] >= first) ids.push_back(anc[i]);
  std::free(anc);
  // If first is not itself an ancestor of last, the collected ids do not begin with it. With first
  // 6 in the same lineage, the front would be 7 and the request is refused.
  if (ids.empty() || ids.front() != first) return QO_STATE_NOT_IN_LINEAGE;
  ids.push_back(last);
  // Every state in between is checked and locked, not just the two ends.
  for (size_t i = 1; i + 1 < ids.size(); ++i) {
    if (int32_t rc = locks.take(ids[i], STATE_LOCK_AUTO_EXCLUSIVE)) return rc;
    WorkerState mid;
    if (int32_t rc = state_get_by_id(h, ids[i], 0, &mid.s)) return rc;
    if (!admin && state_check_access(h, &mid.s, STATE_ACCESS_OWNER) != 0) return version_refuse_state(h, mid.s);
  }
  WText list;
  int32_t count = static_cast<int32_t>(ids.size());
  // The same id text serves to find the modified tables and to remove the rows from each, so both
  // steps cover the same states.
  if (int32_t rc = state_id_list_format(ids.data(), count, &list.t)) return rc;
  WorkerBitmap bm;
  WorkerRegList regs;
  int32_t rc = version_backend(h, DB_state_range_delete_ok(h->instance, first, last));
  if (rc == 0) rc = worker_registration_bitmap(h, &bm);
  if (rc == 0) rc = version_backend(h, DB_state_list_get_modified_mvtables(h->instance, u"dummy", list.t, nullptr, bm.b));
  if (rc == 0) rc = registration_get_list_by_ids(h->reg_cache, bm.b, false, &regs.list, &regs.count);
  // Delta rows of deleted states may not stay behind: every table must be the user's,
  // and the first removal that fails ends the request.
  if (rc == 0) rc = full_access_check(h, regs, true, "delete states");
  if (rc != 0) return rc;
  for (int32_t i = 0; i < regs.count; ++i) {
    // The same filter as in full_access_check above, so no table is changed here whose rights were
    // not checked.
    if (!(regs.list[i].object_flags & DB_REG_MULTIVERSION)) continue;
    if ((rc = version_backend(h, DB_registered_table_remove_state_list(h->instance, &regs.list[i], list.t))) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Warning: Unable to remove states (%U) from table %U, error = %d\n",
                       list.t, regs.list[i].table_name, rc);
      version_log_dbms(h);
      return rc;
    }
  }
  if ((rc = state_def_delete(h, ids.data(), count, a.s.lineage_name, b.s.lineage_name)) != 0) return rc;
  for (int64_t id : ids) {
    locks.release(id);
    created_state_remove(h, id);
  }
  return 0;
}

// The client's where text reaches the back-end's scan, which accepts only conditions
// over the state columns and binds every value.
int32_t svr_state_get_list(SVR_HANDLE* h, const VYRWCHAR* where, int32_t* count, DB_STATE_INFO** list) {
  *count = 0;
  *list = nullptr;
  int32_t n = 0, cap = 0;
  DB_STATE_INFO* out = nullptr;
  DB_STATE_INFO row{};
  // Code 1 starts the scan and fetches the first row, 2 fetches the next, and 3 ends a scan that
  // is abandoned early.
  int32_t rc = DB_state_scan(h->instance, 1, where, 1, &row);
  for (; rc == 0; rc = DB_state_scan(h->instance, 2, where, 1, &row)) {
    bool grown = true;
    if (n == cap) {
      // Capacity runs 16, 32, 64 and so on, so the 17th row causes the second allocation. When
      // realloc fails the old block is still valid, and out keeps it for the cleanup below.
      int32_t more = cap ? cap * 2 : 16;
      auto* bigger = static_cast<DB_STATE_INFO*>(std::realloc(out, sizeof *out * static_cast<size_t>(more)));
      if (bigger)
        out = bigger, cap = more;
      else
        grown = false;
    }
    uint8_t* copy = nullptr;
    if (grown && row.lineage_list) {
      int32_t bytes = 0;
      MUB_decode_varLONG(row.lineage_list, row.lineage_list + MUB_VARLONG_SIZE, &bytes);
      // The stored byte count excludes the header, so the header size is added; a negative count
      // is treated as an empty list.
      size_t size = MUB_VARLONG_SIZE + static_cast<size_t>(bytes < 0 ? 0 : bytes);
      if ((copy = static_cast<uint8_t*>(std::malloc(size)))) std::memcpy(copy, row.lineage_list, size);
      else grown = false;
    }
    if (!grown) {
      DB_state_scan(h->instance, 3, where, 1, &row);
      state_list_free(n, out);
      return QO_OUT_OF_MEMORY;
    }
    out[n] = row;
    // The struct copy above also copied the scan row's pointer, so it is replaced: each record in
    // the result owns its list, and state_list_free can free them one by one.
    out[n++].lineage_list = copy;
  }
  // The loop ends on any nonzero code, and only QO_NO_MORE_ROWS means that the list is complete.
  // After another code the partial list is dropped and the caller keeps the count of 0 and the
  // null list set at the start.
  if (rc != QO_NO_MORE_ROWS) {
    last_xerr_from_instance(h);
    state_list_free(n, out);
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

void state_list_free(int32_t count, DB_STATE_INFO* list) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) std::free(list[i].lineage_list);
  std::free(list);
}

int32_t svr_state_save_to_base(SVR_HANDLE* h, int64_t state, int32_t commit_per_table) {
  if (h->read_only) return h->read_only_code;
  // Without a commit for each table the rows can only commit with the user's transaction, so one
  // must be open.
  if (!commit_per_table && !h->user_trans_open) return QO_NO_USER_TRANSACTION;
  WorkerState st;
  if (int32_t rc = state_get_by_id(h, state, 0, &st.s)) return rc;
  WorkerRegList regs;
  if (int32_t rc = registration_get_modified_range_list(h->reg_cache, 0, state + 1, st.s.lineage_name, false,
                                                        &regs.list, &regs.count))
    return rc;
  if (int32_t rc = full_access_check(h, regs, true, "save to base state")) return rc;
  DB_LINEAGE_SUBQUERY sq{};
  sq.bind = 1;
  if (int32_t rc = lineage_subquery_get(h, &st.s, &sq)) return rc;
  // Registration ids of the tables whose rows were saved. Those marks that are not cleared in the
  // loop are handed over from this list at the end.
  std::vector<int32_t> saved;
  int32_t rc = 0;
  // The marks go after the rows have committed, and their step may be refused (only the
  // administrator clears them on some back-ends): asked first with no state to clear, so
  // that a refused save moves no row.
  for (int32_t i = 0; rc == 0 && i < regs.count; ++i)
    if (regs.list[i].object_flags & DB_REG_MULTIVERSION)
      rc = version_backend(h, DB_sp_del_mvtables_mod_base_save(h->instance, &regs.list[i].registration_id, 1, 0,
                                                               st.s.lineage_name));
  for (int32_t i = 0; rc == 0 && i < regs.count; ++i) {
    const DB_REGINFO& r = regs.list[i];
    if (!(r.object_flags & DB_REG_MULTIVERSION)) continue;
    WText text;
    rc = lineage_string_get(h, &st.s, r.registration_id, &text.t, 0, kSaveLineageKind);
    if (rc == 0) rc = version_backend(h, DB_registered_table_save_to_base(h->instance, &r, state, 0, &sq, text.t, 0));
    if (rc != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "Error: Unable to save to base state %d->%lld for table %U, error = %d\n", 0,
                       static_cast<long long>(state), r.table_name, rc);
      version_log_dbms(h);
      break;
    }
    saved.push_back(r.registration_id);
    // An open user transaction wins over commit_per_table: nothing is committed here then, and the
    // marks take the deferred path below the loop.
    if (commit_per_table && !h->user_trans_open) {
      // The table's marks go on a connection of their own, so only after its rows have
      // committed: a failed commit keeps them for the next save.
      rc = version_backend(h, DB_trans_def_commit(h->instance));
      if (rc != 0) {
        DB_trans_updt_rollback(h->instance);
        // The rollback undid this table's rows, so it no longer counts as saved. Tables committed
        // earlier stay in the list: if 12 committed and 15 failed to, saved holds only 12.
        saved.pop_back();
      } else {
        rc = version_backend(h, DB_sp_del_mvtables_mod_base_save(h->instance, &r.registration_id, 1, state,
                                                                 st.s.lineage_name));
        // Where the marks have no connection of their own their delete commits here, or
        // it would wait, unseen by other connections, for this one's next commit.
        if (rc == 0) rc = version_backend(h, DB_trans_def_commit(h->instance));
      }
    }
  }
  // Inside the user's transaction the rows commit with it.
  if (rc == 0 && (!commit_per_table || h->user_trans_open) && !saved.empty())
    rc = saved_marks_defer(h, saved.data(), static_cast<int32_t>(saved.size()), state, st.s.lineage_name);
  // The saved tables' marks are gone: the next edit in the state marks its table again,
  // or the next save would find nothing to save.
  if (!saved.empty()) h->modified_state_id = -1;
  // No return lies between lineage_subquery_get and this line; a new way out in between would have
  // to free sq.text itself.
  std::free(sq.text);
  return rc;
}

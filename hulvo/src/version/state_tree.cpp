// Reshaping the state tree: trim folds a stretch of a lineage into its high state (into
// the base tables from state 0), merge copies one state's changes into a new child of
// another, and compress deletes what nothing needs and trims every single-child chain.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <vyr/backend/save_trim.h>
#include <vyr/backend/state_rows.h>
#include <vyr/backend/state_tree.h>
#include <vyr/core/bitmap.h>
#include <vyr/core/env.h>
#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/sm_locks.h>

#include "registry/svr_registry.h"
#include "version/svr_version.h"

namespace {

// All of these rights are needed together: the test compares the masked permissions with the full
// mask, so a table granting only some of them is refused.
constexpr int32_t kTrimRights = QO_PRIV_DELETE | QO_PRIV_INSERT | QO_PRIV_UPDATE;
constexpr int32_t kMergeRights = QO_PRIV_DELETE | QO_PRIV_SELECT | QO_PRIV_INSERT;
// The compress lock: an object lock on the whole state tree, taken automatically.
constexpr int32_t kTreeObjectType = 2, kEngineApplication = 999;
constexpr int16_t kAutoExclusiveObject = 2;

const char16_t kNotOwner[] = u"Current user is neither VYR DBA nor owner.";

// Owns the lineage list of the record read into it, so the early returns in trim and merge need no
// cleanup. A plain struct copy of s shares the pointer and must not be freed as well.
struct State {
  DB_STATE_INFO s{};
  ~State() { std::free(s.lineage_list); }
};

// Releases a text the way it was allocated. The flag has to be set before the text is filled by
// the list builder, or an early return would hand back-end memory to free.
struct Text {
  SVR_HANDLE* h = nullptr;
  VYRWCHAR* t = nullptr;
  bool backend_list = false;  // made by the back-end's list builder
  ~Text() {
    if (backend_list)
      state_list_string_release(h, t);
    else
      std::free(t);
  }
};

struct Subquery {
  DB_LINEAGE_SUBQUERY q{};
  // Cleared when the text is borrowed from a Text object, which then frees it alone.
  bool owned = true;
  ~Subquery() {
    if (owned) std::free(q.text);
  }
};

struct RegList {
  DB_REGINFO* list = nullptr;
  int32_t count = 0;
  ~RegList() { registration_list_free(count, list); }
};

struct Bitmap {
  MUB_BITMAP* b = nullptr;
  ~Bitmap() {
    if (b) MUB_Bitmap_Destroy(b);
  }
};

int32_t registration_bitmap(SVR_HANDLE* h, Bitmap* bm) {
  // The bitmap gets one bit more than the highest registration id, so that this id fits too: a
  // highest id of 40 needs 41 bits, numbered 0 to 40. A negative answer is an error code and is
  // passed on.
  int64_t highest = SM_shared_info(h->sm_handle, 8);
  if (highest < 0) return static_cast<int32_t>(highest);
  bm->b = MUB_Bitmap_Create(highest + 1, 0);
  return bm->b ? 0 : QO_OUT_OF_MEMORY;
}

// Automatic state locks of one request, released on every way out.
struct Locks {
  explicit Locks(SVR_HANDLE* handle) : h(handle) {}
  SVR_HANDLE* h;
  std::vector<int64_t> held;
  int32_t take(int64_t id, int32_t kind) {
    int32_t rc = SM_state_lock_add(h->sm_handle, id, kind);
    if (rc != 0) return rc;
    // Recorded only after the lock was granted, so the destructor does not delete a lock that was
    // refused.
    held.push_back(id);
    return 0;
  }
  void release(int64_t id) {
    auto at = std::find(held.begin(), held.end(), id);
    if (at == held.end()) return;
    SM_state_lock_delete(h->sm_handle, id, 1);
    held.erase(at);
  }
  ~Locks() {
    for (int64_t id : held) SM_state_lock_delete(h->sm_handle, id, 1);
  }
};

struct ExclusivePair {
  int64_t a, b;
  bool has_a, has_b;
};

// Two states are looked for, so the scan cannot stop at the first match as local_lock_seen does.
// Locks of other kinds on either state do not count.
int32_t exclusive_seen(const SM_STATE_LOCK* l, void* user) {
  auto* w = static_cast<ExclusivePair*>(user);
  if (l->kind == STATE_LOCK_EXCLUSIVE_STATE) {
    if (l->state_id == w->a) w->has_a = true;
    if (l->state_id == w->b) w->has_b = true;
  }
  return 1;  // every lock is looked at
}

// The state-tree lock of a compress, always released.
struct TreeLock {
  SVR_HANDLE* h;
  bool held = false;
  // Builds the same key for taking and for deleting the lock. If the two differed, the delete
  // would not name the lock that was added.
  SM_OBJECT_LOCK rec() const {
    SM_OBJECT_LOCK l{};
    l.connection_id = h->connection_id;
    l.object_id = -1;
    l.object_type = kTreeObjectType;
    l.application_id = kEngineApplication;
    l.kind = kAutoExclusiveObject;
    return l;
  }
  int32_t take() {
    SM_OBJECT_LOCK l = rec();
    int32_t rc = SM_object_lock_add(h->sm_handle, &l, kAutoExclusiveObject);
    // Set only on success, so that a compress refused because another one is running does not
    // delete a lock on its way out.
    held = rc == 0;
    return rc;
  }
  ~TreeLock() {
    if (!held) return;
    SM_OBJECT_LOCK l = rec();
    SM_object_lock_delete(h->sm_handle, &l, 1);
  }
};

// This connection holds exclusive state locks (kind 3) on both states.
bool exclusive_lock_pair_scan(SVR_HANDLE* h, int64_t a, int64_t b) {
  ExclusivePair w{a, b, false, false};
  SM_state_locks_scan_local(h->sm_handle, exclusive_seen, &w);
  return w.has_a && w.has_b;
}

// The candidates of a trim: on one lineage the range scan (records without lineages),
// else every later state with its lineage (from the compress tree while one is lent).
struct TrimScan {
  explicit TrimScan(SVR_HANDLE* handle) : h(handle) {}
  SVR_HANDLE* h;
  bool range = false;
  bool open = false;
  std::u16string where;
  int64_t a = 0, high = 0, lineage = 0;
  uint8_t* owned = nullptr;  // a lineage built from the tree; the scan's own are not ours
  ~TrimScan() { std::free(owned); }
  // Fetches one candidate; the first call opens the scan and later ones continue it. A lineage
  // list built from the tree lives only until the next call, so a caller must not keep
  // row.lineage_list.
  int32_t next(DB_STATE_INFO* row) {
    std::free(owned);
    owned = nullptr;
    int32_t mode = open ? 2 : 1;
    open = true;
    if (range) return DB_state_range_scan(h->instance, mode, a, high, lineage, 0, row);
    bool tree = compress_tree_lent(h);
    for (;;) {
      // While a tree is lent the scan is asked for no lineages, since state_get_by_id supplies
      // them below and overwrites the whole row.
      int32_t rc = DB_state_scan(h->instance, mode, where.c_str(), tree ? 0 : 1, row);
      mode = 2;
      if (rc != 0 || !tree) return rc;
      // The lineage comes from the tree; states created after it was built are passed over.
      if (state_get_by_id(h, row->state_id, 1, row) == 0) {
        owned = row->lineage_list;
        return 0;
      }
    }
  }
};

int32_t trim_state_scan(TrimScan* scan, DB_STATE_INFO* row) { return scan->next(row); }

// Closes whichever scan was opened, with the same arguments it was opened with. It does nothing
// when none is open, so it may follow a scan that never started.
void trim_state_scan_close(SVR_HANDLE* h, TrimScan* s) {
  if (!s->open) return;
  DB_STATE_INFO row{};
  if (s->range)
    DB_state_range_scan(h->instance, 3, s->a, s->high, s->lineage, 0, &row);
  else
    DB_state_scan(h->instance, 3, s->where.c_str(), 0, &row);
  s->open = false;
}

// A state of the list with a child off the trimmed stretch would lose its parent.
int32_t child_off_chain(SVR_HANDLE* h, int64_t state, int64_t chain_child, bool* found) {
  *found = false;
  // Looks for one row whose parent is the state but which is not the next state of the chain. For
  // the chain 5, 7 it asks for children of 5 other than 7.
  std::u16string where = u"parent_state_id = " + version_wide_num(state) + u" AND state_id <> " + version_wide_num(chain_child);
  // Keeps state 0's own row out of the answer in case it names 0 as its parent.
  if (state == 0) where += u" AND state_id <> 0";
  DB_STATE_INFO row{};
  int32_t rc = DB_state_scan(h->instance, 1, where.c_str(), 0, &row);
  if (rc == 0) {
    *found = true;
    // One hit is enough, so the scan is closed here rather than read to its end.
    DB_state_scan(h->instance, 3, where.c_str(), 0, &row);
    return 0;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : version_backend(h, rc);
}

void state_listing(SVR_HANDLE* h, const DB_STATE_INFO& s) {
  MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "  State %lld, owner %U, lineage %lld, parent %lld, closed %lld\n",
                   static_cast<long long>(s.state_id), s.owner, static_cast<long long>(s.lineage_name),
                   static_cast<long long>(s.parent_state_id), static_cast<long long>(s.closing_time));
}

}  // namespace

// The public entry runs with all checks. Compress calls state_trim directly without them, having
// locked the states and tested versions and side children itself.
int32_t svr_state_trim(SVR_HANDLE* h, int64_t low, int64_t high) { return state_trim(h, low, high, true); }

// Folds a and the states between a and high into high, or into the base tables when a is 0. Tables
// are changed first and the tree last. The base-state privilege is required even when checks is
// false.
int32_t state_trim(SVR_HANDLE* h, int64_t a, int64_t high, bool checks) {
  if (checks && h->read_only) return h->read_only_code;
  bool admin = current_user_is_admin(h);
  if (a == 0 && !admin)
    return version_refuse(h, u"Insufficient privileges, trimming to base state requires VYR DBA privileges.");
  Locks locks(h);
  State sa, sh;
  // Each state is locked before its record is read, so the record is not read ahead of a change
  // that the lock would have kept out.
  if (checks)
    if (int32_t rc = locks.take(a, STATE_LOCK_AUTO_EXCLUSIVE)) return rc;
  if (int32_t rc = state_get_by_id(h, a, 1, &sa.s)) return rc;
  if (checks)
    if (int32_t rc = locks.take(high, STATE_LOCK_AUTO_EXCLUSIVE)) return rc;
  if (int32_t rc = state_get_by_id(h, high, 1, &sh.s)) return rc;
  if (checks && !admin &&
      (state_check_access(h, &sa.s, STATE_ACCESS_OWNER) != 0 || state_check_access(h, &sh.s, STATE_ACCESS_OWNER) != 0))
    return version_refuse(h, u"Insufficient privileges to State " + version_wide_num(a) + u", owned by " + vyr::core::wstr(sa.s.owner) +
                         u" or\nInsufficient privileges to State " + version_wide_num(high) + u", owned by " +
                         vyr::core::wstr(sh.s.owner) + u"\n" + kNotOwner);
  if (checks) {
    int32_t versions = 0;
    if (int32_t rc = version_backend(h, DB_state_has_versions(h->instance, a, &versions))) return rc;
    if (versions) return QO_STATE_USED_BY_VERSION;
  }
  // The faster single-lineage path needs both ends on one lineage. With checks on, it also needs
  // this connection's exclusive state locks on both ends and no branch among the states it created
  // between them. Compress relies on the lineage name alone.
  bool same = sa.s.lineage_name == sh.s.lineage_name;
  if (same && checks)
    same = exclusive_lock_pair_scan(h, a, high) && !created_state_branch_between(h, a, high, sh.s.lineage_name);
  int32_t children = 0;
  if (int32_t rc = version_backend(h, DB_state_has_children(h->instance, high, &children))) return rc;
  // Whether the high state has no children; it is passed on to each table's trim.
  bool leaf = children == 0;

  std::vector<int64_t> lineage;
  if (int32_t rc = state_lineage_ids(&sh.s, &lineage)) return rc;
  Text partial{h};
  if (int32_t rc = partial_lineage_string_get(h, &sh.s, a, &partial.t)) return rc;
  Subquery k1, k2;
  k1.q.identifier = '1';
  k2.q.identifier = '2';
  k1.q.bind = k2.q.bind = 1;
  for (Subquery* k : {&k1, &k2}) {
    int32_t rc = partial_lineage_subquery_get(h, &sh.s, a, &k->q);
    // A back-end without this subquery is not an error: the text stays null and the trim goes on.
    // Other failures end the call, and the destructors release locks and texts.
    if (rc == QO_FUNCTION_NOT_SUPPORTED) {
      std::free(k->q.text);
      k->q.text = nullptr;
    } else if (rc != 0) {
      return rc;
    }
  }

  // The stretch: a and the states between it and the high state on the high state's
  // lineage. Other later states, branches off the stretch included, are left alone.
  std::vector<int64_t> list{a};
  std::vector<int64_t> between;
  bool above = false;
  // Collects what follows a in the high state's ancestors. For high 12 with ancestors {0, 5, 7, 9}
  // and a = 5, between becomes {7, 9} and the full stretch is {5, 7, 9}.
  for (int64_t id : lineage) {
    if (above) between.push_back(id);
    if (id == a) above = true;
  }
  TrimScan scan(h);
  scan.a = a, scan.high = high, scan.lineage = sh.s.lineage_name;
  scan.range = same;
  scan.where = u"state_id > " + version_wide_num(a);
  DB_STATE_INFO row{};
  int32_t rc = trim_state_scan(&scan, &row);
  // When the range scan is not available the state scan takes over. Resetting open makes the next
  // call start a new scan instead of continuing one that was never opened.
  if (rc == QO_FUNCTION_NOT_SUPPORTED && scan.range) {
    scan.range = false, scan.open = false;
    rc = trim_state_scan(&scan, &row);
  }
  for (; rc == 0; rc = trim_state_scan(&scan, &row)) {
    // The scan may return the high state and states off the lineage. Neither belongs to the
    // stretch, so they are skipped before any check or lock is spent on them.
    if (row.state_id == high || std::find(between.begin(), between.end(), row.state_id) == between.end()) continue;
    if (checks && !admin && state_check_access(h, &row, STATE_ACCESS_OWNER) != 0) {
      rc = version_refuse_state(h, row);
      break;
    }
    if (checks) {
      int32_t versions = 0;
      if ((rc = version_backend(h, DB_state_has_versions(h->instance, row.state_id, &versions))) != 0) break;
      if (versions) {
        rc = QO_STATE_USED_BY_VERSION;
        break;
      }
      if ((rc = locks.take(row.state_id, STATE_LOCK_AUTO_EXCLUSIVE)) != 0) {
        // A conflict on a state between the ends gets its own code, so the caller can tell it from
        // a conflict on the two states it named.
        if (rc == QO_LOCK_CONFLICT) rc = QO_AUTO_STATE_LOCK_CONFLICT;
        break;
      }
    }
    list.push_back(row.state_id);
  }
  // The scan is closed on every way out of the loop. Only QO_NO_MORE_ROWS means that all
  // candidates were seen; any other code, including one set by a check inside the loop, ends the
  // trim before anything is changed.
  trim_state_scan_close(h, &scan);
  if (rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(h->errlog, rc == QO_STATE_NOEXIST && checks ? VYR_LOG_DIAG : VYR_LOG_ERROR,
                     "Error %d encountered in trim's state scan.\n", rc);
    if (rc == QO_DB_IO_ERROR)
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "%U\n%U\n", h->last_xerr.message, h->last_xerr.text);
    return rc;
  }
  // Low stays first and the rest is put in ascending order. The check for side children below
  // takes each entry's successor as its child on the chain, which depends on this order.
  std::sort(list.begin() + 1, list.end());

  // Every state of the stretch must still be in the tree.
  for (int64_t id : between) {
    // Each ancestor between the two ends must have been found by the scan. If one is missing, both
    // ends and the state itself are logged and QO_STATE_NOEXIST is returned, which compress treats
    // as a chain to skip.
    if (std::find(list.begin(), list.end(), id) != list.end()) continue;
    VYRWCHAR user[DB_STATE_OWNER_LEN + 32] = {};
    DB_instance_get_current_user(h->instance, user);
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "****************************************************\nTrim Error: State %lld referenced in "
                     "state %lld's lineage  is not found in the STATES table.\nCurrent User:   %U\nCurrent VYR ID: "
                     "%d\nHigh State:\n",
                     static_cast<long long>(id), static_cast<long long>(high), user, h->connection_id);
    state_listing(h, sh.s);
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Low State:\n");
    state_listing(h, sa.s);
    State missing;
    if (int32_t frc = DB_state_get_by_id(h->instance, id, 0, &missing.s); frc == 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "State %lld does exist:\n", static_cast<long long>(id));
      state_listing(h, missing.s);
    } else {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Attempt to fetch state %lld returns %d.\n",
                       static_cast<long long>(id), frc);
    }
    std::string ids;
    for (int64_t l : list) ids += std::to_string(l) + " ";
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "List of states to be deleted by trim: %s\n****************************************************\n",
                     ids.c_str());
    return QO_STATE_NOEXIST;
  }
  // A state of the stretch with a child off it would leave that child without a parent.
  if (checks) {
    // Each state is paired with its successor, and the last one with the high state. For list {5,
    // 7, 9} and high 12 the pairs are 5 and 7, 7 and 9, 9 and 12.
    for (size_t i = 0; i < list.size(); ++i) {
      bool off = false;
      if ((rc = child_off_chain(h, list[i], i + 1 < list.size() ? list[i + 1] : high, &off)) != 0) return rc;
      if (off) return QO_STATE_HAS_CHILDREN;
    }
  }

  int32_t count = static_cast<int32_t>(list.size());
  Text list_text{h};
  // Set before the call below fills the text, so even an early return releases it through the
  // back-end.
  list_text.backend_list = true;
  if ((rc = state_list_string_get(h, list.data(), count, &list_text.t)) != 0) return rc;
  Subquery k3, k4;
  k3.q.identifier = '3';
  k4.q.identifier = '4';
  k3.q.bind = k4.q.bind = 1;
  // Tells whether the list subqueries can be used. Without a shared lineage, or on a back-end that
  // lacks them, the plain id text takes their place.
  bool bound = same;
  if (same) {
    rc = state_list_subquery_get(h, list.data(), count, sh.s.lineage_name, &k3.q);
    if (rc == QO_FUNCTION_NOT_SUPPORTED)
      bound = false;
    else if (rc != 0 || (rc = state_list_subquery_get(h, list.data(), count, sh.s.lineage_name, &k4.q)) != 0)
      return rc;
  }
  if (!bound) {
    for (Subquery* k : {&k3, &k4}) {
      std::free(k->q.text);
      // Both subqueries borrow the same text, and list_text remains its owner. It is declared
      // before them and so outlives them.
      k->q.text = list_text.t;
      k->q.bind = 0;
      k->owned = false;
    }
  }

  // The tables the stretch changed.
  RegList regs;
  rc = QO_FUNCTION_NOT_SUPPORTED;
  // The range query covers a trim along one lineage that does not reach state 0. In other cases,
  // or when it is not supported, the modified tables are collected by id into a bitmap.
  if (same && a != 0)
    rc = registration_get_modified_range_list(h->reg_cache, a, high, sh.s.lineage_name, false, &regs.list, &regs.count);
  if (rc == QO_FUNCTION_NOT_SUPPORTED) {
    std::vector<int64_t> modified = list;
    // In a trim to the base the high state's own edits are moved as well, so tables changed only
    // in the high state have to be found too.
    if (a == 0) modified.push_back(high);
    Text modified_text{h};
    Bitmap bm;
    rc = state_id_list_format(modified.data(), static_cast<int32_t>(modified.size()), &modified_text.t);
    if (rc == 0) rc = registration_bitmap(h, &bm);
    if (rc == 0) rc = version_backend(h, DB_state_list_get_modified_mvtables(h->instance, u"", modified_text.t, nullptr, bm.b));
    if (rc == 0) rc = registration_get_list_by_ids(h->reg_cache, bm.b, false, &regs.list, &regs.count);
  }
  if (rc != 0) return rc;
  VYRWCHAR user[DB_STATE_OWNER_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  // Rights on all tables are tested before the first one is touched, so a missing right refuses
  // the trim with no table changed.
  for (int32_t i = 0; i < regs.count; ++i) {
    const DB_REGINFO& r = regs.list[i];
    if ((r.permissions & kTrimRights) == kTrimRights) continue;
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "%U lacks sufficent rights to trim on table %U.\n", user, r.table_name);
    return version_refuse(h, u"Insufficient privileges to table " + vyr::core::wstr(r.table_name) +
                         u"\nThe connected user lacks full access to table.");
  }
  for (int32_t i = 0; i < regs.count; ++i) {
    const DB_REGINFO& r = regs.list[i];
    // The table is about to be marked modified in the high state. Taking it out of the waiting
    // deletes first keeps that mark from being cleared at the next commit.
    saved_marks_keep(h, r.registration_id);
    if ((rc = version_backend(h, DB_registered_table_mark_modified(h->instance, &r, &sh.s))) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Warning: Unable to mark table %U as modified in state %lld, error = %d\n",
                       r.table_name, static_cast<long long>(high), rc);
      version_log_dbms(h);
      return rc;
    }
    // Above state 0 the rows of the stretch are folded into the high state. From state 0 they go
    // into the base table, which needs the partial lineage text as well as the list.
    if (a != 0)
      rc = DB_registered_table_trim_states(h->instance, &r, high, a, 0, list_text.t, &k1.q, &k2.q, &k3.q, &k4.q,
                                           leaf ? 1 : 0);
    else
      rc = DB_registered_table_make_state_base(h->instance, &r, high, 0, partial.t, list_text.t);
    if (version_backend(h, rc) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Warning: Unable to trim state %lld->%lld for table %U, error = %d\n",
                       static_cast<long long>(a), static_cast<long long>(high), r.table_name, rc);
      version_log_dbms(h);
      return rc;
    }
  }
  // From state 0 the high state's edits become the base: its versions point to state 0.
  // They are found first, as the catalogue may move them with the tree.
  std::vector<DB_VERSION_INFO> versions;
  if (a == 0) {
    std::u16string where = u"state_id = " + version_wide_num(high);
    DB_VERSION_INFO v{};
    for (int32_t vrc = DB_version_scan(h->instance, 1, where.c_str(), &v); vrc == 0;
         vrc = DB_version_scan(h->instance, 2, where.c_str(), &v))
      versions.push_back(v);
  }
  // Reached only when each table has been folded. After a table error the states of the stretch
  // are therefore still in the tree.
  if ((rc = state_def_trim_lineage(h, list.data(), count, sa.s.lineage_name, sh.s.lineage_name, a, high)) != 0)
    return rc;
  // Drops each trimmed state from the created list and from the slot. The high state is kept in
  // that list unless the trim went to the base and the tree call removed it by itself.
  for (int64_t id : list) created_state_remove(h, id);
  if (a == 0) {
    for (DB_VERSION_INFO& moved : versions) {
      if (version_def_change_state(h, &moved, 0, 0) != 0) continue;
      moved.state_id = 0;
      version_default_state_sync(h, &moved);
    }
  }
  // The slot may still hold the high state or a descendant of it, with an ancestor list that names
  // trimmed states. These calls drop it, so the next read fetches the shortened lineage.
  state_cache_invalidate(h, a);
  state_cache_invalidate(h, high);
  state_cache_invalidate_lineage(h, high);
  return 0;
}

// ---- merge ----

int32_t svr_state_merge(SVR_HANDLE* h, int64_t target, int64_t source, DB_STATE_INFO* merged) {
  // The result is zeroed before anything can fail. On success its lineage list belongs to the
  // caller.
  std::memset(merged, 0, sizeof *merged);
  if (h->read_only) return h->read_only_code;
  Locks locks(h);
  for (int64_t id : {target, source}) {
    int32_t rc = locks.take(id, STATE_LOCK_AUTO_SHARED);
    if (rc == QO_LOCK_CONFLICT) return QO_AUTO_STATE_LOCK_CONFLICT;
    if (rc != 0) return rc;
  }
  State a, b;
  if (int32_t rc = state_get_by_id(h, target, 1, &a.s)) return rc;
  // A closing time of 0 means the target is still open, and an open state is not accepted as a
  // parent.
  if (a.s.closing_time == 0) return QO_PARENT_NOT_CLOSED;
  if (int32_t rc = state_get_by_id(h, source, 1, &b.s)) return rc;
  // The merge reads the source's rows into a state of the caller's: both states must be
  // ones the caller may read, or another user's private edits would come out there.
  for (const State* st : {&a, &b})
    if (state_check_access(h, &st->s, STATE_ACCESS_READ) != 0) return version_refuse_state(h, st->s);
  std::memcpy(merged->tag, "StA", 4);
  if (int32_t rc = state_create_child(h, &a.s, merged)) return rc;

  // The new state's lineage beside the source's lineage and the source: what follows the
  // common part is to be merged.
  std::vector<int64_t> seen, from;
  if (int32_t rc = state_lineage_ids(merged, &seen)) return rc;
  if (int32_t rc = state_lineage_ids(&b.s, &from)) return rc;
  from.push_back(source);
  // Skips what both lineages share. With target 8 under {0, 3} and source 10 under {0, 3, 6}, the
  // new state sees {0, 3, 8} and the source side is {0, 3, 6, 10}, so {6, 10} is merged. If the
  // source is already an ancestor of the target, nothing remains and the new child gets no copied
  // rows.
  size_t common = 0;
  while (common < seen.size() && common < from.size() && seen[common] == from[common]) ++common;
  std::vector<int64_t> merge(from.begin() + static_cast<std::ptrdiff_t>(common), from.end());
  Text merge_text{h}, seen_text{h};
  int32_t rc = state_id_list_format(merge.data(), static_cast<int32_t>(merge.size()), &merge_text.t);
  if (rc == 0) rc = state_id_list_format(seen.data(), static_cast<int32_t>(seen.size()), &seen_text.t);
  if (rc != 0) return rc;

  // A failure from here on takes the new state away again.
  auto undo = [&](int32_t code) {
    int64_t id = merged->state_id;
    state_def_delete(h, &id, 1, merged->lineage_name, -1);
    created_state_remove(h, id);
    std::free(merged->lineage_list);
    std::memset(merged, 0, sizeof *merged);
    return code;
  };
  Bitmap bm;
  if ((rc = registration_bitmap(h, &bm)) != 0) return undo(rc);
  // The same bitmap is passed for each state of the merged part and collects their tables
  // together, so a table changed in several of them is handled once.
  for (int64_t id : merge) {
    DB_STATE_INFO s = b.s;
    s.state_id = id;
    // The copied pointer belongs to b and describes the source's ancestors, not those of this id.
    s.lineage_list = nullptr;
    if ((rc = version_backend(h, DB_state_get_modified_mvtables(h->instance, &s, bm.b))) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Unable to fetch modification information for state %lld, error = %d.\n",
                       static_cast<long long>(id), rc);
      return undo(rc);
    }
  }
  RegList regs;
  if (!merge.empty() &&
      (rc = registration_get_list_by_ids(h->reg_cache, bm.b, false, &regs.list, &regs.count)) != 0)
    return undo(rc);
  VYRWCHAR user[DB_STATE_OWNER_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  // Rights are tested for all tables before any row is copied, so undo, which removes just the
  // state and its record, is enough when one is refused.
  for (int32_t i = 0; i < regs.count; ++i) {
    const DB_REGINFO& r = regs.list[i];
    if ((r.permissions & kMergeRights) == kMergeRights) continue;
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "%U lacks sufficent rights to merge on table %U.\n", user, r.table_name);
    return undo(version_refuse(h, u"Insufficient privileges to table " + vyr::core::wstr(r.table_name) +
                              u"\nThe current user lacks DELETE AND INSERT access to table."));
  }
  // A table whose changes could not be copied or marked would leave the new state short
  // of the source's changes: the state goes again, with the rows copied so far.
  auto discard = [&](int32_t code) {
    int64_t id = merged->state_id;
    // Deletes the state together with the rows already copied. If that fails, undo at least tries
    // to remove the state's definition; the caller gets the original error in both cases.
    if (int32_t drc = svr_state_delete(h, id, false)) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Unable to delete merge state %lld, error = %d\n",
                       static_cast<long long>(id), drc);
      return undo(code);
    }
    std::free(merged->lineage_list);
    std::memset(merged, 0, sizeof *merged);
    return code;
  };
  for (int32_t i = 0; i < regs.count; ++i) {
    const DB_REGINFO& r = regs.list[i];
    // The rows are copied first and the table is marked afterwards. The failure path below removes
    // this table's rows by hand, because without the mark the state's delete would not find them.
    rc = version_backend(h, DB_registered_table_copy_changes(h->instance, &r, merged->state_id, 0, seen_text.t, merge_text.t,
                                                     seen_text.t));
    if (rc != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Warning: Unable to merge state %lld into table %U, error = %d\n",
                       static_cast<long long>(source), r.table_name, rc);
      version_log_dbms(h);
      return discard(rc);
    }
    saved_marks_keep(h, r.registration_id);
    if ((rc = version_backend(h, DB_registered_table_mark_modified(h->instance, &r, merged))) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Warning: Unable to mark table %U as modified in state %lld, error = %d\n",
                       r.table_name, static_cast<long long>(merged->state_id), rc);
      version_log_dbms(h);
      // The unmarked table's copied rows are not found by the state's delete.
      DB_registered_table_remove_state(h->instance, &r, merged->state_id);
      return discard(rc);
    }
  }
  return 0;
}

// ---- compress ----

namespace {

const char* yes_no(int32_t v) { return v ? "Yes" : "No"; }

// Writes a progress step, set off by a leading asterisk, through the same call that logs the end.
// A failure is only logged and does not stop the compress.
void compress_status(SVR_HANDLE* h, const char* step) {
  std::string status = std::string("*") + step;
  if (int32_t rc = DB_instance_compress_log_finish(h->instance, status.c_str()))
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Unable to update compress status, error = %d,  status = %s\n", rc,
                     step);
}

// Logs the outcome as "SUCCESS" or as "FAILURE" followed by the code. An error in the logging
// itself does not change the result of the compress.
void compress_finish(SVR_HANDLE* h, int32_t result) {
  std::string status = result == 0 ? "SUCCESS" : "FAILURE " + std::to_string(result);
  if (int32_t rc = DB_instance_compress_log_finish(h->instance, status.c_str()))
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Unable to log finish of compress, error = %d,  status = %s\n", rc,
                     status.c_str());
}

// Locks a node's state for the compress: a state this connection itself holds counts as
// locked by another.
int32_t node_lock(SVR_HANDLE* h, int64_t state, int32_t kind) {
  if (state_locked_locally(h, state)) return QO_LOCK_CONFLICT;
  return SM_state_lock_add(h->sm_handle, state, kind);
}

void compress_tree_report(VYR_ERRLOG* log, const SVR_COMPRESS_NODE* tree, int32_t count) {
  MUB_print_vyrerr(log, VYR_LOG_DIAG, ">>> Compress State Tree:\n");
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "    ===================\n");
  for (int32_t i = 0; i < count; ++i) {
    const SVR_COMPRESS_NODE& n = tree[i];
    MUB_print_vyrerr(log, VYR_LOG_DIAG, ">>> Node:              %d\n", i);
    MUB_print_vyrerr(log, VYR_LOG_DIAG, ">>> State Id:          %lld\n", static_cast<long long>(n.state_id));
    MUB_print_vyrerr(log, VYR_LOG_DIAG, ">>> Parent Node:       %d\n", n.parent);
    MUB_print_vyrerr(log, VYR_LOG_DIAG, ">>> # of Children:     %d\n", n.children);
    MUB_print_vyrerr(log, VYR_LOG_DIAG, ">>> Deletable State:   %s\n", yes_no(n.deletable));
    MUB_print_vyrerr(log, VYR_LOG_DIAG, ">>> Trimable State :   %s\n", yes_no(n.trimmable));
    MUB_print_vyrerr(log, VYR_LOG_DIAG, ">>> Can be Base State: %s\n\n", yes_no(n.base_capable));
  }
}

int32_t compress_node_has_other_children(SVR_HANDLE* h, const SVR_COMPRESS_NODE* tree, int32_t count, int32_t p,
                                         int32_t* flag) {
  *flag = 0;
  int32_t child = -1;
  // Children sit at higher indexes than their parent, so the search starts after p and skips
  // removed nodes.
  for (int32_t i = p + 1; i < count && child < 0; ++i)
    if (tree[i].state_id >= 0 && tree[i].parent == p) child = i;
  // With no live child in the tree, any child row in the database counts. Otherwise the known
  // child is excluded, which leaves children that the tree does not show, such as a state created
  // after it was built.
  if (child < 0) return version_backend(h, DB_state_has_children(h->instance, tree[p].state_id, flag));
  bool found = false;
  int32_t rc = child_off_chain(h, tree[p].state_id, tree[child].state_id, &found);
  *flag = found ? 1 : 0;
  return rc;
}

// The state of one compress run: the tree, the number of nodes still open to deletion, and whether
// the back-end's compress mode is on. The order is build, then delete_leaves, then trim_chains,
// ended by succeed or fail.
struct Compress {
  explicit Compress(SVR_HANDLE* handle) : h(handle) {}
  SVR_HANDLE* h;
  std::vector<SVR_COMPRESS_NODE> tree;
  int32_t deletable = 0;
  bool mode_on = false;

  // The tree of every state, parents by index; ancestors missing from the states table
  // make a state neither deletable nor trimmable.
  int32_t build(int64_t expected) {
    tree.reserve(static_cast<size_t>(expected));
    int64_t id = 0, parent = 0;
    int32_t rc = DB_state_parentage_scan(h->instance, 1, &id, &parent);
    for (; rc == 0; rc = DB_state_parentage_scan(h->instance, 2, &id, &parent)) {
      SVR_COMPRESS_NODE n{id, 1, 1, 1, 0, 0};
      ++deletable;
      int32_t found = -1;
      // Searching from the newest node backwards finds a recent parent quickly. State 0 is not
      // searched for and keeps parent index 0.
      for (int32_t k = static_cast<int32_t>(tree.size()) - 1; k >= 0 && found < 0 && id != 0; --k)
        if (tree[k].state_id == parent) found = k;
      if (found < 0 && id != 0) {
        State s;
        if ((rc = state_get_by_id(h, id, 1, &s.s)) != 0) break;
        std::vector<int64_t> anc;
        if ((rc = state_lineage_ids(&s.s, &anc)) != 0) break;
        bool missing = false;
        // The recorded parent is not in the tree, so the nearest ancestor that is gets used. For
        // state 9 with ancestors {0, 5, 7} and 7 missing, a warning is logged, 9 is hung under 5,
        // and it may be neither deleted nor trimmed.
        for (auto it = anc.rbegin(); it != anc.rend() && found < 0; ++it) {
          for (int32_t k = static_cast<int32_t>(tree.size()) - 1; k >= 0 && found < 0; --k)
            if (tree[k].state_id == *it) found = k;
          if (found < 0) {
            missing = true;
            MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                             "Compress Warning: State %lld references state %lld in it's lineage, but state %lld is "
                             "not in the states table.\n",
                             static_cast<long long>(id), static_cast<long long>(*it), static_cast<long long>(*it));
          }
        }
        if (missing) {
          n.deletable = n.trimmable = 0;
          --deletable;
        }
      }
      if (found >= 0) {
        n.parent = found;
        ++tree[found].children;
      }
      tree.push_back(n);
    }
    // Running out of rows is the normal end. After any other code the scan is still open and has
    // to be closed before the error is returned.
    if (rc == QO_NO_MORE_ROWS) return 0;
    int64_t a = 0, b = 0;
    DB_state_parentage_scan(h->instance, 3, &a, &b);
    return version_backend(h, rc);
  }

  // Writes the tree to the log before the failure is recorded. The compress mode is switched off
  // only if it had been switched on.
  int32_t fail(int32_t rc) {
    compress_tree_report(h->errlog, tree.data(), static_cast<int32_t>(tree.size()));
    if (mode_on) DB_trans_set_compress_mode(h->instance, 0);
    mode_on = false;
    compress_finish(h, rc);
    return rc;
  }

  int32_t succeed() {
    if (mode_on) DB_trans_set_compress_mode(h->instance, 0);
    mode_on = false;
    compress_finish(h, 0);
    return 0;
  }

  // Whether a version points to the state or a connection marked it.
  int32_t kept(int64_t state, bool* keep) {
    *keep = SM_state_is_marked(h->sm_handle, state) == 1;
    if (*keep) return 0;
    int32_t versions = 0;
    int32_t rc = version_backend(h, DB_state_has_versions(h->instance, state, &versions));
    *keep = versions != 0;
    return rc;
  }

  void release(int64_t state) { SM_state_lock_delete(h->sm_handle, state, 1); }

  int32_t delete_leaves() {
    // Going from the last node down handles children before parents. In a chain 5, 7, 9 the
    // deletion of 9 leaves 7 without children, so the same pass can delete 7 and then 5. Node 0 is
    // left out.
    for (int32_t r = static_cast<int32_t>(tree.size()) - 1; r >= 1; --r) {
      SVR_COMPRESS_NODE& n = tree[r];
      if (!n.deletable || n.state_id < 0 || n.children > 0) continue;
      int64_t state = n.state_id;
      int32_t rc = node_lock(h, state, STATE_LOCK_AUTO_EXCLUSIVE);
      if (rc == QO_LOCK_CONFLICT) {
        // A locked state cannot be deleted or moved into the base, but it stays trimmable, so
        // trim_chains may still use it as the high end of a stretch.
        n.deletable = n.base_capable = 0;
        --deletable;
        continue;
      }
      if (rc != 0) return rc;
      bool keep = false;
      if ((rc = kept(state, &keep)) != 0) {
        release(state);
        return rc;
      }
      if (keep) {
        n.deletable = 0;
        --deletable;
        release(state);
        continue;
      }
      // The tree is lent for the length of the delete, so lineages read during it leave out states
      // that this run has already removed. The loan ends before the result is looked at.
      compress_tree_lend(h, tree.data(), static_cast<int32_t>(tree.size()));
      rc = svr_state_delete(h, state, false);
      compress_tree_lend(h, nullptr, 0);
      release(state);
      // The database no longer agrees with the tree about this state, so it is left out of the
      // rest of the run. The compress itself goes on.
      if (rc == QO_STATE_HAS_CHILDREN || rc == QO_STATE_NOEXIST) {
        n.deletable = n.trimmable = n.base_capable = 0;
        --deletable;
        continue;
      }
      if (rc != 0) return rc;
      // The value -1 marks a removed node. It stays in the array, since other nodes refer to their
      // parents by index.
      n.state_id = -1;
      --tree[n.parent].children;
      --deletable;
    }
    return 0;
  }

  int32_t trim_chains() {
    bool base_logged = false;
    // Takes each live node as the high end of a stretch and climbs while the parents are
    // single-child nodes that nothing needs. Starting from the last node gives the longest
    // stretches first, as nodes trimmed on the way are skipped later.
    for (int32_t r = static_cast<int32_t>(tree.size()) - 1; r >= 1; --r) {
      if (!tree[r].trimmable || tree[r].state_id < 0) continue;
      int64_t top = tree[r].state_id;
      int32_t rc = node_lock(h, top, STATE_LOCK_AUTO_EXCLUSIVE);
      if (rc == QO_LOCK_CONFLICT) {
        tree[r].deletable = tree[r].base_capable = 0;
        // A shared lock is enough for the high end when the exclusive one is refused, but the
        // state then may not be moved into the base. If the shared lock is refused too, the node
        // is passed over.
        rc = node_lock(h, top, STATE_LOCK_AUTO_SHARED);
        if (rc == QO_LOCK_CONFLICT) continue;
      }
      if (rc != 0) return rc;
      std::vector<int32_t> chain;  // nodes locked on the way up, trimmed with the stretch
      auto release_chain = [&] {
        for (int32_t k : chain) release(tree[k].state_id);
      };
      int32_t p = tree[r].parent, hi = r;
      int64_t low = top;
      bool walk = true;
      while (walk && tree[p].deletable && tree[p].children == 1 && low != 0 && tree[p].state_id >= 0) {
        // The climb has reached state 0, but the high end may not become the base. The nearest
        // base-capable ancestor takes its place; if there is none, the stretch stops short of
        // state 0. With 0, 5, 7, 9 and only a shared lock on 9, the high end becomes 7.
        if (!tree[r].base_capable && tree[p].state_id == 0) {
          int32_t q = tree[r].parent;
          while (q != 0 && !tree[q].base_capable) q = tree[q].parent;
          if (q == 0) break;
          hi = q;
        }
        int64_t ps = tree[p].state_id;
        rc = node_lock(h, ps, STATE_LOCK_AUTO_EXCLUSIVE);
        if (rc == QO_LOCK_CONFLICT) {
          // The parent is in use, so the stretch ends below it. This is not an error, and what has
          // been collected so far is still trimmed.
          tree[p].deletable = tree[p].base_capable = 0;
          rc = 0;
          break;
        }
        if (rc != 0) {
          release_chain();
          release(top);
          return rc;
        }
        bool keep = false;
        int32_t other = 0;
        // The side-child query is made only if no version or mark keeps the state. Either finding
        // ends the stretch below this parent.
        if ((rc = kept(ps, &keep)) == 0 && !keep)
          rc = compress_node_has_other_children(h, tree.data(), static_cast<int32_t>(tree.size()), p, &other);
        if (rc != 0) {
          release(ps);
          release_chain();
          release(top);
          return rc;
        }
        if (keep || other) {
          tree[p].deletable = 0;
          release(ps);
          walk = false;
          break;
        }
        // Nodes are added from the top down to the low end, so the front of the chain is the one
        // nearest to the high end.
        chain.push_back(p);
        low = ps;
        p = tree[p].parent;
      }
      // A stretch whose high end was moved down keeps the nodes above it out of the trim.
      while (!chain.empty() && hi != r && tree[chain.front()].state_id >= tree[hi].state_id) {
        release(tree[chain.front()].state_id);
        chain.erase(chain.begin());
      }
      // A stretch needs at least one state below its high end; otherwise there is nothing to fold.
      if (!chain.empty() && low != tree[hi].state_id) {
        if (low == 0 && !base_logged) {
          compress_status(h, "MOVE TO BASE");
          base_logged = true;
        }
        compress_tree_lend(h, tree.data(), static_cast<int32_t>(tree.size()));
        rc = state_trim(h, low, tree[hi].state_id, false);
        compress_tree_lend(h, nullptr, 0);
        if (rc == QO_INVALID_COLUMN_TYPE && low == 0) rc = 0;
        // States missing from the lineage spoil this chain only. It is logged and left as it is,
        // and the run goes on with the next node.
        if (rc == QO_STATE_NOEXIST) {
          MUB_print_vyrerr(h->errlog, VYR_LOG_DIAG,
                           "Compress Warning: trim of %lld to %lld encountered missing states, and was skipped.\n",
                           static_cast<long long>(low), static_cast<long long>(tree[hi].state_id));
          rc = 0;
        } else if (rc == 0) {
          for (int32_t k : chain) tree[k].state_id = -1;
        }
      }
      for (int32_t k : chain)
        if (tree[k].state_id >= 0) release(tree[k].state_id);
      release(top);
      if (rc != 0) return rc;
    }
    return 0;
  }
};

}  // namespace

// Runs one compress for the whole server: tree lock, log start, tree, leaf deletion, chain
// trimming. The lock object is declared first and so is released last, after the outcome has been
// logged.
int32_t state_compress_tree(SVR_HANDLE* h) {
  if (h->read_only) return h->read_only_code;
  if (!current_user_is_admin(h)) return version_refuse(h, u"You must be connected as the VYR DBA user to run compress.");
  TreeLock lock{h};
  int32_t rc = lock.take();
  if (rc == QO_LOCK_CONFLICT) return QO_COMPRESS_RUNNING;
  if (rc == QO_DB_IO_ERROR) last_xerr_from_instance(h);
  if (rc != 0) return rc;
  if ((rc = version_backend(h, DB_instance_compress_log_start(h->instance, h->direct_connect))) != 0) return rc;
  Compress c(h);
  int64_t count = 0;
  rc = version_backend(h, DB_instance_get_state_count(h->instance, &count));
  // A count below 2 leaves nothing under state 0 to delete or trim, so the run is logged as
  // finished at once. A failed count takes the same way out with its error code.
  if (rc != 0 || count < 2) {
    compress_finish(h, rc);
    return rc;
  }
  try {
    rc = c.build(count);
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  if (rc != 0) {
    compress_finish(h, rc);
    return rc;
  }
  // With no deletable node left there is nothing to remove, so the compress mode is not switched
  // on at all.
  if (c.deletable == 0) return c.succeed();
  // An optional pause between building the tree and using it, during which other connections can
  // change states. The environment value counts wait units given in milliseconds: 5 with a unit of
  // 1000 ms makes 5,000,000 microseconds. Text that is not a positive number is ignored.
  if (const char* pause = std::getenv("VYRSLEEPINCOMPRESS")) {
    int seconds = 0;
    if (std::sscanf(pause, "%d", &seconds) == 1 && seconds > 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "Pausing %d seconds in state_compress_tree between tree creation and processing.\n", seconds);
      usleep(static_cast<useconds_t>(vyr::core::wait_unit_ms()) * 1000u * static_cast<useconds_t>(seconds));
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Compress continuing.\n");
    }
  }
  if ((rc = version_backend(h, DB_trans_set_compress_mode(h->instance, 1))) != 0) return c.fail(rc);
  // Set only after the back-end accepted the mode, so that fail and succeed switch it off exactly
  // when it is on.
  c.mode_on = true;
  compress_status(h, "DELETE LEAF STATES");
  try {
    if ((rc = c.delete_leaves()) != 0) return c.fail(rc);
    // Leaf deletion lowers the count for each node it removes or rules out. At zero there is no
    // state left that a trim could fold away.
    if (c.deletable <= 0) return c.succeed();
    compress_status(h, "TRIMMING");
    if ((rc = c.trim_chains()) != 0) return c.fail(rc);
  } catch (const std::bad_alloc&) {
    return c.fail(QO_OUT_OF_MEMORY);
  }
  return c.succeed();
}

// Layer, state, table and object locks of a connection: the rows live in the DBMS
// (conflicts are decided there); the handle keeps what this connection placed, so
// releases can be checked and automatic locks covered by stronger ones cost nothing.
#include <cstdio>
#include <new>
#include <string>
#include <type_traits>

#include "sm_internal.h"
#include "vyr/core/errlog.h"
#include "vyr/sm_locks.h"
#include "vyr/errors.h"

using namespace vyr::sm;

namespace {

// These arrays are indexed by lock kind. Their lengths are repeated as literals in the line
// builders below, so a name added here needs the count in its name_of call raised too.
const char* const kLayerNames[] = {"Shared Layer", "Update Layer", "Shared Area", "Update Area", "Auto Area"};
const char* const kStateNames[] = {"Shared Tree", "Exclusive Tree", "Shared State", "Exclusive State",
                                   "Auto Shared State", "Auto Exclusive State", "State Mark"};
// Table kinds start at 1, so index 0 is only a filler that keeps kind and index equal.
const char* const kTableNames[] = {"", "Shared Table", "Exclusive Table"};
const char* const kObjectNames[] = {"Shared Object", "Exclusive Object", "Auto Shared Object",
                                    "Auto Exclusive Object"};

// The range check keeps a kind read from a row from indexing past the array; a kind out of range
// still prints as a line.
const char* name_of(const char* const* names, int count, int kind) {
  return kind >= 0 && kind < count ? names[kind] : "Unknown";
}

const char* application_name(int32_t id) {
  switch (id) {
    case 1: return "User";
    case 999: return "vyr Internal";
    case 1001: return "Kwexstore";
    default: return "Other";
  }
}

// Row deletes of a whole connection only where the rows can exist and may change.
bool rows_writable(SM_HANDLE* sm) { return system_tables(sm) && store().is_read_only(sm->instance) != 1; }

// Kinds that a shared lock of the same connection cannot stand in for. A state mark, 6, counts as
// one of them, so a mark asked for while Shared State is held still goes to the DBMS.
bool state_exclusive(int kind) { return kind == 1 || kind == 3 || kind == 5 || kind == 6; }

template <class Node>
void unlink(Node*& head, Node* victim) {
  // Walking the links rather than the nodes lets the head be removed like any other node. The
  // victim is freed here, so a caller that is looping over the list must leave its loop without
  // reading that node again.
  for (Node** p = &head; *p; p = &(*p)->next)
    if (*p == victim) {
      *p = victim->next;
      delete victim;
      return;
    }
}

// Walks a scan to its end (or the callback's stop). A non-zero answer closes the scan
// and is returned; -4 from the callback or from the end of rows counts as 0.
template <class Row, class Step, class Call>
int walk(Step step, Call call) {
  // Step mode 1 starts the scan and fetches the first row, 2 fetches the next and 3 closes early.
  // With three rows and callback answers 0, 0 and 7, the modes run 1, 2, 2, 3 and the result is 7.
  Row row{};
  int rc = step(1, &row);
  while (rc == 0) {
    int answer = call(row);
    if (answer != 0) {
      step(3, &row);
      return answer == QO_NO_MORE_ROWS ? 0 : answer;
    }
    rc = step(2, &row);
  }
  // No close is issued on this path: it is reached when a step itself reports the end of rows or
  // an error.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The line goes through "%s" so that a percent sign in it is not taken as a format.
void print_line(VYR_ERRLOG* log, const std::string& line) { MUB_print_vyrerr(log, 0, "%s", line.c_str()); }

std::string layer_line(const SM_LAYER_LOCK* l, int32_t number, int32_t show_area) {
  char buf[1024];
  const char* name = name_of(kLayerNames, 5, l->kind);
  // Number 0 means an unnumbered line. With number 7, connection 42, layer 5 and kind 3 the text
  // starts with 7, right-aligned in three columns, and ends in "Lock Type: Update Area".
  if (number != 0)
    std::snprintf(buf, sizeof buf, "%3d  VYR Id: %5d, Map Layer: %3d, Lock Type: %s\n", number, l->connection_id,
                  l->layer_id, name);
  else
    std::snprintf(buf, sizeof buf, "VYR Id: %5d, Map Layer: %3d, Lock Type: %s\n", l->connection_id, l->layer_id, name);
  std::string out = buf;
  if (show_area && l->kind >= 2 && l->kind <= 4) {
    // Coordinates are 64-bit integers printed as doubles without decimals, so they are exact up to
    // 2 to the power 53 and rounded beyond it.
    std::snprintf(buf, sizeof buf, "    Lock Area: minx: %.0f, miny: %.0f, maxx: %.0f, maxy: %.0f\n", double(l->minx),
                  double(l->miny), double(l->maxx), double(l->maxy));
    out += buf;
  }
  return out;
}

std::string state_line(const SM_STATE_LOCK* s, int32_t number) {
  char buf[1024];
  const char* name = name_of(kStateNames, 7, s->kind);
  // The state id is cast to long long because the type behind int64_t differs between platforms
  // while %lld does not.
  if (number != 0)
    std::snprintf(buf, sizeof buf, "%3d  VYR Id: %5d, State: %3lld, Lock Type: %s\n", number, s->connection_id,
                  static_cast<long long>(s->state_id), name);
  else
    std::snprintf(buf, sizeof buf, "VYR Id: %5d, State: %3lld, Lock Type: %s\n", s->connection_id,
                  static_cast<long long>(s->state_id), name);
  return buf;
}

std::string table_line(const SM_TABLE_LOCK* t, int32_t number) {
  char buf[1024];
  const char* name = name_of(kTableNames, 3, t->kind);
  if (number != 0)
    std::snprintf(buf, sizeof buf, "%3d  VYR Id: %5d, table: %3d, Lock Type: %s\n", number, t->connection_id,
                  t->registration_id, name);
  else
    std::snprintf(buf, sizeof buf, "VYR Id: %5d, table: %3d, Lock Type: %s\n", t->connection_id, t->registration_id,
                  name);
  return buf;
}

std::string object_line(const SM_OBJECT_LOCK* o, int32_t number) {
  char buf[1024];
  const char* name = name_of(kObjectNames, 4, o->kind);
  // The application is shown as a word, so rows of two different unlisted applications both read
  // "Other".
  const char* app = application_name(o->application_id);
  if (number != 0)
    std::snprintf(buf, sizeof buf,
                  "%3d  VYR Id: %5d, Object Id: %3d, Object Type: %3d Application: [%s]  Lock Type: %s\n", number,
                  o->connection_id, o->object_id, o->object_type, app, name);
  else
    std::snprintf(buf, sizeof buf, "VYR Id: %5d, Object Id: %3d, Object Type: %3d Application: [%s]  Lock Type: %s\n",
                  o->connection_id, o->object_id, o->object_type, app, name);
  return buf;
}

// Scan steps of each lock table bound to a handle's scan slot.
auto layer_step(SM_HANDLE* sm, int32_t filter, int64_t value) {
  // The lambda copies the handle pointer and the filter and touches the handle only when run. The
  // scan position lives in the handle's single slot for this table, so a callback that starts
  // another layer lock scan on the same handle would share that slot.
  return [=](int32_t mode, SM_LAYER_LOCK* row) {
    return store().layer_locks_scan(sm->instance, mode, filter, value, row, &sm->layer_scan);
  };
}
auto state_step(SM_HANDLE* sm, int32_t filter, int64_t value) {
  return [=](int32_t mode, SM_STATE_LOCK* row) {
    return store().state_locks_scan(sm->instance, mode, filter, value, row, &sm->state_scan);
  };
}
auto table_step(SM_HANDLE* sm, int32_t filter, int64_t value) {
  return [=](int32_t mode, SM_TABLE_LOCK* row) {
    return store().table_locks_scan(sm->instance, mode, filter, value, row, &sm->table_scan);
  };
}
auto object_step(SM_HANDLE* sm, const SM_OBJECT_LOCK* example) {
  // The example is copied into the closure, so the caller's struct need not outlive this call.
  // Without one, the scan gets a zeroed example.
  SM_OBJECT_LOCK ex{};
  if (example) ex = *example;
  return [=](int32_t mode, SM_OBJECT_LOCK* row) {
    return store().object_locks_scan(sm->instance, mode, &ex, row, &sm->object_scan);
  };
}

// Lock tables exist only with the engine's tables: without them every scan is empty.
bool scannable(SM_HANDLE* sm) { return system_tables(sm); }

// A find or get-all over one lock table: the callback's answers as walk() gives them.
template <class Row, class Step, class Call>
int find_rows(SM_HANDLE* sm, bool has_callback, Step step, Call call) {
  // The step has already been built from sm at this point, which is harmless for a null handle
  // because the step reads it only when walk runs it.
  if (!sm || !has_callback) return QO_INVALID_POINTER;
  if (!scannable(sm)) return 0;
  try {
    return walk<Row>(step, call);
  } catch (...) {
    // Callers reach this code through C entry points, which no exception may leave. Whatever is
    // thrown, by the store or by the callback, is answered as out of memory.
    return QO_OUT_OF_MEMORY;
  }
}

// The locks in use (state marks are none), handed to the callback or printed under a
// heading; their number.
template <class Row, class Step, class Callback, class Line>
int32_t display_used(SM_HANDLE* sm, const char* heading, Step step, Callback callback, void* user, Line line) {
  if (!sm) return 0;
  // The heading comes before the table check, so a printed listing shows it even when there is
  // nothing to scan.
  if (!callback) MUB_print_vyrerr(sm->log, 0, "%s", heading);
  if (!scannable(sm)) return 0;
  int32_t count = 0;
  try {
    walk<Row>(step, [&](const Row& r) {
      // Kind 6 is a mark for state rows alone, so the test is compiled only for them. Answering 0
      // moves on to the next row without counting this one.
      if constexpr (std::is_same_v<Row, SM_STATE_LOCK>)
        if (r.kind == 6) return 0;
      // The callback's answer is dropped: unlike in the find functions, it cannot end the scan.
      if (callback) callback(user, &r);
      else print_line(sm->log, line(r));
      ++count;
      return 0;
    });
  } catch (...) {
  }
  // A scan that fails midway is not reported; the result is then the number of rows handled before
  // the failure.
  return count;
}

}  // namespace

namespace {

// Gives up one layer lock of the connection in effect, automatic (kind 4) or normal (0 to 3). The
// local list is consulted first, so a lock this handle never placed is answered with QO_NO_LOCKS
// and the DBMS is not asked.
int layer_lock_release(SM_HANDLE* sm, int32_t layer_id, int automatic) {
  if (locks_off(sm)) return 0;
  int32_t id = current_id(sm);
  // The id is compared as well as the layer because the id in effect can change during a proxy
  // session, so nodes of more than one id may be in the list.
  auto mine = [&](SmLayerLockNode* n) { return n->connection_id == id && n->layer_id == layer_id; };
  if (automatic) {
    if (!sm->layer_locks) return QO_NO_LOCKS;
    // A stored automatic lock is only noted during the walk, because a recorded one further down
    // is given up first, at no cost in the DBMS.
    bool stored_one = false;
    for (SmLayerLockNode* n = sm->layer_locks; n; n = n->next) {
      if (!mine(n) || n->kind != 4) continue;
      if (!n->stored) {  // covered by the connection's update lock: never reached the DBMS
        unlink(sm->layer_locks, n);
        return 0;
      }
      stored_one = true;
    }
    if (!stored_one) return QO_NO_LOCKS;
  } else {
    bool normal = false;
    for (SmLayerLockNode* n = sm->layer_locks; n; n = n->next)
      if (mine(n) && n->kind != 4) normal = true;
    if (!normal) return QO_NO_LOCKS;
    // An automatic lock recorded under the lock now going must keep its area locked.
    for (SmLayerLockNode* n = sm->layer_locks; n; n = n->next)
      if (mine(n) && n->kind == 4 && !n->stored) {
        // This comes before the delete below, so the area is not left without a row in between.
        // With kind 1 held and an automatic lock recorded on layer 7, row 4 is added first and row
        // 1 deleted after. If the store refuses, the record is dropped and the release goes on.
        if (store().layer_lock_add(sm->instance, id, layer_id, 4, n->minx, n->miny, n->maxx, n->maxy) == 0)
          n->stored = 1;
        else
          unlink(sm->layer_locks, n);
        // The node may just have been freed, so the loop must not advance from it.
        break;
      }
  }
  int rc = store().layer_lock_delete(sm->instance, id, layer_id, automatic);
  // After an I/O error the node stays in the list, so the release can be called again. Any other
  // answer, even a failing one, removes the node below and is passed on to the caller.
  if (rc == QO_DB_IO_ERROR) return rc;
  // One release takes one node, the newest that matches; older locks on the same layer stay in the
  // list.
  for (SmLayerLockNode* n = sm->layer_locks; n; n = n->next)
    if (mine(n) && (n->kind == 4) == (automatic != 0)) {
      unlink(sm->layer_locks, n);
      break;
    }
  return rc;
}

}  // namespace

extern "C" {

// ---- layer locks ----

int SM_lock_add(SM_HANDLE* sm, int32_t layer_id, int32_t kind, const SM_AREA* area) {
  // Arguments are checked before locks_off, so a bad kind or a missing area is reported even in a
  // session where locks are no-ops.
  if (!sm) return QO_INVALID_POINTER;
  if (kind < 0 || kind > 4) return QO_INVALID_PARAM_VALUE;
  if (kind >= 2 && !area) return QO_INVALID_POINTER;
  if (locks_off(sm)) return 0;
  try {
    // Kinds 0 and 1 cover the whole layer: a given area is ignored and zeros are stored.
    SM_AREA a = kind >= 2 ? *area : SM_AREA{0, 0, 0, 0};
    // The node is allocated before the DBMS is asked, so running out of memory here cannot leave a
    // row that the handle does not know of.
    auto* n = new SmLayerLockNode{current_id(sm), layer_id, kind, a.minx, a.miny, a.maxx, a.maxy, 0, nullptr};
    // Only Update Layer, kind 1, covers an automatic lock. Holding it on layer 7, an autolock
    // there adds a node with stored 0 and makes no store call; holding Update Area, kind 3, the
    // request goes to the DBMS.
    if (kind == 4)
      for (SmLayerLockNode* e = sm->layer_locks; e; e = e->next)
        if (e->connection_id == n->connection_id && e->layer_id == layer_id && e->kind == 1) {
          n->next = sm->layer_locks;  // covered by the update lock: recorded only
          sm->layer_locks = n;
          return 0;
        }
    int rc = store().layer_lock_add(sm->instance, n->connection_id, layer_id, kind, a.minx, a.miny, a.maxx, a.maxy);
    if (rc != 0) {
      delete n;
      return rc;
    }
    // The node joins the list only once the row exists, so a refused lock cannot later be
    // released.
    n->stored = 1;
    n->next = sm->layer_locks;
    sm->layer_locks = n;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_autolock_add(SM_HANDLE* sm, int32_t layer_id, const SM_AREA* area) { return SM_lock_add(sm, layer_id, 4, area); }

int SM_lock_delete(SM_HANDLE* sm, int32_t layer_id) {
  if (!sm) return QO_INVALID_POINTER;
  try {
    return layer_lock_release(sm, layer_id, 0);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_autolock_delete(SM_HANDLE* sm, int32_t layer_id) {
  if (!sm) return QO_INVALID_POINTER;
  try {
    return layer_lock_release(sm, layer_id, 1);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_locks_delete_user(SM_HANDLE* sm, int32_t connection_id) {
  if (!sm) return QO_INVALID_POINTER;
  try {
    // Only rows are deleted; the handle's own layer list is left as it is. Where rows cannot exist
    // or change, the answer is 0.
    return rows_writable(sm) ? store().layer_locks_delete_user(sm->instance, connection_id) : 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The callback sees the locks of every connection on the layer, not just this one's, and a
// non-zero answer from it ends the scan.
int SM_locks_find_on_layer(SM_HANDLE* sm, int32_t layer_id, void*, SM_LAYER_LOCK_CALLBACK callback, void* user) {
  return find_rows<SM_LAYER_LOCK>(sm, callback, layer_step(sm, SM_FILTER_LAYER, layer_id),
                                  [&](const SM_LAYER_LOCK& r) { return callback(user, &r); });
}

int SM_layer_locks_get_all(void*, SM_HANDLE* sm, void* user, SM_LAYER_LOCK_CALLBACK callback) {
  return find_rows<SM_LAYER_LOCK>(sm, callback, layer_step(sm, SM_FILTER_NONE, 0),
                                  [&](const SM_LAYER_LOCK& r) { return callback(user, &r); });
}

void SM_lock_display(const SM_LAYER_LOCK* lock, VYR_ERRLOG* log, int32_t number, int32_t show_area) {
  if (lock) print_line(log, layer_line(lock, number, show_area));
}

int32_t SM_locks_display_used(SM_HANDLE* sm, SM_LAYER_LOCK_CALLBACK callback, void* user) {
  // Lines are unnumbered and always include the area for kinds 2 to 4.
  return display_used<SM_LAYER_LOCK>(sm, "LOCKS IN USE:\n", layer_step(sm, SM_FILTER_NONE, 0), callback, user,
                                     [](const SM_LAYER_LOCK& r) { return layer_line(&r, 0, 1); });
}

// ---- state locks ----

int SM_state_lock_add(SM_HANDLE* sm, int64_t state_id, int32_t kind) {
  if (!sm) return QO_INVALID_POINTER;
  if (kind < 0 || kind > 6) return QO_INVALID_PARAM_VALUE;
  if (locks_off(sm)) return 0;
  try {
    int32_t id = current_id(sm);
    auto* n = new SmStateLockNode{id, state_id, static_cast<int16_t>(kind), 0, nullptr};
    // An automatic request may be met by a lock already held on the state. Holding 3 and asking
    // for 5 records a node with stored 0; holding 2 and asking for 5 finds no cover, since shared
    // does not stand in for exclusive, and goes on to the store.
    if (kind > 3) {
      for (SmStateLockNode* e = sm->state_locks; e; e = e->next) {
        if (e->connection_id != id || e->state_id != state_id) continue;
        if (!state_exclusive(e->kind) && state_exclusive(kind)) continue;  // does not cover
        if (e->kind < 4) {  // a normal lock covers it: recorded only
          n->next = sm->state_locks;
          sm->state_locks = n;
        } else {
          // The automatic lock or mark already held is enough, so no second node is kept and a
          // single release gives it up.
          delete n;
        }
        return 0;
      }
    }
    int rc = store().state_lock_add(sm->instance, id, state_id, kind);
    if (rc != 0) {
      delete n;
      return rc;
    }
    // The old node goes only after the store has accepted the new lock, so a refusal leaves the
    // held one recorded. Going from 2 to 3 leaves just the node of kind 3. The new node is not
    // linked yet, so this loop cannot remove it.
    if (kind < 4)  // a normal lock replaces the normal one held
      for (SmStateLockNode* e = sm->state_locks; e; e = e->next)
        if (e->connection_id == id && e->state_id == state_id && e->kind < 4) {
          unlink(sm->state_locks, e);
          break;
        }
    n->stored = 1;
    n->next = sm->state_locks;
    sm->state_locks = n;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Works like layer_lock_release, with kinds 4 to 6 as the automatic side: a mark is given up
// through the automatic flag too.
int SM_state_lock_delete(SM_HANDLE* sm, int64_t state_id, int32_t automatic) {
  if (!sm) return QO_INVALID_POINTER;
  if (locks_off(sm)) return 0;
  try {
    int32_t id = current_id(sm);
    auto mine = [&](SmStateLockNode* n) { return n->connection_id == id && n->state_id == state_id; };
    if (automatic) {
      bool stored_one = false;
      for (SmStateLockNode* n = sm->state_locks; n; n = n->next) {
        if (!mine(n) || n->kind < 4) continue;
        // A recorded lock has no row, so dropping its node is the whole release. A stored one is
        // given up only if no recorded one is found.
        if (!n->stored) {
          unlink(sm->state_locks, n);
          return 0;
        }
        stored_one = true;
      }
      if (!stored_one) return QO_NO_LOCKS;
    } else {
      bool normal = false;
      for (SmStateLockNode* n = sm->state_locks; n; n = n->next)
        if (mine(n) && n->kind < 4) normal = true;
      if (!normal) return QO_NO_LOCKS;
      // An Auto Shared State recorded under the lock now going is placed for real;
      // recorded exclusive ones and marks stay local.
      for (SmStateLockNode* n = sm->state_locks; n; n = n->next)
        if (mine(n) && n->kind == 4 && !n->stored) {
          // Placed before the normal lock's row is deleted, so the state stays locked throughout;
          // if refused, the record is dropped.
          if (store().state_lock_add(sm->instance, id, state_id, 4) == 0)
            n->stored = 1;
          else
            unlink(sm->state_locks, n);
          break;
        }
    }
    int rc = store().state_lock_delete(sm->instance, id, state_id, automatic);
    // An I/O error keeps the node for another attempt; other answers let it go.
    if (rc == QO_DB_IO_ERROR) return rc;
    for (SmStateLockNode* n = sm->state_locks; n; n = n->next)
      if (mine(n) && (n->kind >= 4) == (automatic != 0)) {
        unlink(sm->state_locks, n);
        break;
      }
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

void SM_state_locks_delete_user(SM_HANDLE* sm, int32_t connection_id) {
  if (!sm) return;
  try {
    if (rows_writable(sm)) store().state_locks_delete_user(sm->instance, connection_id);
  } catch (...) {
  }
  // This stands outside the try block, so the local list is emptied even when the rows could not
  // be deleted.
  free_state_locks(sm);
}

void SM_state_locks_scan_local(SM_HANDLE* sm, SM_STATE_LOCK_LOCAL_CALLBACK callback, void* user) {
  if (!sm || !callback) return;
  for (SmStateLockNode* n = sm->state_locks; n; n = n->next) {
    // The callback gets a copy, so changing it does not alter the list. It must not release the
    // lock it is shown, because the node's next link is read after it returns.
    SM_STATE_LOCK l{n->connection_id, n->state_id, n->kind};
    // Here 0 stops the walk, the reverse of the scans over the DBMS rows, where 0 goes on.
    if (callback(&l, user) == 0) break;
  }
}

int SM_state_is_marked(SM_HANDLE* sm, int64_t state_id) {
  if (!sm || !sm->instance) return 0;
  try {
    int32_t marked = 0;
    // For state -1 the store is called without the table check, its answer is not used and the
    // result is 0.
    if (state_id == -1) {
      store().state_is_marked(sm->instance, -1, &marked);
      return 0;
    }
    if (!scannable(sm)) return 0;
    // A failed lookup reads as unmarked, so a caller cannot tell an error from a state without a
    // mark.
    return store().state_is_marked(sm->instance, state_id, &marked) == 0 && marked ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int SM_state_locks_get_all(void*, SM_HANDLE* sm, void* user, SM_STATE_LOCK_CALLBACK callback) {
  // State marks are handed over here as well; only the display of locks in use leaves them out.
  return find_rows<SM_STATE_LOCK>(sm, callback, state_step(sm, SM_FILTER_NONE, 0),
                                  [&](const SM_STATE_LOCK& r) { return callback(user, &r); });
}

void SM_state_lock_display(const SM_STATE_LOCK* lock, VYR_ERRLOG* log, int32_t number, int32_t) {
  if (lock) print_line(log, state_line(lock, number));
}

int32_t SM_state_locks_display_used(SM_HANDLE* sm, SM_STATE_LOCK_CALLBACK callback, void* user) {
  return display_used<SM_STATE_LOCK>(sm, "STATE LOCKS IN USE:\n", state_step(sm, SM_FILTER_NONE, 0), callback, user,
                                     [](const SM_STATE_LOCK& r) { return state_line(&r, 0); });
}

// ---- table locks ----

int SM_table_lock_add(SM_HANDLE* sm, int32_t registration_id, int32_t kind) {
  if (!sm) return QO_INVALID_POINTER;
  if (kind != 1 && kind != 2) return QO_INVALID_PARAM_VALUE;
  if (locks_off(sm)) return 0;
  try {
    int32_t id = current_id(sm);
    // The handle keeps one node per table and id, and a change of kind edits that node instead of
    // adding one.
    for (SmTableLockNode* e = sm->table_locks; e; e = e->next)
      if (e->connection_id == id && e->registration_id == registration_id) {
        // Asking again for the kind already held succeeds without a store call, and one delete
        // still releases it.
        if (e->kind == kind) return 0;
        int old = e->kind;
        e->kind = kind;
        int rc = store().table_lock_add(sm->instance, id, registration_id, kind);
        // The store's refusal puts the earlier kind back: held 1, asked for 2 and refused, the
        // node reads 1 again and the caller gets the store's code.
        if (rc != 0) e->kind = old;
        return rc;
      }
    int rc = store().table_lock_add(sm->instance, id, registration_id, kind);
    // The new node becomes the head, and only when the store has accepted the lock.
    if (rc == 0) sm->table_locks = new SmTableLockNode{id, registration_id, kind, sm->table_locks};
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_table_lock_delete(SM_HANDLE* sm, int32_t registration_id) {
  if (!sm) return QO_INVALID_POINTER;
  if (locks_off(sm)) return 0;
  try {
    int32_t id = current_id(sm);
    // Unlike layer and state releases, this does not look in the local list first: the store
    // decides whether there is a lock to delete. On any non-zero answer the local node stays.
    int rc = store().table_lock_delete(sm->instance, id, registration_id);
    if (rc != 0) return rc;
    for (SmTableLockNode* e = sm->table_locks; e; e = e->next)
      if (e->connection_id == id && e->registration_id == registration_id) {
        unlink(sm->table_locks, e);
        break;
      }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_table_locks_delete_user(SM_HANDLE* sm, int32_t connection_id) {
  if (!sm) return QO_INVALID_POINTER;
  try {
    // The local table list is not touched; only the rows of the given connection are deleted.
    return rows_writable(sm) ? store().table_locks_delete_user(sm->instance, connection_id) : 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_locks_find_on_table(SM_HANDLE* sm, int32_t registration_id, void*, SM_TABLE_LOCK_CALLBACK callback,
                           void* user) {
  // The filter passes the registration id to the store, so the callback is given what the store
  // selects for that table.
  return find_rows<SM_TABLE_LOCK>(sm, callback, table_step(sm, SM_FILTER_REGISTRATION, registration_id),
                                  [&](const SM_TABLE_LOCK& r) { return callback(user, &r); });
}

int SM_table_locks_get_all(void*, SM_HANDLE* sm, void* user, SM_TABLE_LOCK_CALLBACK callback) {
  return find_rows<SM_TABLE_LOCK>(sm, callback, table_step(sm, SM_FILTER_NONE, 0),
                                  [&](const SM_TABLE_LOCK& r) { return callback(user, &r); });
}

void SM_table_lock_display(const SM_TABLE_LOCK* lock, VYR_ERRLOG* log, int32_t number, int32_t) {
  if (lock) print_line(log, table_line(lock, number));
}

int32_t SM_table_locks_display_used(SM_HANDLE* sm, SM_TABLE_LOCK_CALLBACK callback, void* user) {
  return display_used<SM_TABLE_LOCK>(sm, "TABLE LOCKS IN USE:\n", table_step(sm, SM_FILTER_NONE, 0), callback, user,
                                     [](const SM_TABLE_LOCK& r) { return table_line(&r, 0); });
}

// ---- object locks ----

int SM_object_lock_add(SM_HANDLE* sm, const SM_OBJECT_LOCK* lock, int32_t kind) {
  // Object locks have no local list in the handle. The store gets the caller's struct as given,
  // without the id in effect being filled in, and its answer is the result.
  if (!sm || !lock) return QO_INVALID_POINTER;
  if (kind < 0 || kind > 2) return QO_INVALID_PARAM_VALUE;
  if (locks_off(sm)) return 0;
  try {
    return store().object_lock_add(sm->instance, lock, kind);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_object_lock_delete(SM_HANDLE* sm, const SM_OBJECT_LOCK* lock, int32_t automatic) {
  if (!sm || !lock) return QO_INVALID_POINTER;
  if (locks_off(sm)) return 0;
  try {
    // With no local record to consult, a release of a lock that was not placed is left for the
    // store to answer.
    return store().object_lock_delete(sm->instance, lock, automatic);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_object_locks_delete_user(SM_HANDLE* sm, int32_t connection_id) {
  if (!sm) return QO_INVALID_POINTER;
  try {
    // With no local list, deleting the rows is all there is to do for the connection.
    return rows_writable(sm) ? store().object_locks_delete_user(sm->instance, connection_id) : 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_object_locks_get_all(void*, SM_HANDLE* sm, void* user, SM_OBJECT_LOCK_ALL_CALLBACK callback) {
  // This callback also receives the handle, so the lambda adapts it to the one-row form that walk
  // expects.
  return find_rows<SM_OBJECT_LOCK>(sm, callback, object_step(sm, nullptr),
                                   [&](const SM_OBJECT_LOCK& r) { return callback(sm, user, &r); });
}

void SM_object_lock_display(const SM_OBJECT_LOCK* lock, VYR_ERRLOG* log, int32_t number, int32_t) {
  if (lock) print_line(log, object_line(lock, number));
}

int32_t SM_object_locks_display_used(SM_HANDLE* sm, SM_OBJECT_LOCK_CALLBACK callback, void* user) {
  // The null example gives the scan a zeroed one, as in SM_object_locks_get_all, and the count
  // covers each row handled.
  return display_used<SM_OBJECT_LOCK>(sm, "OBJECT LOCKS IN USE:\n", object_step(sm, nullptr), callback, user,
                                      [](const SM_OBJECT_LOCK& r) { return object_line(&r, 0); });
}

// Every lock of a connection goes at close; this entry has nothing left to do.
int SM_delete_all_locks(SM_HANDLE*, int32_t) { return 0; }

}  // extern "C"

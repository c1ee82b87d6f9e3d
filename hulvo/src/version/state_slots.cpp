// The connection's state records and the state-id lists handed to the back-end.
//
// A read of a state is answered from the connection's slot while the slot's stamp is not
// older than the lineage's time-last-modified (a state this connection holds locked is
// trusted without asking); state 0 is read from the DBMS once per connection.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include <vyr/core/bitmap.h>
#include <vyr/core/errlog.h>
#include <vyr/core/varint.h>
#include <vyr/errors.h>
#include <vyr/sm_locks.h>

#include "version/svr_version.h"

// Named, not anonymous: SVR_STATE_RECORDS, declared for the whole server, holds them.
namespace svr_state_slots {

// One cached state. After an invalidation its record carries state_id -1, so an emptied slot
// cannot be taken for state 0, which is a real id.
struct StateSlot {
  bool in_use = false;
  DB_STATE_INFO rec{};  // its ancestor list is the slot's own copy
  // slot_find compares this with the lineage's last-modified time, and an equal value still counts
  // as current. A slot stamped 100 answers while the lineage says 100 and stops answering once it
  // says 101.
  int64_t stamp = 0;
  int32_t kind = 0;  // 2: a state this connection created
};

// Node of a singly linked list, newest first, allocated with malloc. The children count covers
// only child states that were themselves added to this list, not children made by other
// connections.
struct CreatedState {
  int64_t id, parent, lineage;
  int32_t children;
  CreatedState* next;
};

// The modified-table marks of a save made inside the user's transaction: they go when
// that transaction commits.
struct SavedMarks {
  // saved_marks_keep can erase ids from here before the commit, so an entry may end up empty.
  // saved_marks_delete then passes over it.
  std::vector<int32_t> registrations;
  int64_t high = 0, lineage = 0;
};

constexpr int32_t kSlotCreated = 2;
constexpr int64_t kModifiedBits = 8192;

}  // namespace svr_state_slots

using namespace svr_state_slots;

// Hangs off the handle and is created on first need by records(). It owns the slot's ancestor list
// and the created nodes, both malloc memory that the destructor does not release, so it has to go
// through state_records_free.
struct SVR_STATE_RECORDS {
  StateSlot slot;
  // Kept without an ancestor list: lineage_list is null here, and a reader who wants the lineage
  // is given a freshly allocated empty list.
  DB_STATE_INFO zero{};
  bool zero_valid = false;
  int64_t zero_stamp = 0;
  CreatedState* created = nullptr;
  // The tree of a running compress, lent for the calls that need it.
  const SVR_COMPRESS_NODE* tree = nullptr;
  int32_t tree_count = 0;
  std::vector<SavedMarks> saved_marks;
};

namespace {

// Creates the records on first use and returns null without memory. Functions that only look
// something up test h->state_records themselves, so a lookup on a fresh connection allocates
// nothing.
SVR_STATE_RECORDS* records(SVR_HANDLE* h) {
  if (!h->state_records) h->state_records = new (std::nothrow) SVR_STATE_RECORDS();
  return h->state_records;
}

// Bytes occupied by an encoded ancestor list: the length word plus the byte count stored in it. A
// length that cannot be decoded or is negative counts as the length word alone, so a copy does not
// run past it.
size_t lineage_size(const uint8_t* list) {
  if (!list) return 0;
  int32_t n = 0;
  if (!MUB_decode_varLONG(list, list + MUB_VARLONG_SIZE, &n) || n < 0) return MUB_VARLONG_SIZE;
  return MUB_VARLONG_SIZE + static_cast<size_t>(n);
}

// A private copy of an ancestor list; false without memory.
bool lineage_copy(const uint8_t* list, uint8_t** out) {
  *out = nullptr;
  if (!list) return true;
  size_t n = lineage_size(list);
  *out = static_cast<uint8_t*>(std::malloc(n));
  if (!*out) return false;
  std::memcpy(*out, list, n);
  return true;
}

// An empty ancestor list: the length word alone.
uint8_t* lineage_empty() {
  auto* p = static_cast<uint8_t*>(std::malloc(MUB_VARLONG_SIZE));
  if (p) MUB_encode_varLONG(0, p, p + MUB_VARLONG_SIZE);
  return p;
}

struct LocalLock {
  int64_t id;
  bool held;
};

// The walk goes on while the callback answers non-zero.
int32_t local_lock_seen(const SM_STATE_LOCK* l, void* user) {
  auto* w = static_cast<LocalLock*>(user);
  if (l->state_id == w->id) {
    w->held = true;
    return 0;
  }
  return 1;
}


}  // namespace

// Whether this connection holds a lock of any kind on the state. The scan stops at the first
// match, so the lock's kind is not examined.
bool state_locked_locally(SVR_HANDLE* h, int64_t id) {
  LocalLock w{id, false};
  SM_state_locks_scan_local(h->sm_handle, local_lock_seen, &w);
  return w.held;
}

// Lineage 0 is the base state's: its stamp is the cached one once state 0 was read.
int32_t lineage_last_modified(SVR_HANDLE* h, int64_t lineage, int64_t* stamp) {
  if (lineage == 0 && h->state_records && h->state_records->zero_valid) {
    *stamp = h->state_records->zero_stamp;
    return 0;
  }
  return SM_lineage_get_last_modified(h->sm_handle, lineage, stamp);
}

namespace {

// The slot answers when its stamp is current; -1 when it does not.
int32_t slot_find(SVR_HANDLE* h, int64_t id, int32_t with_lineage, DB_STATE_INFO* out, int64_t* stamp) {
  SVR_STATE_RECORDS* r = h->state_records;
  if (!r) return -1;
  StateSlot& s = r->slot;
  // Besides an empty slot or another id, a record with lineage_name 0 is turned down. State 0 has
  // its own record in SVR_STATE_RECORDS for that.
  if (!s.in_use || s.rec.lineage_name == 0 || s.rec.state_id != id) return -1;
  // A slot filled without a list cannot serve a caller who wants the lineage. Reporting a miss
  // sends the caller to the DBMS instead of returning a record with no ancestors.
  if (with_lineage && !s.rec.lineage_list) return -1;
  // Starting from the slot's own stamp makes the comparison below succeed for a locally locked
  // state, where the lineage is not asked. If the lineage cannot be asked, the slot counts as a
  // miss.
  int64_t current = s.stamp;
  if (!state_locked_locally(h, id) && lineage_last_modified(h, s.rec.lineage_name, &current) != 0)
    return -1;
  if (s.stamp < current) return -1;
  *out = s.rec;
  // The struct copy above also copied the slot's list pointer. It is cleared first, so that a
  // failed lineage_copy cannot leave the caller holding, and later freeing, memory that belongs to
  // the slot.
  out->lineage_list = nullptr;
  if (with_lineage && !lineage_copy(s.rec.lineage_list, &out->lineage_list)) return QO_OUT_OF_MEMORY;
  if (stamp) *stamp = s.stamp;
  return 0;
}

// The source's list pointer is dropped and not freed, because it stays with the caller's record.
void zero_store(SVR_STATE_RECORDS* r, const DB_STATE_INFO& s, int64_t stamp) {
  r->zero = s;
  r->zero.lineage_list = nullptr;
  r->zero_stamp = stamp;
  r->zero_valid = true;
}

}  // namespace

// Tries the state 0 record, then the slot, then the DBMS. On success a lineage list in out is a
// separate allocation the caller must free. The stamp pointer may be null when the caller does not
// need it.
int32_t state_get_by_id_stamped(SVR_HANDLE* h, int64_t id, int32_t with_lineage, DB_STATE_INFO* out,
                                int64_t* stamp) {
  std::memset(out, 0, sizeof *out);
  SVR_STATE_RECORDS* r = records(h);
  if (!r) return QO_OUT_OF_MEMORY;
  if (id == 0 && r->zero_valid) {
    *out = r->zero;
    out->lineage_list = nullptr;
    if (with_lineage && !(out->lineage_list = lineage_empty())) return QO_OUT_OF_MEMORY;
    if (stamp) *stamp = r->zero_stamp;
    return 0;
  }
  int64_t found = 0;
  int32_t rc = slot_find(h, id, with_lineage, out, &found);
  if (rc == 0) {
    if (id == 0) zero_store(r, *out, stamp ? found : static_cast<int64_t>(std::time(nullptr)));
    if (stamp) *stamp = found;
    return 0;
  }
  // -1 is slot_find's miss and leads to the DBMS read. Any other code, such as no memory, is a
  // real failure and ends the call.
  if (rc != -1) return rc;
  // Under a compress the lineages come from its tree, which knows what it removed.
  bool from_tree = r->tree && with_lineage;
  // With a tree lent, the lineage is not requested from the DBMS, since compress_tree_lineage
  // builds it just below and would throw the fetched one away.
  if ((rc = DB_state_get_by_id(h->instance, id, from_tree ? 0 : with_lineage, out)) != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  if (from_tree && (rc = compress_tree_lineage(r->tree, r->tree_count, out)) != 0) return rc;
  int64_t now = 0;
  if (stamp) {
    // When the stamp cannot be read the call fails as a whole, so the list already fetched is
    // freed here. The caller gets an error and nothing to release.
    if ((rc = SM_lineage_get_last_modified(h->sm_handle, out->lineage_name, &now)) != 0) {
      std::free(out->lineage_list);
      out->lineage_list = nullptr;
      return rc;
    }
    *stamp = now;
  } else {
    // No stamp was asked for, so the clock is used and the lock manager is not called. The value
    // matters only for state 0, where it is kept as zero_stamp.
    now = static_cast<int64_t>(std::time(nullptr));
  }
  if (id == 0) zero_store(r, *out, now);
  return 0;
}

int32_t state_get_by_id(SVR_HANDLE* h, int64_t id, int32_t with_lineage, DB_STATE_INFO* out) {
  return state_get_by_id_stamped(h, id, with_lineage, out, nullptr);
}

// A state this connection just created fills the slot; the modified-tables mark starts
// over in it.
int32_t state_cache_store_new(SVR_HANDLE* h, const DB_STATE_INFO* s, int64_t stamp) {
  SVR_STATE_RECORDS* r = records(h);
  if (!r) return QO_OUT_OF_MEMORY;
  // Nothing is marked modified in a new state yet.
  MUB_Bitmap_Destroy(h->modified_tables);
  h->modified_tables = MUB_Bitmap_Create(kModifiedBits, 0);
  // Without a bitmap the id becomes -1, so the missing marks are not attributed to the new state.
  h->modified_state_id = h->modified_tables ? s->state_id : -1;
  // The new list is copied before the old one is freed. If memory runs out, the slot still holds
  // its previous record and list intact.
  uint8_t* copy = nullptr;
  if (!h->modified_tables || !lineage_copy(s->lineage_list, &copy)) return QO_OUT_OF_MEMORY;
  std::free(r->slot.rec.lineage_list);
  r->slot.rec = *s;
  r->slot.rec.creation_time = stamp;
  r->slot.rec.lineage_list = copy;
  r->slot.stamp = stamp;
  r->slot.kind = kSlotCreated;
  r->slot.in_use = true;
  return 0;
}

// Records a close in the slot instead of dropping it. The stamp moves along with the closing time,
// as otherwise a newer lineage time would make slot_find reject the record. A slot holding another
// state is left alone.
void state_cache_set_closing(SVR_HANDLE* h, int64_t id, int64_t closing_time, int64_t stamp) {
  SVR_STATE_RECORDS* r = h->state_records;
  if (!r || !r->slot.in_use || r->slot.rec.state_id != id) return;
  r->slot.rec.closing_time = closing_time;
  r->slot.stamp = stamp;
}

void state_cache_invalidate(SVR_HANDLE* h, int64_t id) {
  SVR_STATE_RECORDS* r = h->state_records;
  if (!r || r->slot.rec.state_id != id) return;
  // The list has to be freed before the slot is overwritten, as the assignment below replaces the
  // only pointer to it.
  std::free(r->slot.rec.lineage_list);
  r->slot = StateSlot{};
  r->slot.rec.state_id = -1;
}

namespace {

// Whether the state is one of the record's ancestors.
bool lineage_holds(const DB_STATE_INFO& s, int64_t id) {
  int64_t* ids = nullptr;
  int32_t n = 0;
  if (state_ancestors(&s, &ids, &n) != 0) return false;
  bool found = false;
  for (int32_t i = 0; i < n && !found; ++i) found = ids[i] == id;
  std::free(ids);
  return found;
}

}  // namespace

void state_cache_invalidate_lineage(SVR_HANDLE* h, int64_t id) {
  SVR_STATE_RECORDS* r = h->state_records;
  if (!r || r->slot.rec.state_id == -1) return;
  // A slot without a list cannot show whether the state is among its ancestors, so it is dropped
  // as well. Only a list that does not contain the id keeps the slot.
  if (r->slot.rec.lineage_list && !lineage_holds(r->slot.rec, id)) return;
  state_cache_invalidate(h, r->slot.rec.state_id);
}

// Lends the tree by pointer, without copying it. The caller must keep the array in place until it
// ends the loan by passing null, which also sets the count back to 0.
void compress_tree_lend(SVR_HANDLE* h, const SVR_COMPRESS_NODE* tree, int32_t count) {
  SVR_STATE_RECORDS* r = records(h);
  if (!r) return;
  r->tree = tree;
  r->tree_count = tree ? count : 0;
}

bool compress_tree_lent(const SVR_HANDLE* h) { return h->state_records && h->state_records->tree; }

// Rebuilds a record's ancestor list by following parent indexes up to node 0, which stands for
// state 0 whatever its state_id now says. With nodes 0, 5, -1 (removed) and 9 in one chain, state
// 9 gets {0, 5}. The walk ends because parents sit at lower indexes than their children.
int32_t compress_tree_lineage(const SVR_COMPRESS_NODE* tree, int32_t count, DB_STATE_INFO* s) {
  std::free(s->lineage_list);
  s->lineage_list = nullptr;
  s->lineage_count = 0;
  int32_t at = -1;
  for (int32_t i = 0; i < count && at < 0; ++i)
    if (tree[i].state_id == s->state_id) at = i;
  if (at < 0) return QO_STATE_NOEXIST;
  std::vector<int64_t> ids;
  try {
    // Nodes trimmed away are no longer ancestors.
    for (int32_t i = at; i != 0;) {
      i = tree[i].parent;
      // Inserting at the front turns the upward walk into root-first order, the order in which
      // state_ancestors hands the ids out and sublineage_ids compares them.
      if (tree[i].state_id >= 0 || i == 0) ids.insert(ids.begin(), i == 0 ? 0 : tree[i].state_id);
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // The length word holds the size of the encoded ids in bytes, not their number and not counting
  // itself. For state 0 there are no ids and the list is the length word alone.
  int64_t bytes = MUB_size_varINT64_array(ids.data(), static_cast<int64_t>(ids.size()));
  auto* list = static_cast<uint8_t*>(std::malloc(MUB_VARLONG_SIZE + static_cast<size_t>(bytes)));
  if (!list) return QO_OUT_OF_MEMORY;
  uint8_t* end = list + MUB_VARLONG_SIZE + bytes;
  MUB_encode_varLONG(static_cast<int32_t>(bytes), list, end);
  uint8_t* p = list + MUB_VARLONG_SIZE;
  for (int64_t id : ids) p = MUB_encode_varINT64(id, p, end);
  s->lineage_list = list;
  s->lineage_count = static_cast<int32_t>(ids.size());
  return 0;
}

// Looks for a state created by this connection, from low up to but not including high, that has
// more than one child in the created list. With 5, 7 and 9 in a row and 8 also under 7, the range
// 5 to 9 reports a branch at 7.
bool created_state_branch_between(const SVR_HANDLE* h, int64_t low, int64_t high, int64_t lineage) {
  if (!h->state_records) return false;
  for (CreatedState* p = h->state_records->created; p; p = p->next)
    if (p->lineage == lineage && p->id >= low && p->id < high && p->children > 1) return true;
  return false;
}

int32_t created_state_add(SVR_HANDLE* h, int64_t id, int64_t parent, int64_t lineage) {
  SVR_STATE_RECORDS* r = records(h);
  auto* n = r ? static_cast<CreatedState*>(std::malloc(sizeof(CreatedState))) : nullptr;
  if (!n) return QO_OUT_OF_MEMORY;
  *n = CreatedState{id, parent, lineage, 0, r->created};
  r->created = n;
  // The search starts behind the new node. A parent that this connection did not create is not in
  // the list, and nothing is counted for it.
  for (CreatedState* p = n->next; p; p = p->next)
    if (p->id == parent) ++p->children;
  return 0;
}

void created_state_remove(SVR_HANDLE* h, int64_t id) {
  SVR_STATE_RECORDS* r = h->state_records;
  if (r) {
    // Walking by the address of each link lets the node be unhooked the same way at the head and
    // in the middle of the list.
    for (CreatedState** pp = &r->created; *pp; pp = &(*pp)->next) {
      if ((*pp)->id != id) continue;
      CreatedState* gone = *pp;
      *pp = gone->next;
      for (CreatedState* p = r->created; p; p = p->next)
        if (p->id == gone->parent && p->children > 0) --p->children;
      std::free(gone);
      break;
    }
  }
  // Runs even when the state was not in the created list, since the slot may still hold it.
  state_cache_invalidate(h, id);
}

int32_t created_state_count(const SVR_HANDLE* h) {
  int32_t n = 0;
  if (h->state_records)
    for (CreatedState* p = h->state_records->created; p; p = p->next) ++n;
  return n;
}

// ---- marks of saves waiting for their commit ----

int32_t saved_marks_defer(SVR_HANDLE* h, const int32_t* ids, int32_t count, int64_t high, int64_t lineage) {
  // With no tables there is nothing to clear later, so no entry is queued and the records are not
  // even created.
  if (count <= 0) return 0;
  SVR_STATE_RECORDS* r = records(h);
  if (!r) return QO_OUT_OF_MEMORY;
  try {
    SavedMarks m;
    m.registrations.assign(ids, ids + count);
    m.high = high;
    m.lineage = lineage;
    r->saved_marks.push_back(std::move(m));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// Takes a table out of every waiting entry. state_trim and svr_state_merge call it just before
// they mark a table modified, as the delete after the commit could otherwise remove a mark that is
// needed again.
void saved_marks_keep(SVR_HANDLE* h, int32_t registration_id) {
  SVR_STATE_RECORDS* r = h->state_records;
  if (!r) return;
  for (SavedMarks& m : r->saved_marks)
    std::erase(m.registrations, registration_id);
}

int32_t saved_marks_delete(SVR_HANDLE* h) {
  SVR_STATE_RECORDS* r = h->state_records;
  if (!r) return 0;
  std::vector<SavedMarks> pending;
  // The queue is emptied before any delete runs, so each entry is tried once. An entry whose
  // delete fails is logged and not queued again.
  pending.swap(r->saved_marks);
  int32_t rc = 0;
  for (const SavedMarks& m : pending) {
    if (m.registrations.empty()) continue;
    int32_t one = DB_sp_del_mvtables_mod_base_save(h->instance, m.registrations.data(),
                                                   static_cast<int32_t>(m.registrations.size()), m.high, m.lineage);
    if (one != 0) {
      // The saved rows are committed; a mark left behind only makes the next save find
      // nothing to write.
      last_xerr_from_instance(h);
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "Warning: Unable to clear the modified-table marks of saved state %lld, error = %d\n",
                       static_cast<long long>(m.high), one);
      // The first error is the one returned, while the remaining entries are still processed.
      if (rc == 0) rc = one;
    }
  }
  if (pending.empty()) return rc;
  h->modified_state_id = -1;
  // The delete runs after the user's commit, in a transaction of its own: it commits
  // here, or on a back-end whose statements do not commit themselves it would wait,
  // unseen by other connections, for whatever commits next on this one.
  if (rc == 0) {
    rc = DB_trans_def_commit(h->instance);
    if (rc != 0) {
      last_xerr_from_instance(h);
      DB_trans_def_rollback(h->instance);
    }
  }
  return rc;
}

void saved_marks_drop(SVR_HANDLE* h) {
  // Only the queued entries are forgotten; no statement is sent, so the marks stay in the
  // database.
  if (h->state_records) h->state_records->saved_marks.clear();
}

// Created nodes and the slot's list come from malloc and are freed one by one, while the record
// itself comes from new. Clearing the handle's pointer lets records() start afresh later.
void state_records_free(SVR_HANDLE* h) {
  SVR_STATE_RECORDS* r = h->state_records;
  if (!r) return;
  while (r->created) {
    CreatedState* next = r->created->next;
    std::free(r->created);
    r->created = next;
  }
  std::free(r->slot.rec.lineage_list);
  delete r;
  h->state_records = nullptr;
}

// ---- state-id lists ----

int32_t state_ancestors(const DB_STATE_INFO* s, int64_t** ids, int32_t* count) {
  *ids = nullptr;
  *count = 0;
  // A record with no list or a zero count yields a null array and count 0 with success, so callers
  // must be ready for null.
  if (!s->lineage_list || s->lineage_count <= 0) return 0;
  int32_t bytes = 0;
  const uint8_t* p = MUB_decode_varLONG(s->lineage_list, s->lineage_list + MUB_VARLONG_SIZE, &bytes);
  if (!p || bytes < 0) return QO_INVALID_PARAM_VALUE;
  const uint8_t* end = p + bytes;
  auto* out = static_cast<int64_t*>(std::malloc(sizeof(int64_t) * static_cast<size_t>(s->lineage_count)));
  if (!out) return QO_OUT_OF_MEMORY;
  // The list must hold at least lineage_count ids within its stated byte length. If it runs out
  // early, the array is freed and the outputs keep their null and 0.
  for (int32_t i = 0; i < s->lineage_count; ++i)
    if (!(p = MUB_decode_varINT64(p, end, &out[i]))) {
      std::free(out);
      return QO_INVALID_PARAM_VALUE;
    }
  *ids = out;
  *count = s->lineage_count;
  return 0;
}

// Writes the ids in the order given, so {0, 5, 9} becomes "0,5,9" and no ids become an empty,
// terminated string. A negative id is refused. The text is malloc memory for the caller to free.
int32_t state_id_list_format(const int64_t* ids, int32_t count, VYRWCHAR** out) {
  *out = nullptr;
  std::string text;
  try {
    for (int32_t i = 0; i < count; ++i) {
      if (ids[i] < 0) return QO_INVALID_STATE_ID;
      if (i) text += ',';
      text += std::to_string(ids[i]);
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  auto* w = static_cast<VYRWCHAR*>(std::malloc(sizeof(VYRWCHAR) * (text.size() + 1)));
  if (!w) return QO_OUT_OF_MEMORY;
  for (size_t i = 0; i < text.size(); ++i) w[i] = static_cast<VYRWCHAR>(text[i]);
  w[text.size()] = 0;
  *out = w;
  return 0;
}

namespace {

// A list of ids owned here, formatted on the way out.
struct Ids {
  std::vector<int64_t> v;
  int32_t format(VYRWCHAR** out) { return state_id_list_format(v.data(), static_cast<int32_t>(v.size()), out); }
};

int32_t ancestors_of(const DB_STATE_INFO* s, std::vector<int64_t>* v) {
  int64_t* ids = nullptr;
  int32_t n = 0;
  if (int32_t rc = state_ancestors(s, &ids, &n)) return rc;
  try {
    v->assign(ids, ids + n);
  } catch (const std::bad_alloc&) {
    std::free(ids);
    return QO_OUT_OF_MEMORY;
  }
  std::free(ids);
  return 0;
}

}  // namespace

int32_t state_lineage_ids(const DB_STATE_INFO* s, std::vector<int64_t>* out) { return ancestors_of(s, out); }

// The part of the lineage from start_id on, root first. With ancestors {0, 5, 9} of state 12 and
// start 5 it gives "5,9,12" with the state itself and "5,9" without. A start that is not an
// ancestor is an error.
int32_t lineage_ids_from(const DB_STATE_INFO* state, int64_t start_id, bool with_self, VYRWCHAR** out) {
  *out = nullptr;
  try {
    Ids ids;
    std::vector<int64_t> anc;
    if (int32_t rc = ancestors_of(state, &anc)) return rc;
    // A state without ancestors gives its own id, whatever start_id and with_self say.
    if (anc.empty()) {
      ids.v.push_back(state->state_id);
      return ids.format(out);
    }
    size_t at = 0;
    while (at < anc.size() && anc[at] != start_id) ++at;
    if (at == anc.size()) return QO_STATE_NOT_IN_LINEAGE;
    ids.v.assign(anc.begin() + static_cast<std::ptrdiff_t>(at), anc.end());
    if (with_self) ids.v.push_back(state->state_id);
    return ids.format(out);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Lists what a's lineage has beyond the part shared with b, ending with a itself. For a = 9 with
// ancestors {0, 5} and b = 12 with {0, 7}, the shared part is 0 and the text is "5,9".
int32_t sublineage_ids(const DB_STATE_INFO* a, const DB_STATE_INFO* b, VYRWCHAR** out) {
  *out = nullptr;
  try {
    std::vector<int64_t> la, lb;
    if (int32_t rc = ancestors_of(a, &la)) return rc;
    if (int32_t rc = ancestors_of(b, &lb)) return rc;
    lb.push_back(b->state_id);
    size_t at = 0;
    while (at < la.size() && at < lb.size() && la[at] == lb[at]) ++at;
    // Here a is b itself or one of its ancestors, so nothing is left over. The call succeeds with
    // a null text, which callers have to tell apart from a failure.
    if (at == la.size() && at < lb.size() && lb[at] == a->state_id) return 0;
    Ids ids;
    ids.v.assign(la.begin() + static_cast<std::ptrdiff_t>(at), la.end());
    ids.v.push_back(a->state_id);
    return ids.format(out);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// The formatter the back-end may call back with; it is handed over with each request.
int32_t lineage_formatter(const DB_STATE_INFO* state, int64_t start_id, int32_t with_self, VYRWCHAR** out) {
  // This function's address travels as a void pointer, so the compiler cannot check its parameters
  // against the back-end's call. Changing the signature means changing what the back-end expects
  // too.
  return lineage_ids_from(state, start_id, with_self != 0, out);
}

}  // namespace

int32_t lineage_string_get(SVR_HANDLE* h, const DB_STATE_INFO* state, int32_t registration_id, VYRWCHAR** out,
                           int32_t difference, int32_t kind) {
  *out = nullptr;
  int32_t rc = DB_state_lineage_string(h->instance, state, reinterpret_cast<void*>(&lineage_formatter),
                                       registration_id, out, 0, difference, kind);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t lineage_subquery_get(SVR_HANDLE* h, const DB_STATE_INFO* state, DB_LINEAGE_SUBQUERY* out) {
  int32_t rc = DB_state_lineage_subquery(h->instance, state, out);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t partial_lineage_subquery_get(SVR_HANDLE* h, const DB_STATE_INFO* state, int64_t start,
                                     DB_LINEAGE_SUBQUERY* out) {
  int32_t rc = DB_state_partial_lineage_subquery(h->instance, state, start, out);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t state_list_subquery_get(SVR_HANDLE* h, const int64_t* ids, int32_t count, int64_t lineage_name,
                                DB_LINEAGE_SUBQUERY* out) {
  int32_t rc = DB_state_list_subquery(h->instance, ids, count, lineage_name, out);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

// ---- id-list texts of lineage parts ----

namespace {

int32_t sublineage_formatter(const DB_STATE_INFO* a, const DB_STATE_INFO* b, VYRWCHAR** out) {
  return sublineage_ids(a, b, out);
}

int32_t list_formatter(const int64_t* ids, int32_t count, VYRWCHAR** out) {
  return state_id_list_format(ids, count, out);
}

// Fetches the DBMS error detail into the handle when a call fails, and passes the code through
// unchanged.
int32_t from_backend(SVR_HANDLE* h, int32_t rc) {
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

}  // namespace

int32_t partial_lineage_string_get(SVR_HANDLE* h, const DB_STATE_INFO* state, int64_t start, VYRWCHAR** out) {
  *out = nullptr;
  return from_backend(h, DB_state_partial_lineage_string(h->instance, state, start,
                                                         reinterpret_cast<void*>(&lineage_formatter), out));
}

int32_t sublineage_string_get(SVR_HANDLE* h, const DB_STATE_INFO* a, const DB_STATE_INFO* b, int32_t registration_id,
                              int64_t* common_ancestor, VYRWCHAR** out, int32_t kind) {
  *out = nullptr;
  return from_backend(h, DB_state_sublineage_string(h->instance, a, b, reinterpret_cast<void*>(&sublineage_formatter),
                                                    registration_id, common_ancestor, out, 0, kind));
}

int32_t past_sublineage_string_get(SVR_HANDLE* h, const DB_STATE_INFO* a, const DB_STATE_INFO* b,
                                   int32_t registration_id, int64_t* common_ancestor, VYRWCHAR** out) {
  *out = nullptr;
  return from_backend(h, DB_state_past_sublineage_string(h->instance, a, b,
                                                         reinterpret_cast<void*>(&sublineage_formatter),
                                                         registration_id, common_ancestor, out));
}

int32_t state_list_string_get(SVR_HANDLE* h, const int64_t* ids, int32_t count, VYRWCHAR** out) {
  *out = nullptr;
  return from_backend(h, DB_state_list_string(h->instance, ids, count, reinterpret_cast<void*>(&list_formatter), out));
}

// Text from state_list_string_get goes back to the back-end's own release function, not to free.
// Null is accepted and ignored.
void state_list_string_release(SVR_HANDLE* h, VYRWCHAR* text) {
  if (text) DB_state_list_string_free(h->instance, text);
}

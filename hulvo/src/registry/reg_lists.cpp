// Registration lists filtered by the connection user's permissions, refreshing the
// registration cache on the way.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <vyr/archive_record.h>
#include <vyr/core/bitmap.h>
#include <vyr/core/memory.h>
#include <vyr/core/varint.h>
#include <vyr/core/wstring.h>
#include <vyr/sm_locks.h>
#include <vyr/errors.h>
#include <vyr/sm_registration.h>

#include "registry/svr_registry.h"

// Turns raw registration lists from the shared state into lists the caller may see. The list calls
// hand their raw result to one finishing step, which runs the permission filter, compacts the
// records in place and appends a trailer record. The comparison of two states ends in the same
// path: it collects registration ids in a bitmap and asks for their list. The trailer holds the
// byte size of the whole block, and freeing reads it from list[count], so the caller must pass the
// count it was given, unchanged.
void registration_list_free(int32_t count, DB_REGINFO* list) {
  if (count <= 0 || !list) return;
  MUB_buffer_free(list, static_cast<size_t>(list[count].minimum_id));
}

namespace {

// The block needs room for count + 1 records. The size is passed in rather than worked out from
// count, because a filtered list is shorter than its block.
void write_trailer(DB_REGINFO* list, int32_t count, int64_t size) {
  std::memset(&list[count], 0, sizeof list[count]);
  list[count].minimum_id = size;
  list[count].permissions = 2;
}

// Steps 3 to 8 of the permission filter over a raw list.
int32_t permission_filter(REG_CACHE* cache, bool filter, DB_REGINFO* list, int32_t* count) {
  SVR_HANDLE* h = cache->server;
  VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  const bool admin = DB_instance_user_is_vyr_admin(h->instance, user) != 0;
  const int32_t n = *count;
  // Size of the block as allocated: for 10 records it is 11 records' worth, and it stays so if 3
  // are kept.
  const int64_t size = static_cast<int64_t>(n + 1) * static_cast<int64_t>(sizeof(DB_REGINFO));
  std::vector<int64_t> stamps;
  std::vector<REG_CACHE_ENTRY*> entries;
  try {
    stamps.resize(static_cast<size_t>(n));
    entries.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // Taken before the permission call; the same values decide what is outdated and later become the
  // entries' stamps.
  for (int32_t i = 0; i < n; ++i) stamps[i] = list[i].stamp;
  write_trailer(list, n, size);
  for (int32_t i = 0; i < n; ++i) {
    REG_CACHE_ENTRY* e = registration_cache_find(cache, list[i].registration_id);
    if (!e) {
      int32_t rc = registration_cache_add(cache, list[i].registration_id, &e);
      if (rc != 0) return rc;
    }
    entries[i] = e;
    const int64_t previous = e->stamp;
    if (e->stamp != 0 && e->stamp == stamps[i] && (e->valid & REG_VALID_PERMISSIONS)) {
      list[i].permissions = e->permissions;
    } else {
      // -1 in the record marks a word not known yet, and -1 in the entry tells the second loop to
      // store the answer there.
      list[i].permissions = -1;
      e->permissions = -1;
    }
    // Judged by the stamp the entry had on arrival, since columns read under another stamp no
    // longer count.
    if (previous == 0 || previous != stamps[i] || !(e->valid & REG_VALID_COLUMNS)) registration_columns_forget(e);
  }
  int32_t rc = DB_registration_list_get_permissions(h->instance, list, n);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    REG_CACHE_ENTRY* e = entries[i];
    if (e->permissions == -1) {
      // Still unanswered, so the entry is left without a valid word and the next lookup or list
      // asks again.
      if (list[i].permissions == -1) {
        e->permissions = 0;
        e->valid &= ~REG_VALID_PERMISSIONS;
      } else {
        e->stamp = stamps[i];
        e->permissions = list[i].permissions;
        e->valid |= REG_VALID_PERMISSIONS;
      }
    }
    const int32_t p = list[i].permissions;
    // Records with no rights (0) or no answer (-1) go, unless the user is an administrator or no
    // filter was asked for. kept never passes i, so a record is not overwritten before it has been
    // read.
    if ((p != -1 && p != 0) || admin || !filter) list[kept++] = list[i];
  }
  // The trailer moves to the new end, list[kept], with the size of the original block.
  write_trailer(list, kept, size);
  *count = kept;
  return 0;
}

// A raw list from the shared state, filtered; `whole` returns it unfiltered and leaves
// the cache alone.
int32_t reg_list_finish(REG_CACHE* cache, int32_t rc, DB_REGINFO* list, int32_t n, bool filter, bool whole,
                    DB_REGINFO** out, int32_t* count) {
  if (rc != 0 || n <= 0 || !list) {
    // An empty block is freed here because registration_list_free ignores a count of 0; the caller
    // sees the null list and zero count set beforehand.
    if (list) MUB_buffer_free(list, 0);
    return rc;
  }
  if (whole) {
    write_trailer(list, n, static_cast<int64_t>(n + 1) * static_cast<int64_t>(sizeof(DB_REGINFO)));
    *out = list;
    *count = n;
    return 0;
  }
  rc = permission_filter(cache, filter, list, &n);
  // Everything filtered away is success with a null list, not an error.
  if (rc != 0 || n == 0) {
    MUB_buffer_free(list, 0);
    return rc;
  }
  *out = list;
  *count = n;
  return 0;
}

}  // namespace

int32_t registration_get_masked_list(REG_CACHE* cache, int32_t mask, int32_t mode, bool filter,
                                     DB_REGINFO** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  DB_REGINFO* list = nullptr;
  int32_t n = 0;
  int32_t rc = SM_registration_get_masked_list(cache->server->sm_handle, mask, mode, &list, &n);
  // Without a filter this returns the raw list and skips the permission pass. The two list calls
  // below always run that pass, so even unfiltered they refresh the cache.
  return reg_list_finish(cache, rc, list, n, filter, !filter, out, count);
}

int32_t registration_get_list_by_ids(REG_CACHE* cache, const MUB_BITMAP* ids, bool filter, DB_REGINFO** out,
                                     int32_t* count) {
  *out = nullptr;
  *count = 0;
  DB_REGINFO* list = nullptr;
  int32_t n = 0;
  int32_t rc = SM_registration_get_list(cache->server->sm_handle, ids, &list, &n);
  return reg_list_finish(cache, rc, list, n, filter, false, out, count);
}

int32_t registration_get_modified_range_list(REG_CACHE* cache, int64_t first, int64_t last, int64_t lineage,
                                             bool filter, DB_REGINFO** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  DB_REGINFO* list = nullptr;
  int32_t n = 0;
  int32_t rc = SM_registration_get_modified_list(cache->server->sm_handle, lineage, first, last, &list, &n);
  return reg_list_finish(cache, rc, list, n, filter, false, out, count);
}

// ---- registrations changed between two states ----

namespace {

// The ancestors of a state as its lineage list holds them, root first.
int32_t lineage_ids(const DB_STATE_INFO& s, std::vector<int64_t>* ids) {
  ids->clear();
  if (!s.lineage_list || s.lineage_count <= 0) return 0;
  int32_t bytes = 0;
  // The list starts with its own length in bytes as a variable-length number; the ids follow, and
  // `end` bounds their decoding.
  const uint8_t* p = MUB_decode_varLONG(s.lineage_list, s.lineage_list + MUB_VARLONG_SIZE, &bytes);
  if (!p || bytes < 0) return QO_INVALID_PARAM_VALUE;
  const uint8_t* end = p + bytes;
  try {
    for (int32_t i = 0; i < s.lineage_count; ++i) {
      int64_t id = 0;
      // A list that ends before lineage_count ids have been read is refused as a whole, not used
      // in part.
      if (!(p = MUB_decode_varINT64(p, end, &id))) return QO_INVALID_PARAM_VALUE;
      ids->push_back(id);
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// States whose changed tables are asked for in batches of this many ids.
constexpr int32_t kStateBatch = 48;

// Gathers state ids as comma-separated text and asks for their changed tables a batch at a time,
// with one bitmap for all batches. With 100 ids, add() asks after the 48th and the 96th, and the
// last 4 wait for a final flush() by the caller.
struct ModifiedStates {
  SVR_HANDLE* h;
  MUB_BITMAP* bitmap;
  std::u16string text;
  int32_t pending = 0;

  int32_t flush() {
    if (pending == 0) return 0;
    int32_t rc = DB_state_list_get_modified_mvtables(h->instance, u"", text.c_str(), nullptr, bitmap);
    if (rc != 0) last_xerr_from_instance(h);
    // Emptied after a failure as well, so a failed batch is not sent twice.
    text.clear();
    pending = 0;
    return rc;
  }
  int32_t add(int64_t id) {
    std::string n = std::to_string(id);
    if (!text.empty()) text += u',';
    text.append(n.begin(), n.end());
    return ++pending == kStateBatch ? flush() : 0;
  }
};

// Holds up to two state locks and gives back on every return path those marked held. release()
// clears the mark, so an early release is not repeated by the destructor.
struct AutoStateLocks {
  SVR_HANDLE* h;
  int64_t ids[2];
  bool held[2] = {false, false};
  void release(int i) {
    if (held[i]) SM_state_lock_delete(h->sm_handle, ids[i], 1);
    held[i] = false;
  }
  ~AutoStateLocks() {
    release(0);
    release(1);
  }
};

// Owns the lineage lists of both states. They start null, so leaving before the second state is
// read frees nothing wrongly.
struct StateRecords {
  DB_STATE_INFO s[2] = {};
  ~StateRecords() {
    std::free(s[0].lineage_list);
    std::free(s[1].lineage_list);
  }
};

// Constant initialisation sets this to null before any constructor runs, so a registration object
// with static storage can fill it in whatever the order of the source files.
SVR_STATE_READABLE_FN g_state_readable = nullptr;

}  // namespace

SvrStateReadableRegistration::SvrStateReadableRegistration(SVR_STATE_READABLE_FN fn) { g_state_readable = fn; }

// Anything not expressly granted is refused: reading needs a registered check that answers 0,
// ownership needs the state's owner or an administrator, and other levels get QO_NO_PERMISSIONS.
int32_t state_check_access(SVR_HANDLE* h, const DB_STATE_INFO* state, int32_t level) {
  if (level == STATE_ACCESS_READ)
    return g_state_readable && g_state_readable(h, state) == 0 ? 0 : QO_NO_PERMISSIONS;
  if (level != STATE_ACCESS_OWNER) return QO_NO_PERMISSIONS;
  VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  if (owner_names_equal(h, user, state->owner) || DB_instance_user_is_vyr_admin(h->instance, user)) return 0;
  return QO_NO_PERMISSIONS;
}

int32_t svr_registration_get_modified_list(REG_CACHE* cache, int64_t state_a, int64_t state_b, DB_REGINFO** out,
                                       int32_t* count) {
  SVR_HANDLE* h = cache->server;
  *out = nullptr;
  *count = 0;
  AutoStateLocks locks{h, {state_a, state_b}};
  // Both states are locked before either is read. If the second lock fails, the destructor gives
  // back the first.
  for (int i = 0; i < 2; ++i) {
    int32_t rc = SM_state_lock_add(h->sm_handle, locks.ids[i], 4);
    if (rc == QO_LOCK_CONFLICT) rc = QO_AUTO_STATE_LOCK_CONFLICT;
    if (rc != 0) return rc;
    locks.held[i] = true;
  }
  StateRecords st;
  for (int i = 0; i < 2; ++i) {
    if (int32_t rc = DB_state_get_by_id(h->instance, locks.ids[i], 1, &st.s[i])) {
      last_xerr_from_instance(h);
      return rc;
    }
    if (int32_t rc = state_check_access(h, &st.s[i], STATE_ACCESS_READ)) return rc;
  }
  const DB_STATE_INFO &a = st.s[0], &b = st.s[1];
  // Registrations a user may not read stay out of the list (the range query runs filtered).
  if (a.lineage_name == b.lineage_name) {
    // Within one lineage a range query can answer: states 5 and 9, in either order, ask for 6 to
    // 10.
    int64_t low = std::min(state_a, state_b), high = std::max(state_a, state_b);
    int32_t rc = registration_get_modified_range_list(cache, low + 1, high + 1, a.lineage_name, true, out, count);
    // Only an unsupported range query goes on to the slower walk; any other result, an empty list
    // included, is final.
    if (rc != QO_FUNCTION_NOT_SUPPORTED) return rc;
  }
  std::vector<int64_t> la, lb;
  if (int32_t rc = lineage_ids(a, &la)) return rc;
  if (int32_t rc = lineage_ids(b, &lb)) return rc;
  int64_t highest = SM_shared_info(h->sm_handle, 8);
  // A negative value is an error code. Otherwise the bitmap gets one bit more than the highest id,
  // so that id has a bit too.
  if (highest < 0) return static_cast<int32_t>(highest);
  MUB_BITMAP* bitmap = MUB_Bitmap_Create(highest + 1, 0);
  if (!bitmap) return QO_OUT_OF_MEMORY;
  ModifiedStates states{h, bitmap, {}};
  int32_t rc = 0;
  bool a_in_b = false, b_in_a = false;
  // Compares both lineages position by position from the root and skips what they share. With
  // 0,3,5 and 0,3,6,8 it skips 0 and 3, then adds 5, 6 and 8.
  for (size_t i = 0; rc == 0 && i < std::max(la.size(), lb.size()); ++i) {
    const bool has_a = i < la.size(), has_b = i < lb.size();
    if (has_a && la[i] == state_b) b_in_a = true;
    if (has_b && lb[i] == state_a) a_in_b = true;
    if (has_a && has_b && la[i] == lb[i]) continue;
    if (has_a) rc = states.add(la[i]);
    if (rc == 0 && has_b) rc = states.add(lb[i]);
  }
  // A state found in the other's lineage is not added separately.
  if (rc == 0 && !a_in_b) rc = states.add(state_a);
  locks.release(0);
  if (rc == 0 && !b_in_a) rc = states.add(state_b);
  locks.release(1);
  // Asks for the last, partly filled batch; without it those states would be missing from the
  // bitmap.
  if (rc == 0) rc = states.flush();
  // The bitmap now serves as a set of registration ids, and the filtered list call drops those the
  // user has no rights on.
  if (rc == 0) rc = registration_get_list_by_ids(cache, bitmap, true, out, count);
  MUB_Bitmap_Destroy(bitmap);
  return rc;
}

// ---- dependent tables ----

void name_list_free(VYRWCHAR** names, int32_t count) {
  // Frees the names and the array, all from malloc; it is also the way to release the list of
  // dependent tables.
  if (!names) return;
  for (int32_t i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

int32_t svr_registration_get_dependent_tables(REG_CACHE* cache, const VYRWCHAR* table, VYRWCHAR*** out,
                                          int32_t* count) {
  SVR_HANDLE* h = cache->server;
  *out = nullptr;
  *count = 0;
  // The lookup answers -25 to a user without any right on the table.
  DB_REGINFO r;
  int32_t rc = registration_get_by_name(cache, table, &r);
  if (rc != 0) return rc;
  VYRWCHAR** names = nullptr;
  int32_t n = 0;
  rc = DB_registration_get_dependent_tables(h->instance, &r, r.table_name, &names, &n);
  if (rc != 0) {
    last_xerr_from_instance(h);
    name_list_free(names, n);
    return rc;
  }
  // An archived table and its history table depend on each other, so the partner's name is added
  // to the list.
  if (r.object_flags & (DB_REG_ARCHIVING | DB_REG_HISTORY)) {
    VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
    DB_table_make_name(r.database_name, r.owner, r.table_name, full);
    DB_ARCHIVE_INFO info;
    const bool business = r.object_flags & DB_REG_ARCHIVING;
    // The search runs by business name or by history name, with null for the other; a table with
    // both flags is treated as the business table.
    rc = SM_archive_find(h->sm_handle, business ? full : nullptr, business ? nullptr : full, &info);
    VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
    if (rc == 0)
      rc = DB_table_parse_name(h->instance, business ? info.history_table_name : info.table_name, database, owner,
                               name);
    if (rc != 0) {
      last_xerr_from_instance(h);
      name_list_free(names, n);
      return rc;
    }
    // realloc also takes a null array, as when there were no dependent tables.
    auto** grown = static_cast<VYRWCHAR**>(std::realloc(names, sizeof(VYRWCHAR*) * static_cast<size_t>(n + 1)));
    VYRWCHAR* copy = grown ? MUB_wstrdup(name) : nullptr;
    if (!copy) {
      // If realloc failed, the old array is still allocated; if only the copy failed, the grown
      // one has replaced it. Either way n names are freed, as the new slot is not filled.
      name_list_free(grown ? grown : names, n);
      return QO_OUT_OF_MEMORY;
    }
    names = grown;
    names[n++] = copy;
  }
  *out = names;
  *count = n;
  return 0;
}

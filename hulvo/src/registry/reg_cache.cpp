// The connection's registration cache: per registration the user's permission word and
// the registered column list, both revalidated by the registration's change stamp, and
// the row-id ranges the connection reserved and has not used.
#include <cstdlib>
#include <cstring>
#include <new>

#include <vyr/archive_record.h>
#include <vyr/errors.h>
#include <vyr/sm_registration.h>

#include "registry/svr_registry.h"

// Keeps one entry per registration and connection id on a linked list, and every lookup passes
// through it. A lookup takes the record from the shared state, finds or makes the entry, and lets
// the permission step compare stamps, refill the permission word and drop outdated columns. The
// column calls start with a lookup by name, so columns still marked valid afterwards match the
// stamp just seen. Reserved row-id ranges hang on the same entry, recorded after the shared state
// grants them and taken off before they go back. Forgetting columns frees the list and clears its
// valid bit together, so repeating it is harmless.
void registration_columns_forget(REG_CACHE_ENTRY* e) {
  std::free(e->columns);
  e->columns = nullptr;
  e->column_count = 0;
  e->valid &= ~REG_VALID_COLUMNS;
}

namespace {

void columns_forget(REG_CACHE_ENTRY* e) { registration_columns_forget(e); }

// The connection id is half of an entry's key, so an entry made under another id is not found
// again. Without a shared-state handle the id is 0.
int32_t current_connection(REG_CACHE* cache) {
  SVR_HANDLE* h = cache->server;
  return h->sm_handle ? static_cast<int32_t>(SM_shared_info(h->sm_handle, SM_INFO_CONNECTION_ID)) : 0;
}

// The caller unlinks the entry first. The two lists are released differently: the columns are one
// malloc block, the ranges are nodes made with new.
void entry_free(REG_CACHE_ENTRY* e) {
  columns_forget(e);
  rowid_ranges_free(&e->ranges);
  delete e;
}

// Steps 5-7 of both lookups.
int32_t lookup_finish(REG_CACHE* cache, int32_t rc, const DB_REGINFO* out) {
  SVR_HANDLE* h = cache->server;
  // Tested before rc, so a client below that release gets QO_TABLE_NOEXIST even where the
  // permission step failed.
  if ((out->object_flags & 0x4000) && h->client_release < REG_RELEASE_64BIT_REGISTRATIONS)
    return QO_TABLE_NOEXIST;
  // The record stays filled in when this refuses, so a caller can still read the registration id
  // beside the error. An administrator passes with an empty permission word.
  if (rc == 0 && out->permissions == 0 && !current_user_is_admin(h)) return QO_NO_PERMISSIONS;
  return rc;
}

}  // namespace

// ---- range lists ----

int32_t rowid_range_add(ROWID_RANGE** head, int64_t start, int64_t count) {
  // The walk stops at the first range that does not start above the new one; `before` is then the
  // range passed last, and these two are the candidates for joining.
  ROWID_RANGE* before = nullptr;
  ROWID_RANGE* r = *head;
  while (r && r->start > start) before = r, r = r->next;
  // Joins at the upper end: with 100..109 held, adding start 110 and count 5 finds 100 + 10 == 110
  // and the range becomes 100..114.
  if (r && r->start + r->count == start) {
    r->count += count;
    return 0;
  }
  // Joins at the lower end: with 100..109 held, adding start 90 and count 10 finds 90 + 10 == 100,
  // so the range now starts at 90 and counts 20.
  if (before && start + count == before->start) {
    before->start = start;
    before->count += count;
    return 0;
  }
  ROWID_RANGE* n = new (std::nothrow) ROWID_RANGE{start, count, r};
  if (!n) return QO_OUT_OF_MEMORY;
  (before ? before->next : *head) = n;
  return 0;
}

int32_t rowid_range_remove(ROWID_RANGE** head, int64_t start, int64_t count) {
  ROWID_RANGE* before = nullptr;
  ROWID_RANGE* r = *head;
  // The span must lie inside a single held range; one that reaches past its end is answered as not
  // held, and nothing changes.
  for (; r; before = r, r = r->next)
    if (start >= r->start && start + count <= r->start + r->count) break;
  if (!r) return QO_ROWID_RANGE_NOT_HELD;
  if (r->start == start && r->count == count) {
    (before ? before->next : *head) = r->next;
    delete r;
    return 0;
  }
  if (r->start == start) {
    r->start += count;
    r->count -= count;
    return 0;
  }
  // A cut from the middle or the end. Taking 120..129 out of 100..149 gives tail_start 130 and
  // tail_count 20, and the front keeps 120 - 100 = 20 ids. A cut that reaches the end has a tail
  // of 0 and needs no new node.
  int64_t tail_start = start + count, tail_count = r->start + r->count - tail_start;
  if (tail_count > 0) {
    ROWID_RANGE* t = new (std::nothrow) ROWID_RANGE{tail_start, tail_count, r->next};
    // The front has not been shortened yet, so running out of memory leaves the held range whole.
    if (!t) return QO_OUT_OF_MEMORY;
    r->next = t;
  }
  r->count = start - r->start;
  return 0;
}

// Leaves the head null, so the entry can go on collecting ranges afterwards.
void rowid_ranges_free(ROWID_RANGE** head) {
  while (ROWID_RANGE* r = *head) {
    *head = r->next;
    delete r;
  }
}

// ---- entries ----

REG_CACHE_ENTRY* registration_cache_find(REG_CACHE* cache, int32_t id) {
  int32_t conn = current_connection(cache);
  for (REG_CACHE_ENTRY* e = cache->entries; e; e = e->next)
    if (e->registration_id == id && e->connection_id == conn) return e;
  return nullptr;
}

// Does not look for an existing entry; callers search first. The new entry is zeroed, and its
// stamp of 0 means nothing has been read yet. On failure *out is null.
int32_t registration_cache_add(REG_CACHE* cache, int32_t id, REG_CACHE_ENTRY** out) {
  REG_CACHE_ENTRY* e = new (std::nothrow) REG_CACHE_ENTRY{};
  if (out) *out = e;
  if (!e) return QO_OUT_OF_MEMORY;
  e->registration_id = id;
  e->connection_id = current_connection(cache);
  e->next = cache->entries;
  cache->entries = e;
  return 0;
}

void registration_cache_drop(REG_CACHE* cache, int32_t id) {
  int32_t conn = current_connection(cache);
  // p points at the link that leads to the entry, so the head and a later entry are unlinked the
  // same way.
  for (REG_CACHE_ENTRY** p = &cache->entries; *p; p = &(*p)->next) {
    REG_CACHE_ENTRY* e = *p;
    if (e->registration_id == id && e->connection_id == conn) {
      *p = e->next;
      entry_free(e);
      return;
    }
  }
}

int32_t registration_cache_init(SVR_HANDLE* h, REG_CACHE** out) {
  *out = nullptr;
  REG_CACHE* c = new (std::nothrow) REG_CACHE{};
  if (!c) return QO_OUT_OF_MEMORY;
  // The cache borrows the server handle and reads it on each lookup, so the handle must outlive
  // the calls made with the cache.
  c->server = h;
  *out = c;
  return 0;
}

void registration_cache_free(REG_CACHE* cache) {
  if (!cache) return;
  while (REG_CACHE_ENTRY* e = cache->entries) {
    cache->entries = e->next;
    entry_free(e);
  }
  delete cache;
}

// Returns null only together with a non-zero *rc, so callers test the pointer and pass rc on.
static REG_CACHE_ENTRY* entry_for(REG_CACHE* cache, int32_t id, int32_t* rc) {
  REG_CACHE_ENTRY* e = registration_cache_find(cache, id);
  *rc = 0;
  if (!e) *rc = registration_cache_add(cache, id, &e);
  return e;
}

int32_t registration_permission_step(REG_CACHE* cache, REG_CACHE_ENTRY* e, int64_t stamp,
                                     const VYRWCHAR* table, DB_REGINFO* record) {
  SVR_HANDLE* h = cache->server;
  // Kept because a successful read overwrites e->stamp below; the column test at the end would
  // otherwise compare the new stamp with itself and keep an outdated list.
  int64_t previous = e->stamp;
  int32_t rc = 0;
  // A stamp of 0 never counts as a match, even against 0, so a fresh entry always asks the
  // database.
  if (e->stamp != 0 && e->stamp == stamp && (e->valid & REG_VALID_PERMISSIONS)) {
    record->permissions = e->permissions;
  } else {
    VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
    DB_instance_get_current_user(h->instance, user);
    int32_t mask = 0;
    rc = DB_table_get_permissions(h->instance, user, table, &mask);
    if (rc == 0) {
      record->permissions = mask;
      e->stamp = stamp;
      e->permissions = mask;
      e->valid |= REG_VALID_PERMISSIONS;
    } else {
      // The entry keeps its old stamp and word here, so the next lookup under the newer stamp asks
      // again.
      last_xerr_from_instance(h);
    }
  }
  // With 7 cached and 9 passed in, the columns go even if the permission read failed.
  if (previous == 0 || previous != stamp || !(e->valid & REG_VALID_COLUMNS)) columns_forget(e);
  return rc;
}

int32_t registration_permissions(SVR_HANDLE* h, const DB_REGINFO& reg, int32_t* bits) {
  *bits = 0;
  int32_t rc = DB_registration_get_permissions(h->instance, &reg, bits);
  // Only this code leads to the cached word; any other result of the direct question, success
  // included, is final.
  if (rc != QO_OPERATION_NOT_AVAILABLE) {
    if (rc != 0) last_xerr_from_instance(h);
    return rc;
  }
  DB_REGINFO cached{};
  if ((rc = registration_get_by_id(h->reg_cache, reg.registration_id, &cached)) != 0) return rc;
  *bits = cached.permissions;
  return 0;
}

// ---- lookups ----

int32_t registration_get_by_id(REG_CACHE* cache, int32_t id, DB_REGINFO* out) {
  SVR_HANDLE* h = cache->server;
  std::memset(out, 0, sizeof *out);
  if (id < 1) return QO_INVALID_REGISTRATION_ID;
  if (!h->registry_present) return QO_TABLE_NOREGISTERED;
  int32_t rc = SM_shared_registration_get(h->sm_handle, id, out);
  if (rc != 0) return rc;
  // This lookup asks for the stamp separately, while the lookup by name uses the one in the record
  // it found.
  int64_t stamp = SM_registration_time_last_modified(h->sm_handle, id);
  REG_CACHE_ENTRY* e = entry_for(cache, id, &rc);
  if (!e) return rc;
  VYRWCHAR full[DB_REGINFO_TABLE_LEN * 2 + 2 * DB_REGINFO_NAME_LEN] = {};
  rc = DB_table_make_name(out->database_name, out->owner, out->table_name, full);
  if (rc == 0) rc = registration_permission_step(cache, e, stamp, full, out);
  return lookup_finish(cache, rc, out);
}

int32_t registration_get_by_name(REG_CACHE* cache, const VYRWCHAR* table, DB_REGINFO* out) {
  SVR_HANDLE* h = cache->server;
  std::memset(out, 0, sizeof *out);
  if (!h->registry_present) return QO_TABLE_NOREGISTERED;
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {},
           name[DB_REGINFO_TABLE_LEN] = {};
  int32_t rc = DB_table_parse_name(h->instance, table, database, owner, name);
  if (rc == 0) rc = SM_registration_find(h->sm_handle, database, owner, name, out);
  if (rc != 0) return rc;
  REG_CACHE_ENTRY* e = entry_for(cache, out->registration_id, &rc);
  if (!e) return rc;
  rc = registration_permission_step(cache, e, out->stamp, table, out);
  return lookup_finish(cache, rc, out);
}

// Moving the stamp makes entries that hold the older one read their permissions and columns again
// at their next lookup.
int32_t registration_touch(REG_CACHE* cache, int32_t id) {
  if (id < 1) return QO_INVALID_REGISTRATION_ID;
  return SM_shared_registration_touch(cache->server->sm_handle, id);
}

// ---- row-id ranges ----

int32_t svr_registration_get_rowid_range(REG_CACHE* cache, int32_t id, int64_t wanted, int64_t* start,
                                     int64_t* count) {
  SVR_HANDLE* h = cache->server;
  *start = 0;
  *count = 0;
  if (id <= 0) return QO_INVALID_REGISTRATION_ID;
  // The shared state restarts an exhausted generator itself from the table's largest id.
  int32_t rc = SM_registration_get_rowid_range(h->sm_handle, id, wanted, 0, 0, start, count);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  REG_CACHE_ENTRY* e = entry_for(cache, id, &rc);
  if (!e) return rc;
  // Set even when the grant is empty; a range is recorded only for a positive count.
  e->rowids_allocated = 1;
  return *count > 0 ? rowid_range_add(&e->ranges, *start, *count) : 0;
}

int32_t svr_registration_return_rowid_range(REG_CACHE* cache, int32_t id, int64_t count, int64_t start) {
  SVR_HANDLE* h = cache->server;
  if (id <= 0) return QO_INVALID_REGISTRATION_ID;
  REG_CACHE_ENTRY* e = nullptr;
  // A count of 0 skips the check against the held ranges and goes straight to the shared state.
  if (count != 0) {
    e = registration_cache_find(cache, id);
    if (!e) return QO_ROWID_RANGE_NOT_HELD;
    // Taken off the entry before the shared state is asked, so a range this connection does not
    // hold is refused here.
    int32_t rc = rowid_range_remove(&e->ranges, start, count);
    if (rc != 0) return rc;
  }
  int32_t rc = SM_registration_return_rowid_range(h->sm_handle, id, start, count);
  // The shared state did not take the range back, so it is recorded as held again.
  if (rc != 0 && e) rowid_range_add(&e->ranges, start, count);
  return rc;
}

int32_t registration_reset_ids(REG_CACHE* cache, const VYRWCHAR* table) {
  SVR_HANDLE* h = cache->server;
  if (!h->registry_present) return 0;
  DB_REGINFO r;
  int32_t rc = registration_get_by_name(cache, table, &r);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0 && r.registration_id <= 0) return rc;
  rc = SM_reset_ids(h->sm_handle, table, &r);
  // After a reset the ranges held from before are forgotten, and returning one later gives
  // QO_ROWID_RANGE_NOT_HELD. The entry itself stays with its permissions and columns.
  if (rc == 0 && (r.object_flags & DB_REG_ROWID_MANAGED))
    if (REG_CACHE_ENTRY* e = registration_cache_find(cache, r.registration_id)) rowid_ranges_free(&e->ranges);
  return rc;
}

// ---- column lists ----

int32_t svr_registered_columns_get_list(REG_CACHE* cache, const VYRWCHAR* table, DB_COLUMN_REGINFO** out,
                                    int16_t* count) {
  SVR_HANDLE* h = cache->server;
  *out = nullptr;
  *count = 0;
  DB_REGINFO r;
  int32_t rc = registration_get_by_name(cache, table, &r);
  if (rc != 0) return rc;
  REG_CACHE_ENTRY* e = entry_for(cache, r.registration_id, &rc);
  if (!e) return rc;
  // The list handed out belongs to the entry: the caller must not free it, and it lasts until the
  // entry forgets its columns.
  if (e->valid & REG_VALID_COLUMNS) {
    *out = e->columns;
    *count = e->column_count;
    return 0;
  }
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t n = 0;
  rc = DB_registered_columns_get_list(h->instance, table, &list, &n);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  // An empty answer is not cached, so the next call asks the database again.
  if (n <= 0) {
    std::free(list);
    return 0;
  }
  // Must come before the assignment, which would otherwise lose the pointer to a list still held.
  columns_forget(e);
  e->columns = list;
  e->column_count = n;
  e->stamp = SM_registration_time_last_modified(h->sm_handle, r.registration_id);
  e->valid |= REG_VALID_COLUMNS;
  *out = list;
  *count = n;
  return 0;
}

int32_t registered_column_metadata_update(REG_CACHE* cache, const VYRWCHAR* table,
                                          const DB_COLUMN_REGINFO* column) {
  SVR_HANDLE* h = cache->server;
  DB_REGINFO r;
  int32_t rc = registration_get_by_name(cache, table, &r);
  if (rc != 0) return rc;
  rc = DB_registered_column_metadata_update(h->instance, &r, column);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  // The next request for the list then reads the changed row instead of the cached copy.
  if (REG_CACHE_ENTRY* e = registration_cache_find(cache, r.registration_id)) columns_forget(e);
  return 0;
}

int32_t describe_column_sizes_resolve(REG_CACHE* cache, const VYRWCHAR* table, int32_t count,
                                      DB_COLUMN_DEF* columns) {
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t n = 0;
  int32_t rc = svr_registered_columns_get_list(cache, table, &list, &n);
  // An unregistered table is no error: the columns keep the types and sizes the caller passed in.
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) return rc;
  // The first registered column of the same name supplies type and size; a column without a match
  // is left alone. The list is the cache's, so it is not freed here.
  for (int32_t i = 0; i < count; ++i)
    for (int16_t k = 0; k < n; ++k)
      if (registration_names_equal(cache->server, columns[i].name, list[k].column_name)) {
        columns[i].type = list[k].vyr_type;
        columns[i].size = list[k].column_size;
        break;
      }
  return 0;
}

int32_t archive_history_registration_get(SVR_HANDLE* h, const DB_REGINFO* business, DB_REGINFO* out) {
  // Cleared first, so a failure before the final lookup leaves an empty record.
  std::memset(out, 0, sizeof *out);
  VYRWCHAR full[DB_ARCHIVE_TABLE_LEN] = {};
  int32_t rc = DB_table_make_name(business->database_name, business->owner, business->table_name, full);
  if (rc != 0) return rc;
  DB_ARCHIVE_INFO archive{};
  if ((rc = SM_archive_find(h->sm_handle, full, nullptr, &archive)) != 0) return rc;
  // Goes through the cache, so the user's rights on the history table are checked too, not those
  // on the business table.
  return registration_get_by_name(h->reg_cache, archive.history_table_name, out);
}

// The connection's registration cache and the id ranges it holds: registration records
// by name and by id, row ids taken from a registration's generator in blocks with the
// surplus kept per registration, and XML document ids in blocks of 400 per column.
// Every unused id goes back to its generator when the cache is emptied.
#include <cstring>
#include <new>
#include <utility>

#include "sm_handle.h"
#include "sm_internal.h"
#include "vyr/common/id_generators.h"
#include "vyr/core/memory.h"
#include "vyr/core/wstring.h"
#include "vyr/sm_registration.h"
#include "vyr/errors.h"

// Answers lookups of registrations and archive records from linked lists on the handle, and deals
// out row ids and XML document ids from blocks drawn from the back-end's generators. A lookup
// reads the matching stamp first, which may empty a list, then searches the list, then asks the
// store and caches the answer at the head. A preloaded registry skips the registry stamp read.
// Surplus row ids live on the registration's own entry, so emptying that list also has to hand
// them back; XML ids have a separate list of blocks.
struct SmRegistrationEntry {
  DB_REGINFO reg;
  int32_t held;    // the entry holds unused row ids
  int64_t start;   // first unused row id
  int64_t count;   // how many
  SmRegistrationEntry* next;
};

// Unused document ids of one column, from next_id to next_id + remaining - 1. Database and owner
// are copied in so that the ids can be returned after the registration's cache entry has gone.
struct SmXmlIdBlock {
  int32_t registration_id;
  int32_t column_id;
  VYRWCHAR column[DB_REGINFO_NAME_LEN];
  VYRWCHAR database[DB_REGINFO_NAME_LEN];
  VYRWCHAR owner[DB_REGINFO_NAME_LEN];
  int64_t next_id;
  int64_t remaining;
  SmXmlIdBlock* next;
};

struct SmArchiveEntry {
  DB_ARCHIVE_INFO info;
  SmArchiveEntry* next;
};

using namespace vyr::sm;

namespace {

using vyr::common::kRowIdBlock;
using vyr::common::kXmlIdBlock;
constexpr int32_t kRowIds = vyr::common::kIdRows;
constexpr int32_t kXmlIdBase = vyr::common::kIdXmlBase;

bool same_nocase(const VYRWCHAR* a, const VYRWCHAR* b) { return vyr::core::wcasecmp(a, b) == 0; }
using vyr::core::wcopy_fit;

SmRegistrationEntry* by_id(SM_HANDLE* sm, int32_t id) {
  for (SmRegistrationEntry* e = sm->registrations; e; e = e->next)
    if (e->reg.registration_id == id) return e;
  return nullptr;
}

// A copy of the record at the head of the cache; null (nothing cached) without memory.
SmRegistrationEntry* add(SM_HANDLE* sm, const DB_REGINFO& reg) {
  auto* e = new (std::nothrow) SmRegistrationEntry{};
  if (!e) return nullptr;
  e->reg = reg;
  e->next = sm->registrations;
  sm->registrations = e;
  return e;
}

// Needs the names in e->reg, so it has to run before the entry is deleted. The back-end's result
// is not looked at; clearing held and count keeps the same range from being returned twice.
void give_back(SM_HANDLE* sm, SmRegistrationEntry* e) {
  if (e->held && e->count > 0 && sm->instance)
    store().registration_ids_return(sm->instance, e->reg.database_name, e->reg.owner, e->reg.registration_id, kRowIds,
                                    e->start, e->count);
  e->held = 0;
  e->count = 0;
}

void stamp(SM_HANDLE* sm, DB_REGINFO* out) { out->stamp = sm->stamps[SM_STAMP_REGISTRY]; }

// The cached record of an id; after a stamp read (which may empty the cache), read and
// cached on a miss.
int entry_for(SM_HANDLE* sm, int32_t id, SmRegistrationEntry** out, DB_REGINFO* copy) {
  *out = nullptr;
  // Has to come before by_id: it may empty the cache, and an entry found earlier would then point
  // at freed memory.
  if (!sm->preloaded) SM_registration_time_last_modified(sm, id);
  if (SmRegistrationEntry* e = by_id(sm, id)) {
    *out = e;
    *copy = e->reg;
    return 0;
  }
  int rc = store().registration_get_by_id(sm->instance, id, copy);
  if (rc != 0) return rc;
  *out = add(sm, *copy);
  // Success with a null *out is possible: add had no memory, but copy is filled. Callers must test
  // the entry before using it.
  return 0;
}

SmXmlIdBlock* xml_block(SM_HANDLE* sm, int32_t registration_id, const VYRWCHAR* column) {
  for (SmXmlIdBlock* b = sm->xml_blocks; b; b = b->next)
    if (b->registration_id == registration_id && same_nocase(b->column, column)) return b;
  return nullptr;
}

// The range starts at next_id because lower ids are already handed out. Of 400 ids from 1 with
// three used, 397 go back, starting at 4.
void xml_give_back(SM_HANDLE* sm, SmXmlIdBlock* b) {
  if (b->remaining > 0 && sm->instance)
    store().registration_ids_return(sm->instance, b->database, b->owner, b->registration_id, kXmlIdBase + b->column_id,
                                    b->next_id, b->remaining);
  b->remaining = 0;
}

}  // namespace

// Unlinks each entry before its ids go back and it is deleted, so the list head never points at
// freed memory. Entry pointers obtained earlier are invalid afterwards.
void sm_registration_cache_empty(SM_HANDLE* sm) {
  if (!sm) return;
  while (SmRegistrationEntry* e = sm->registrations) {
    sm->registrations = e->next;
    give_back(sm, e);
    delete e;
  }
}

void sm_xml_blocks_empty(SM_HANDLE* sm) {
  if (!sm) return;
  while (SmXmlIdBlock* b = sm->xml_blocks) {
    sm->xml_blocks = b->next;
    xml_give_back(sm, b);
    delete b;
  }
}

void sm_archive_cache_empty(SM_HANDLE* sm) {
  if (!sm) return;
  while (SmArchiveEntry* e = sm->archives) {
    sm->archives = e->next;
    delete e;
  }
}

void sm_registrations_release(SM_HANDLE* sm) {
  if (!sm) return;
  sm_registration_cache_empty(sm);
  sm_xml_blocks_empty(sm);
  sm_archive_cache_empty(sm);
  sm->preloaded = 0;
}

extern "C" {

// Matches the three parts by the back-end's own name comparison, in the cache and then through the
// store. A record that can't be cached for lack of memory is still returned with 0.
int SM_registration_find(SM_HANDLE* sm, const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                         DB_REGINFO* out) {
  if (!sm || !database || !owner || !table || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  try {
    if (!system_tables(sm)) return QO_TABLE_NOREGISTERED;
    if (!sm->preloaded) SM_registration_time_last_modified(sm, 0);
    for (SmRegistrationEntry* e = sm->registrations; e; e = e->next)
      if (store().names_equal(sm->instance, e->reg.table_name, table) &&
          store().names_equal(sm->instance, e->reg.owner, owner) &&
          store().names_equal(sm->instance, e->reg.database_name, database)) {
        *out = e->reg;
        stamp(sm, out);
        return 0;
      }
    int rc = store().registration_get_by_parts(sm->instance, database, owner, table, out);
    stamp(sm, out);
    if (rc != 0) return rc;
    add(sm, *out);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Looks up by the business table's name or, when table is null, by the history table's name; with
// both given, history is ignored. A QO_NOT_ARCHIVED answer is not cached, so asking again repeats
// the registration lookup.
int SM_archive_find(SM_HANDLE* sm, const VYRWCHAR* table, const VYRWCHAR* history, DB_ARCHIVE_INFO* out) {
  if (!sm || !out || (!table && !history)) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  try {
    sm_archive_time_last_modified(sm);  // may empty the cache
    const bool business = table != nullptr;
    VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
    VYRWCHAR full[DB_ARCHIVE_TABLE_LEN] = {};
    int rc = store().table_parse_name(sm->instance, business ? table : history, database, owner, name);
    if (rc == 0) rc = store().table_make_name(database, owner, name, full);
    if (rc != 0) return rc;
    // The registry's name rule, as for registrations: its parts compared under one case
    // rule make the whole names compare the same way.
    for (SmArchiveEntry* e = sm->archives; e; e = e->next)
      if (store().names_equal(sm->instance, business ? e->info.table_name : e->info.history_table_name, full)) {
        *out = e->info;
        return 0;
      }
    DB_REGINFO reg;
    if ((rc = SM_registration_find(sm, database, owner, name, &reg)) != 0) return rc;
    // A table archived in place is its own history table.
    const bool in_place = (reg.object_flags & DB_REG_ARCHIVING) && !(reg.object_flags & DB_REG_MULTIVERSION);
    // A lookup by history name needs DB_REG_HISTORY, except that a registration with
    // DB_REG_ARCHIVING and without DB_REG_MULTIVERSION passes too.
    if (!(reg.object_flags & (business ? DB_REG_ARCHIVING : DB_REG_HISTORY)) && !in_place) return QO_NOT_ARCHIVED;
    rc = business ? store().archive_get_info(sm->instance, reg.registration_id, -1, out)
                  : store().archive_get_info(sm->instance, -1, reg.registration_id, out);
    if (rc != 0) return rc;
    if (auto* e = new (std::nothrow) SmArchiveEntry{*out, sm->archives}) sm->archives = e;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_shared_registration_get(SM_HANDLE* sm, int32_t registration_id, DB_REGINFO* out) {
  if (!sm || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  try {
    SmRegistrationEntry* e = nullptr;
    return entry_for(sm, registration_id, &e, out);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Replaces the cache, returning row ids the old entries held. preloaded is set only after all
// records are in, so when memory runs out later lookups still read the stamp.
int SM_shared_registration_cache_table_registry(SM_HANDLE* sm, int32_t count, const DB_REGINFO* records) {
  if (!sm || count < 0 || (count > 0 && !records)) return QO_INVALID_POINTER;
  SM_shared_registration_free_table_registry(sm);
  for (int32_t i = 0; i < count; ++i)
    if (!add(sm, records[i])) return QO_OUT_OF_MEMORY;
  sm->preloaded = 1;
  return 0;
}

int SM_shared_registration_free_table_registry(SM_HANDLE* sm) {
  if (!sm) return 0;
  sm_registration_cache_empty(sm);
  sm->preloaded = 0;
  return 0;
}

// May give fewer ids than asked, so the caller must check obtained and call again for the rest. A
// count of 0 uses up nothing and reports where the next range starts.
int SM_registration_get_rowid_range(SM_HANDLE* sm, int32_t registration_id, int64_t count, int32_t, int32_t,
                                    int64_t* first, int64_t* obtained) {
  if (!sm || !first || !obtained) return QO_INVALID_POINTER;
  *first = 0;
  *obtained = 0;
  if (count < 0) return QO_INVALID_PARAM_VALUE;
  try {
    // Held ids go out before the generator is asked. With start 101 and count 399, a request for
    // 10 gives 101 to 110 and leaves start 111 and count 389; a request for 500 gets just the 399
    // and ends the held range.
    if (SmRegistrationEntry* e = by_id(sm, registration_id); e && e->held && e->count > 0) {
      *first = e->start;
      if (count < e->count) {
        *obtained = count;
        e->start += count;
        e->count -= count;
      } else {
        *obtained = e->count;
        e->held = 0;
        e->count = 0;
      }
      return 0;
    }
    SmRegistrationEntry* e = nullptr;
    DB_REGINFO reg;
    int rc = entry_for(sm, registration_id, &e, &reg);
    if (rc != 0) return rc;
    int64_t base = 0, got = 0;
    const int64_t want = count > kRowIdBlock ? count : kRowIdBlock;
    rc = store().registration_ids_get(sm->instance, reg.database_name, reg.owner, registration_id, kRowIds, want, &base,
                                      &got);
    // A missing generator is made by the table's owner, then asked again; for others
    // the missing generator stands.
    if (rc == QO_TABLE_NOEXIST) {
      // A result of 0 leads to a second draw. QO_NOT_OWNER and QO_FUNCTION_NOT_SUPPORTED leave rc
      // at QO_TABLE_NOEXIST, and other failures replace it.
      const int made = store().registration_ids_init(sm->instance, &reg);
      if (made == 0)
        rc = store().registration_ids_get(sm->instance, reg.database_name, reg.owner, registration_id, kRowIds, want,
                                          &base, &got);
      else if (made != QO_NOT_OWNER && made != QO_FUNCTION_NOT_SUPPORTED)
        rc = made;
    }
    *first = base;
    if (rc != 0 || count >= got) {
      *obtained = got;
      return rc;
    }
    if (!e) {  // nowhere to keep the surplus: the caller has it all
      *obtained = got;
      return 0;
    }
    // With base 1000, got 100 and count 10, the caller receives 1000 to 1009 and the entry keeps
    // 90 ids from 1010.
    e->held = 1;
    e->start = base + count;
    e->count = got - count;
    *obtained = count;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// An entry has room for one range. If it holds none, the returned ids are kept there for the next
// request; if it holds one, the two are merged or the lower goes back to the generator. Without a
// cached entry the whole range goes back.
int SM_registration_return_rowid_range(SM_HANDLE* sm, int32_t registration_id, int64_t first, int64_t count) {
  if (!sm) return QO_INVALID_POINTER;
  if (count == 0) return 0;
  if (count < 0) return QO_INVALID_PARAM_VALUE;
  try {
    DB_REGINFO reg;
    if (SmRegistrationEntry* e = by_id(sm, registration_id)) {
      if (!e->held || e->count <= 0) {
        e->held = 1;
        e->start = first;
        e->count = count;
        return 0;
      }
      // Orders the two ranges so that lo is the lower. Held 110 to 119 and returned 100 to 109
      // touch, since 100 + 10 == 110, and become start 100 with count 20. If 100 to 104 came back
      // instead, the entry would keep 110 and those five would go to the generator.
      int64_t lo = first, lo_n = count, hi = e->start, hi_n = e->count;
      if (hi < lo) std::swap(lo, hi), std::swap(lo_n, hi_n);
      if (lo + lo_n == hi) {  // adjacent: one range
        e->start = lo;
        e->count = lo_n + hi_n;
        return 0;
      }
      e->start = hi;
      e->count = hi_n;
      return store().registration_ids_return(sm->instance, e->reg.database_name, e->reg.owner, registration_id, kRowIds,
                                             lo, lo_n);
    }
    int rc = SM_shared_registration_get(sm, registration_id, &reg);
    if (rc != 0) return rc;
    return store().registration_ids_return(sm->instance, reg.database_name, reg.owner, registration_id, kRowIds, first,
                                           count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_xml_set_id_start(SM_HANDLE* sm, const DB_REGINFO* registration, const VYRWCHAR* column, int32_t column_id,
                        int64_t minimum) {
  if (!sm || !registration || !column) return QO_INVALID_POINTER;
  try {
    // Ids drawn before the restart are not handed out any more, nor given back.
    for (SmXmlIdBlock* b = sm->xml_blocks; b; b = b->next)
      if (b->registration_id == registration->registration_id && same_nocase(b->column, column)) b->remaining = 0;
    int64_t largest = 0;
    int rc = store().xml_largest_doc_id(sm->instance, registration, column_id, &largest);
    if (rc != 0) return rc;
    // Restarts above the ids already stored: with minimum 1, a largest id of 250 gives 251, and a
    // largest of 0 gives 1.
    return store().registration_ids_reset(sm->instance, registration->database_name, registration->owner,
                                          registration->registration_id, kXmlIdBase + column_id,
                                          largest < minimum ? minimum : largest + 1);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Only the sign of count matters: 0 or above gives one document id per call, below 0 sets the
// generator back. The result is the id or a negative error code; a successful reset gives 0.
int64_t SM_xml_get_id_range(SM_HANDLE* sm, int32_t registration_id, const VYRWCHAR* column, int64_t count) {
  if (!sm || !column) return QO_INVALID_POINTER;
  try {
    SmXmlIdBlock* block = xml_block(sm, registration_id, column);
    if (block && count >= 0 && block->remaining > 0) {
      --block->remaining;
      return block->next_id++;
    }
    // Also sets remaining to 0; otherwise later calls would go on handing out this block's ids
    // after the reset.
    if (block && count < 0) xml_give_back(sm, block);
    SmRegistrationEntry* e = nullptr;
    DB_REGINFO reg;
    int rc = entry_for(sm, registration_id, &e, &reg);
    if (rc != 0) return rc;
    int32_t column_id = 0;
    if ((rc = store().xml_column_id(sm->instance, registration_id, column, &column_id)) != 0) return rc;
    const int32_t type = kXmlIdBase + column_id;
    int64_t base = 0, got = 0;
    if (count < 0) {
      // Back to 1: take whatever lies below it so the next take starts there.
      if ((rc = store().registration_ids_get(sm->instance, reg.database_name, reg.owner, registration_id, type, 0,
                                             &base, &got)) != 0)
        return rc;
      // A base of 401 asks for 1 - 401 = -400 ids, which is how the generator is moved backwards.
      return store().registration_ids_get(sm->instance, reg.database_name, reg.owner, registration_id, type, 1 - base,
                                          &base, &got);
    }
    if ((rc = store().registration_ids_get(sm->instance, reg.database_name, reg.owner, registration_id, type,
                                           kXmlIdBlock, &base, &got)) != 0)
      return rc;
    if (base > 0 && got > 1) {
      if (!block) {
        block = new (std::nothrow) SmXmlIdBlock{};
        // All three names have to be stored, as the block is later found by column and returned
        // under owner and database. If a copy fails or memory is short, the block is dropped and
        // the surplus goes straight back to the generator.
        if (block && wcopy_fit(block->column, DB_REGINFO_NAME_LEN, column) &&
            wcopy_fit(block->owner, DB_REGINFO_NAME_LEN, reg.owner) &&
            wcopy_fit(block->database, DB_REGINFO_NAME_LEN, reg.database_name)) {
          block->registration_id = registration_id;
          block->next = sm->xml_blocks;
          sm->xml_blocks = block;
        } else {
          delete block;
          block = nullptr;
        }
      }
      if (block) {
        // The caller gets base itself, so the kept part starts one higher. A used-up block already
        // in the list is refilled here too.
        block->column_id = column_id;
        block->next_id = base + 1;
        block->remaining = got - 1;
      } else {
        store().registration_ids_return(sm->instance, reg.database_name, reg.owner, registration_id, type, base + 1,
                                        got - 1);
      }
    }
    return base;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

// The registration lists, the feature-id range of a layer, and the registration calls
// that empty every connection's registration cache or renumber a generator.
#include <cstdint>
#include <cstring>

#include "sm_internal.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/errlog.h"
#include "vyr/core/memory.h"
#include "vyr/sm_registration.h"
#include "vyr/errors.h"

using namespace vyr::sm;

namespace {

constexpr int32_t kRowIdType = 2;

int registry_rows(DB_INSTANCE* inst, int64_t* rows) {
  *rows = 0;
  return store().row_count(inst, SM_COUNT_REGISTRATIONS, rows);
}

// Buffers of n + 1 records, as the callers free them.
DB_REGINFO* records(int64_t n) {
  return static_cast<DB_REGINFO*>(MUB_buffer_alloc(size_t(n + 1) * sizeof(DB_REGINFO)));
}

// Copies the first `kept` records into a buffer of kept + 1 and frees the first one;
// none kept gives no list.
int hand_out(DB_REGINFO* buf, int64_t cap, int64_t kept, DB_REGINFO** list, int32_t* count) {
  if (kept == cap) {
    *list = buf;
    *count = int32_t(kept);
    return 0;
  }
  DB_REGINFO* out = nullptr;
  if (kept > 0 && !(out = records(kept))) {
    MUB_buffer_free(buf, size_t(cap + 1) * sizeof(DB_REGINFO));
    return QO_OUT_OF_MEMORY;
  }
  if (kept > 0) std::memcpy(out, buf, size_t(kept) * sizeof(DB_REGINFO));
  MUB_buffer_free(buf, size_t(cap + 1) * sizeof(DB_REGINFO));
  *list = out;
  *count = int32_t(kept);
  return 0;
}

// Fills up to n records from a scan (start, then next), each stamped and kept when
// `keep` says so; the scan is read on to its end.
template <typename Scan, typename Keep>
int collect(SM_HANDLE* sm, int64_t n, Scan scan, Keep keep, DB_REGINFO** list, int32_t* count) {
  // The records are stamped: read the stamp now, or a record read fresh would carry the
  // stamp of an older read and callers would keep what they derived from the old row.
  if (!sm->preloaded) SM_registration_time_last_modified(sm, 0);
  DB_REGINFO* buf = records(n);
  if (!buf) return QO_OUT_OF_MEMORY;
  int64_t kept = 0;
  DB_REGINFO row;
  int rc = scan(1, &row);
  for (; rc == 0; rc = scan(0, &row)) {
    row.stamp = sm->stamps[SM_STAMP_REGISTRY];
    if (kept < n && keep(row)) buf[kept++] = row;
  }
  if (rc != QO_NO_MORE_ROWS) {
    MUB_buffer_free(buf, size_t(n + 1) * sizeof(DB_REGINFO));
    return rc;
  }
  return hand_out(buf, n, kept, list, count);
}

}  // namespace

extern "C" {

int SM_registration_get_list(SM_HANDLE* sm, const MUB_BITMAP* bitmap, DB_REGINFO** list, int32_t* count) {
  if (!sm || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    if (!system_tables(sm)) return 0;
    int64_t n = 0;
    if (bitmap) {
      for (int64_t b = MUB_Bitmap_Scan(bitmap, 0, 1); b >= 0; b = MUB_Bitmap_Scan(bitmap, b + 1, 1)) ++n;
    } else if (int rc = registry_rows(sm->instance, &n); rc != 0) {
      return rc;
    }
    if (n == 0) return 0;
    if (n > INT32_MAX - 1) return QO_OUT_OF_MEMORY;
    DB_INSTANCE* inst = sm->instance;
    return collect(
        sm, n,
        [&](int32_t start, DB_REGINFO* r) { return store().registration_scan_by_bitmap(inst, start, bitmap, r); },
        [](const DB_REGINFO&) { return true; }, list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_registration_get_masked_list(SM_HANDLE* sm, int32_t mask, int32_t all_bits, DB_REGINFO** list,
                                    int32_t* count) {
  if (!sm || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    if (!system_tables(sm)) return 0;
    int64_t n = 0;
    registry_rows(sm->instance, &n);  // a failing count lists nothing
    if (n > INT32_MAX - 1) return QO_OUT_OF_MEMORY;
    DB_INSTANCE* inst = sm->instance;
    return collect(
        sm, n, [&](int32_t start, DB_REGINFO* r) { return store().registration_scan(inst, start, r); },
        [&](const DB_REGINFO& r) {
          return all_bits ? (r.object_flags & mask) == mask : (r.object_flags & mask) == 0;
        },
        list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_registration_get_modified_list(SM_HANDLE* sm, int64_t lineage, int64_t low_state, int64_t high_state,
                                      DB_REGINFO** list, int32_t* count) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  if (!sm || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    if (!system_tables(sm)) return 0;
    int64_t n = 0;
    if (int rc = registry_rows(sm->instance, &n); rc != 0) return rc;
    if (n > INT32_MAX - 1) return QO_OUT_OF_MEMORY;
    DB_INSTANCE* inst = sm->instance;
    return collect(
        sm, n,
        [&](int32_t start, DB_REGINFO* r) {
          return store().registration_scan_modified(inst, start, low_state, high_state, lineage, r);
        },
        [](const DB_REGINFO&) { return true; }, list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int64_t SM_layer_get_fid_range(SM_HANDLE* sm, int32_t layer_id, int64_t count) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  if (!sm || !sm->instance) return QO_INVALID_POINTER;
  if (count > 1) {
    MUB_print_vyrerr(sm->log, 0, "Attempting to obtain %lld ids from layer %u.\n", static_cast<long long>(count),
                     static_cast<unsigned>(layer_id));
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  if (count < 0) return QO_INVALID_PARAM_VALUE;
  try {
    int64_t next = 0;
    if (int rc = store().layer_fid_next(sm->instance, layer_id, count, &next); rc != QO_FUNCTION_NOT_SUPPORTED) {
      if (rc == QO_SEQUENCE_NOEXIST) {
        MUB_print_vyrerr(sm->log, 0, "No sequence exists for layer %u.\n", static_cast<unsigned>(layer_id));
        return QO_DB_IO_ERROR;
      }
      return rc != 0 ? rc : next;
    }
    VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
    int rc = store().layer_table(sm->instance, layer_id, database, owner, table);
    if (rc != 0) return rc;
    DB_REGINFO reg;
    if ((rc = SM_registration_find(sm, database, owner, table, &reg)) != 0) return rc;
    int64_t first = 0, got = 0;
    rc = SM_registration_get_rowid_range(sm, reg.registration_id, count, 0, 0, &first, &got);
    if (rc == QO_FUNCTION_MISSING || rc == QO_TABLE_NOEXIST) {
      MUB_print_vyrerr(sm->log, 0, "No sequence exists for layer %u.\n", static_cast<unsigned>(layer_id));
      return QO_DB_IO_ERROR;
    }
    if (rc != 0) return rc;
    // A count of 0 answers the id the next draw hands out: the range start itself.
    return first;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// A written or cleared registration empties every connection's registration cache
// through the registry stamp; emptying gives each held row-id range back. A written one
// gets the id generators it lacks first.
int SM_shared_registration_set(SM_HANDLE* sm, int32_t registration_id, const DB_REGINFO* registration) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  if (sm && sm->instance && registration)
    if (int rc = store().registration_written(sm->instance, registration)) return rc;
  return SM_shared_registration_touch(sm, registration_id);
}

int SM_shared_registration_clear(SM_HANDLE* sm, int32_t registration_id) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  return SM_shared_registration_touch(sm, registration_id);
}

int SM_shared_registration_operate(SM_HANDLE* sm, int32_t registration_id, SM_REGISTRATION_OPERATE_FN fn,
                                   void* user) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  if (!sm || !fn || !sm->instance) return QO_INVALID_POINTER;
  try {
    DB_REGINFO r{};
    int rc = SM_shared_registration_get(sm, registration_id, &r);
    if (rc != 0) return rc;
    // Held ranges go back first, so the generator's base is the next id it hands out.
    SM_shared_registration_touch(sm, registration_id);
    int64_t base = 0, got = 0;
    rc = store().registration_ids_get(sm->instance, r.database_name, r.owner, registration_id, kRowIdType, 0, &base,
                                      &got);
    if (rc != 0) return rc;
    int64_t next = base;
    rc = fn(user, &r, &next);
    if (rc != 0 || next == base) return rc;
    return store().registration_ids_set_base(sm->instance, r.database_name, r.owner, registration_id, kRowIdType, next);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_reset_ids(SM_HANDLE* sm, const VYRWCHAR*, const DB_REGINFO* r) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  if (!sm || !r || !sm->instance) return QO_INVALID_POINTER;
  if (!(r->object_flags & DB_REG_ROWID_MANAGED)) return 0;
  SM_shared_registration_touch(sm, r->registration_id);
  return store().registration_ids_reset(sm->instance, r->database_name, r->owner, r->registration_id, kRowIdType,
                                        r->minimum_id > 0 ? r->minimum_id : 1);
}

}  // extern "C"

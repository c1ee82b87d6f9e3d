// Closing a connection's shared state, the numbers by code, the lock change and record,
// the object-lock search by example, the fixed answers and the upgrade hand-over.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>

#include "sm_internal.h"
#include "vyr/core/errlog.h"
#include "vyr/sm_locks.h"
#include "vyr/errors.h"

using namespace vyr::sm;

namespace {

// Process rows and locks of this connection may be written.
bool writable(SM_HANDLE* sm) { return system_tables(sm) && store().is_read_only(sm->instance) != 1; }

int64_t count_rows(SM_HANDLE* sm, SmCountedTable table) {
  if (!system_tables(sm)) return 0;
  int64_t n = 0;
  return store().row_count(sm->instance, table, &n) == 0 ? n : 0;
}

int64_t largest_id(SM_HANDLE* sm, SmLargestId which) {
  if (!system_tables(sm)) return 0;
  int64_t n = 0;
  return store().largest_id(sm->instance, which, &n) == 0 ? n : 0;
}

int64_t new_id(SM_HANDLE* sm, int32_t id_type) {
  if (!system_tables(sm)) return -1;
  int64_t id = 0;
  return store().object_id_get(sm->instance, id_type, &id) == 0 ? id : -1;
}

int64_t default_state(SM_HANDLE* sm) {
  take_opening_reads(sm);
  bool no_flagging = std::getenv("VYRNOFLAGGING") != nullptr;
  bool stale = no_flagging;
  int64_t stamp = 0;
  if (!no_flagging) {
    if (!sm->no_shared_state && !sm->stamp_checks_off && !sm->preloaded) {
      // The state tree moved when the stamp of lineage -1 is newer than the one the
      // cached id was read under; a failed read counts as a change.
      int rc = SM_lineage_get_last_modified(sm, -1, &stamp);
      stale = rc != 0 || stamp > sm->default_stamp;
      if (rc != 0) stamp = sm->default_stamp;
    } else {
      stamp = sm->default_stamp;
    }
  }
  if (!stale && sm->default_state != -1) return sm->default_state;
  int64_t state = 0;
  int64_t answer = 0;
  if (system_tables(sm) && store().default_state_get(sm->instance, &state) == 0) {
    sm->default_state = state;
    answer = state;
  }
  sm->default_stamp = stamp;
  return answer;
}

// Object-id types of the new ids SM_shared_info hands out.
constexpr int32_t kIdTypeLayer = 5;
constexpr int32_t kIdTypeRegistration = 6;
constexpr int32_t kIdTypeRasterColumn = 7;
constexpr int32_t kIdTypeState = 8;
constexpr int32_t kIdTypeVersion = 9;
constexpr int32_t kIdTypeMetadata = 10;
constexpr int32_t kIdTypeLocator = 11;

// What SM_shared_info answers for its constant codes.
constexpr int64_t kSharedInfoConstant = 2;

}  // namespace

extern "C" {

int SM_server_close(SM_HANDLE* sm, int32_t free_handle) {
  if (!sm) return 0;
  try {
    close_scans(sm);
    sm_registrations_release(sm);
    free_lineage_stamps(sm);
    free_table_locks(sm);
    free_layer_locks(sm);
    DB_INSTANCE* inst = sm->instance;
    // The rows of this connection go; a failure here leaves them to the purge. An id whose
    // process row another login holds names that login's rows, which stay.
    const bool own_rows = writable(sm) && !sm->foreign_connection_id;
    if (own_rows) {
      store().layer_locks_delete_user(inst, sm->connection_id);
      store().state_locks_delete_user(inst, sm->connection_id);
    }
    free_state_locks(sm);
    if (own_rows) {
      store().table_locks_delete_user(inst, sm->connection_id);
      store().object_locks_delete_user(inst, sm->connection_id);
    }
    if (sm->pinfo_interval != -1) {
      if (own_rows) store().pinfo_update(inst, &sm->own_pinfo);
      sm->pinfo_written = static_cast<int64_t>(std::time(nullptr));
    }
    if (!free_handle) return 0;
    // A server process's row stays until the purge finds its backend gone; a thread in
    // the client's process shares the process and removes its row itself.
    if (sm->in_process && own_rows) store().pinfo_delete(inst, sm->connection_id);
    handle_free(sm);
  } catch (...) {
  }
  return 0;
}

int64_t SM_shared_info(SM_HANDLE* sm, int32_t code) {
  if (!shared_state_in_dbms()) {
    if (code != SM_INFO_CONNECTION_ID || !sm) return 0;
    return store().current_vyr_id(sm->instance);
  }
  switch (code) {
    case 25: case 26: case 27: case 29: return kSharedInfoConstant;
    default: break;
  }
  if (!sm) return 0;
  try {
    switch (code) {
      case 1: case 2: return count_rows(sm, SM_COUNT_PROCESSES);
      case 3: case 4: return count_rows(sm, SM_COUNT_LAYER_LOCKS);
      case 5: return count_rows(sm, SM_COUNT_LAYERS);
      case 6: return largest_id(sm, SM_LARGEST_LAYER_ID);
      case 7: return count_rows(sm, SM_COUNT_REGISTRATIONS);
      case 8: return largest_id(sm, SM_LARGEST_REGISTRATION_ID);
      case 9: case 10: return count_rows(sm, SM_COUNT_STATE_LOCKS);
      case 12: return largest_id(sm, SM_LARGEST_RASTERCOLUMN_ID);
      case 13: case 14: return count_rows(sm, SM_COUNT_TABLE_LOCKS);
      case 15: return new_id(sm, kIdTypeState);
      case 16: return new_id(sm, kIdTypeMetadata);
      case 17: return new_id(sm, kIdTypeLocator);
      case 18: return new_id(sm, kIdTypeVersion);
      case 19: case 20: return count_rows(sm, SM_COUNT_OBJECT_LOCKS);
      case SM_INFO64_DEFAULT_STATE: return default_state(sm);
      case 22: return new_id(sm, kIdTypeLayer);
      case 23: return new_id(sm, kIdTypeRegistration);
      case 24: return new_id(sm, kIdTypeRasterColumn);
      case SM_INFO_CONNECTION_ID: return sm->connection_id;
      default: return 0;
    }
  } catch (...) {
    return 0;
  }
}

int64_t SM_shared_info64(SM_HANDLE* sm, int32_t code) {
  if (!shared_state_in_dbms()) return 0;
  return SM_shared_info(sm, code);
}

int SM_layer_set_fid_start(SM_HANDLE*, int32_t, int64_t) {
  return shared_state_in_dbms() ? 0 : QO_FUNCTION_NOT_SUPPORTED;
}

int SM_layer_clear_fids(SM_HANDLE* sm, int32_t layer_id) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  if (sm && sm->instance) store().layer_fids_forget(sm->instance, layer_id);
  const int rc = SM_layer_touch(sm, layer_id);
  if (rc != 0 || !sm || !sm->instance) return rc;
  return store().layer_fids_drop(sm->instance, layer_id);
}

// Layer, raster-column and registration ids are not reused: an id given back leaves a gap.
int SM_return_layer_id(SM_HANDLE*, int32_t) { return shared_state_in_dbms() ? 0 : QO_FUNCTION_NOT_SUPPORTED; }
int SM_return_rastercolumn_id(SM_HANDLE*, int32_t) {
  return shared_state_in_dbms() ? 0 : QO_FUNCTION_NOT_SUPPORTED;
}
int SM_return_registration_id(SM_HANDLE*, int32_t) {
  return shared_state_in_dbms() ? 0 : QO_FUNCTION_NOT_SUPPORTED;
}

namespace {

struct RasterIdStart {
  SM_RASTER_MAX_ID_FN highest;
  void* user;
  bool band;
};

// The first id of a new generator: above the highest id stored, rasters not below the
// column's minimum; negative when the highest id cannot be read.
int64_t raster_id_start(void* arg, const QO_RASTERCOLUMN* column) {
  auto* s = static_cast<RasterIdStart*>(arg);
  int64_t highest = s->highest ? s->highest(s->user, column) : 0;
  if (highest < 0) return highest;
  int64_t start = highest + 1;
  if (!s->band && column->minimum_id > start) start = column->minimum_id;
  return start;
}

int raster_id_get(SM_HANDLE* sm, const QO_RASTERCOLUMN* column, SM_RASTER_MAX_ID_FN highest, void* user,
                  int32_t* id, bool band) {
  if (!sm || !column || !id) return QO_INVALID_POINTER;
  *id = 0;
  RasterIdStart start{highest, user, band};
  int64_t next = 0;
  int rc = QO_FAILURE;
  try {
    rc = store().raster_id_next(sm->instance, column, band ? 1 : 0, raster_id_start, &start, &next);
  } catch (...) {
    rc = QO_FAILURE;
  }
  if (rc != 0 || next <= 0 || next > INT32_MAX) {
    MUB_print_vyrerr(sm->log, 0,
                     band ? "No raster band id sequence exists for rastercolumn %U.%U.%U (%d).\n"
                          : "No raster id sequence exists for rastercolumn %U.%U.%U (%d).\n",
                     column->owner, column->table_name, column->column_name, column->rastercolumn_id);
    return QO_FAILURE;
  }
  *id = static_cast<int32_t>(next);
  return 0;
}

int raster_ids_clear(SM_HANDLE* sm, const QO_RASTERCOLUMN* column, bool band) {
  if (!sm || !column) return QO_INVALID_POINTER;
  try {
    return store().raster_ids_drop(sm->instance, column, band ? 1 : 0);
  } catch (...) {
    return QO_FAILURE;
  }
}

}  // namespace

int SM_raster_get_id(SM_HANDLE* sm, const QO_RASTERCOLUMN* column, SM_RASTER_MAX_ID_FN highest, void* user,
                     int32_t* id) {
  return raster_id_get(sm, column, highest, user, id, false);
}
int SM_rasterband_get_id(SM_HANDLE* sm, const QO_RASTERCOLUMN* column, SM_RASTER_MAX_ID_FN highest, void* user,
                         int32_t* id) {
  return raster_id_get(sm, column, highest, user, id, true);
}
int SM_raster_clear_ids(SM_HANDLE* sm, const QO_RASTERCOLUMN* column) { return raster_ids_clear(sm, column, false); }
int SM_rasterband_clear_ids(SM_HANDLE* sm, const QO_RASTERCOLUMN* column) {
  return raster_ids_clear(sm, column, true);
}

// Upgrade hand-over of the set-up driver.
int SM_convert(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old, VYR_ERRLOG* log) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  if (!inst || !old) return QO_INVALID_POINTER;
  try {
    return store().shared_state_convert(inst, whole_instance, old, log);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The held lock changes in the DBMS, and then its local entry: the kind it has now
// decides whether a later automatic lock is covered by it.
int SM_lock_modify(SM_HANDLE* sm, int32_t layer_id, int32_t kind, const SM_AREA* area) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  if (!sm) return QO_INVALID_POINTER;
  if (kind < 0 || kind > 4) return QO_INVALID_PARAM_VALUE;
  if (kind >= 2 && !area) return QO_INVALID_POINTER;
  if (locks_off(sm)) return 0;
  try {
    int32_t id = current_id(sm);
    SmLayerLockNode* held = nullptr;
    for (SmLayerLockNode* n = sm->layer_locks; n && !held; n = n->next)
      if (n->connection_id == id && n->layer_id == layer_id && n->kind != 4) held = n;
    if (!held) return QO_NO_LOCKS;
    SM_AREA a = kind >= 2 ? *area : SM_AREA{0, 0, 0, 0};
    int rc = store().layer_lock_modify(sm->instance, id, layer_id, kind, a.minx, a.miny, a.maxx, a.maxy);
    if (rc != 0) return rc;
    held->kind = kind;
    held->minx = a.minx;
    held->miny = a.miny;
    held->maxx = a.maxx;
    held->maxy = a.maxy;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_state_lock_record(SM_HANDLE* sm, int64_t state_id, int32_t kind) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  if (!sm) return QO_INVALID_POINTER;
  if (kind < 0 || kind > 6) return QO_INVALID_PARAM_VALUE;
  auto* n = new (std::nothrow) SmStateLockNode{current_id(sm), state_id, static_cast<int16_t>(kind), 1,
                                               sm->state_locks};
  if (!n) return QO_OUT_OF_MEMORY;
  sm->state_locks = n;
  return 0;
}

// A callback's non-zero answer stops the callbacks; the rest of the rows is read so
// the scan closes, and the answer is returned. A scan that fails before any callback
// stopped answers its failure: the holders it could not read are not "none".
int SM_object_locks_find_by_example(SM_HANDLE* sm, const SM_OBJECT_LOCK* example, void*,
                                    SM_OBJECT_LOCK_CALLBACK callback, void* user) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  if (!sm || !callback) return QO_INVALID_POINTER;
  if (!system_tables(sm)) return 0;
  try {
    SM_OBJECT_LOCK ex{};
    if (example) ex = *example;
    SM_OBJECT_LOCK row{};
    int answer = 0;
    int rc = store().object_locks_scan(sm->instance, 1, &ex, &row, &sm->object_scan);
    for (; rc == 0; rc = store().object_locks_scan(sm->instance, 2, &ex, &row, &sm->object_scan))
      if (answer == 0) answer = callback(user, &row);
    if (answer == 0 && rc != QO_NO_MORE_ROWS) return rc;
    return answer;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

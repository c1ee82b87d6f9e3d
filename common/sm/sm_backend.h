// What the shared-state manager asks of the back-end linked with it. Each back-end
// library defines these once (the PostgreSQL one in pg_sm_backend.cpp); they run on
// the connection's bookkeeping session and end its transaction before returning.
// Results: 0 or a negative product code.
#pragma once

#include <cstdint>

#include "sm_handle.h"
#include "vyr/dbtune_records.h"

struct DB_SERVER_CONFIG;

namespace vyr::sm {

// ---- the connection ----
int DBS_has_system_tables(DB_INSTANCE* inst);  // 1 when the engine's tables are present
int DBS_is_read_only(DB_INSTANCE* inst);       // 1 for a read-only session
const DB_SERVER_CONFIG* DBS_server_config(DB_INSTANCE* inst);  // null when none was given
int32_t DBS_current_vyr_id(DB_INSTANCE* inst);  // the id in effect (a proxy session's or the own)
void DBS_set_vyr_id(DB_INSTANCE* inst, int32_t id);

// ---- set-up ----
// Generators and shared-state tables made present (listener start and set-up).
int DBS_shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
// Removes the process rows and locks of connections that are gone.
int DBS_lock_and_process_tables_purge(DB_INSTANCE* inst);

// ---- process rows ----
int DBS_vyr_id_get(DB_INSTANCE* inst);  // a new connection id, or a negative code
int DBS_pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect,
                     const char* sysname, const char* nodename, int32_t xdr);
int DBS_pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id);
int DBS_pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info);
int DBS_pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info);          // -97 none
int DBS_pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info);   // -97 none
// mode 1 first, 2 next, 3 close; -4 after the last row (the scan is then closed), -14
// for mode 2 without an open scan.
int DBS_pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan);

// ---- change stamps ----
int DBS_tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]);
// Stamps one catalogue table (SmStampIndex) with *when; the stored stamp comes back.
int DBS_table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when);
int DBS_lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp, int64_t* tree_stamp);
int DBS_lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when);
int DBS_dbms_current_time(DB_INSTANCE* inst, int64_t* now);

// ---- locks (kinds as in the lock records; -49 conflict, -48 not held) ----
int DBS_layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx,
                       int64_t miny, int64_t maxx, int64_t maxy);
int DBS_layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx,
                          int64_t miny, int64_t maxx, int64_t maxy);
int DBS_layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic);
int DBS_layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);
int DBS_state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind);
int DBS_state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic);
int DBS_state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);
int DBS_state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked);
int DBS_table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind);
int DBS_table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id);
int DBS_table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);
int DBS_table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids);
int DBS_object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind);
int DBS_object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic);
int DBS_object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);

// Lock scans: mode 1 opens (filter selects rows, null = all), 2 next, 3 close; -4 at
// the end (the scan is then closed), -14 for mode 2 without an open scan.
enum SmLockFilter : int32_t {
  SM_FILTER_NONE = 0,
  SM_FILTER_LAYER = 1,         // layer_id = value
  SM_FILTER_STATE = 2,         // state_id = value
  SM_FILTER_REGISTRATION = 3,  // registration_id = value
  SM_FILTER_EXAMPLE = 4,       // the non-zero ids of an object-lock example
};
int DBS_layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_LAYER_LOCK* row,
                         SmScanState** scan);
int DBS_state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_STATE_LOCK* row,
                         SmScanState** scan);
int DBS_table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_TABLE_LOCK* row,
                         SmScanState** scan);
int DBS_object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example, SM_OBJECT_LOCK* row,
                          SmScanState** scan);

}  // namespace vyr::sm

// Layer, state, table and object locks of the instance's connections, placed and removed
// by the lock procedures, which decide conflicts inside the DBMS: 0, -48 not held, -49
// conflict, or the code of a failed call.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/backend_api.h"

namespace vyr::sqlserver {

int DBS_layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, const int64_t area[4]);
int DBS_layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, const int64_t area[4]);
int DBS_layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t automatic);
int DBS_state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind);
int DBS_state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t automatic);
int DBS_table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind);
int DBS_table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id);
int DBS_object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind);
int DBS_object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t automatic);
// The instance's own connection takes (or gives up) an exclusive lock on a table found
// by name through the server's registration lookup.
int DBS_table_lock_exclusive_by_name(DB_INSTANCE* inst, const VYRWCHAR* table);
int DBS_table_unlock_by_name(DB_INSTANCE* inst, const VYRWCHAR* table);
// Shared table locks on all the registrations in one batch inside the user's
// transaction; the first conflict undoes the batch and raises "Unable to lock table with
// registration id <n>" (its code is the answer).
int DBS_table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids);
// All locks of one kind a connection holds; nothing without the tables or on a
// read-only connection.
int DBS_layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);
int DBS_state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);
int DBS_table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);
int DBS_object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);

}  // namespace vyr::sqlserver

struct SmScanState;

namespace vyr::sqlserver {

// Lock rows one by one: mode 1 opens (with the filter of the store's lock scans) and
// gives the first row, 2 the next (-4 after the last, -14 without an open scan), 3 ends
// the scan. Rows of dead connections are reported too.
int DBS_layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_LAYER_LOCK* out,
                         SmScanState** scan);
int DBS_state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_STATE_LOCK* out,
                         SmScanState** scan);
int DBS_table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_TABLE_LOCK* out,
                         SmScanState** scan);
// *marked 1 when a State Mark exists for the state.
int DBS_state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked);
int DBS_object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example, SM_OBJECT_LOCK* out,
                          SmScanState** scan);

}  // namespace vyr::sqlserver

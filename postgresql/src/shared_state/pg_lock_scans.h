// Scans of the lock tables and of the process rows on the bookkeeping connection, the
// purge of vanished connections, and the table lock by name of storage migration.
// Filters are fixed texts with bound values; no caller text reaches the statement.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"

struct SmScanState;

namespace vyr::pg {

// mode 1 opens and reads the first row, 2 the next, 3 closes. -4 at the end and any
// failure close the scan and clear *scan; -14 for mode 2 without an open scan.
// filter: 0 none, 1 layer_id, 2 state_id, 3 registration_id (= value).
int DBS_layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_LAYER_LOCK* row,
                         SmScanState** scan);
int DBS_state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_STATE_LOCK* row,
                         SmScanState** scan);
int DBS_table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_TABLE_LOCK* row,
                         SmScanState** scan);
// Rows matching the non-zero object id, type and application id of the example (all
// rows when all three are 0 or there is no example).
int DBS_object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example, SM_OBJECT_LOCK* row,
                          SmScanState** scan);
// All process rows; mode 1 first removes the rows of vanished connections.
int DBS_pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan);

// Removes the locks and process rows of every connection whose backend is gone.
int DBS_lock_and_process_tables_purge(DB_INSTANCE* inst);

// Storage migration: an exclusive table lock of the instance's own connection on a
// registered table named by its qualified name, and its release (which answers 0).
int db_table_lock_exclusive_by_name(DB_INSTANCE* inst, const VYRWCHAR* table);
int db_table_unlock_by_name(DB_INSTANCE* inst, const VYRWCHAR* table);

}  // namespace vyr::pg

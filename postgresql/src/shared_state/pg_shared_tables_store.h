// The part of the shared-state store that works on the tables the connections share:
// process rows and connection ids, locks and their scans, the purge of vanished
// connections, the change stamps and the registrations' id generators. Every call runs
// on the bookkeeping connection and ends its transaction before returning; conflicts
// (-49) and missing locks (-48) are decided by the installed lock functions. The store
// itself (instance/pg_sm_store.cpp) adds what needs the folders above this one; code
// below the instance folder reaches it through the root's shared_state_store().
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/shared_state_store.h"

namespace vyr::pg {

class PgSharedTablesStore : public vyr::sm::SharedStateStore {
 public:
  // Removes the locks and process rows of every connection whose backend is gone.
  int lock_and_process_tables_purge(DB_INSTANCE* inst) override;

  // A new connection id (kind 12 of the object ids), or a negative code.
  int vyr_id_get(DB_INSTANCE* inst) override;
  // Registers this session's bookkeeping backend under vyr_id (an existing row of the
  // id is replaced when the caller may). Flags are sent as 'Y'/'N'.
  int pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect, const char* sysname,
                   const char* nodename, int32_t xdr) override;
  int pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) override;
  int pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) override;
  // -97 when there is no such row.
  int pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) override;
  int pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) override;
  // All process rows; mode 1 first removes the rows of vanished connections.
  int pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) override;

  // The five table stamps (seconds since 1970): layers, table registry, XML columns,
  // raster columns, archives. -37 when the stamps table is empty.
  int tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) override;
  // Stamp of a lineage (1 when it has none) and of the whole tree (lineage -1; 0 when none).
  int lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp, int64_t* tree_stamp) override;
  int lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) override;

  // Layer lock kinds 0 shared layer, 1 update layer, 2 shared area, 3 update area, 4 auto
  // area; kinds 0 and 1 carry no area.
  int layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx, int64_t miny,
                     int64_t maxx, int64_t maxy) override;
  int layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx, int64_t miny,
                        int64_t maxx, int64_t maxy) override;
  int layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) override;
  int layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;
  // State lock kinds 0 shared tree, 1 exclusive tree, 2 shared, 3 exclusive, 4 auto
  // shared, 5 auto exclusive, 6 mark. A delete leaves the marks.
  int state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) override;
  int state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) override;
  int state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;
  // *marked = 1 when some connection holds a mark on the state.
  int state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked) override;
  // Table lock kinds 1 shared, 2 exclusive.
  int table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind) override;
  int table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) override;
  int table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;
  // Shared locks on many registered tables, 200 per round trip; ids not registered are
  // skipped. All or nothing: the first refusal rolls everything back.
  int table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids) override;
  // Object lock kinds 0 shared, 1 exclusive, 2 automatic exclusive; the lock's
  // connection, object id, type and application id name it.
  int object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) override;
  int object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) override;
  int object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;

  // mode 1 opens and reads the first row, 2 the next, 3 closes. -4 at the end and any
  // failure close the scan and clear *scan; -14 for mode 2 without an open scan.
  // filter: 0 none, 1 layer_id, 2 state_id, 3 registration_id (= value). Filters are
  // fixed texts with bound values; no caller text reaches the statement.
  int layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_LAYER_LOCK* row,
                       SmScanState** scan) override;
  int state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_STATE_LOCK* row,
                       SmScanState** scan) override;
  int table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_TABLE_LOCK* row,
                       SmScanState** scan) override;
  // Rows matching the non-zero object id, type and application id of the example (all
  // rows when all three are 0 or there is no example).
  int object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example, SM_OBJECT_LOCK* row,
                        SmScanState** scan) override;

  // New base for a type of the registration's generator (pg_id_generators.h); its
  // fragments are dropped and the next take starts at the base. Reset is the same.
  int registration_ids_set_base(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                int32_t registration_id, int32_t id_type, int64_t next) override;
  int registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                             int32_t registration_id, int32_t id_type, int64_t base) override;
};

}  // namespace vyr::pg

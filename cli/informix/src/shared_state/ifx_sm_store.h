// Informix's shared-state store: the manager's locks, process rows and change stamps kept
// in the engine's tables of the schema vyr and written only through the engine's routines
// on the secondary connection, each call committed at once; the rows read back by the CLI
// family's reads; the registrations' id ranges through their own routines. Without the
// engine's tables the deletes and the purge send nothing.
#pragma once

#include <cstdint>

#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/lock_scans.h"
#include "vyr/common/shared_state_store.h"

namespace vyr::informix {

// The lock scans' table names and server level (ifx_sm_locks.cpp).
const vyr::cli::LockScanPolicy& db_lock_scan_policy();

class InformixSharedStateStore : public vyr::cli::LockScanStore {
 public:
  InformixSharedStateStore() : vyr::cli::LockScanStore(db_lock_scan_policy()) {}
  int has_system_tables(DB_INSTANCE* inst) override { return inst ? inst->system_tables : 0; }
  int is_read_only(DB_INSTANCE*) override { return 0; }
  const DB_SERVER_CONFIG* server_config(DB_INSTANCE* inst) override { return inst ? inst->server_config : nullptr; }
  int32_t current_vyr_id(DB_INSTANCE* inst) override { return inst ? inst->vyr_id : 0; }
  void set_vyr_id(DB_INSTANCE* inst, int32_t id) override {
    if (inst) inst->vyr_id = id;
  }
  int dbms_current_time(DB_INSTANCE* inst, int64_t* now) override { return DB_dbms_current_time(inst, now); }

  // --- set-up (ifx_sm_tables.cpp): each missing shared-state table made; a lock table
  // without lock_time given it, the process table's old constraint dropped, a stamps
  // table without exactly its six rows made again. The first failure is logged and
  // returned.
  int shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) override;

  // --- the purge (ifx_sm_pinfo.cpp): purge_processes removes every connection whose
  // session has ended.
  int lock_and_process_tables_purge(DB_INSTANCE* inst) override;

  // --- process rows (ifx_sm_pinfo.cpp)
  // The next value of the connection ids' sequence.
  int vyr_id_get(DB_INSTANCE* inst) override;
  // The routine fills the session id, the start time, the owner and the counters.
  int pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect, const char* sysname,
                   const char* nodename, int32_t xdr) override;
  // The connection's row with all its locks and borrowed log-file tables.
  int pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) override;
  // The eight counters; one past 32 bits is refused (-66), not cut.
  int pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) override;
  int pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) override;
  int pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) override;
  int pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) override;

  // --- figures (ifx_sm_figures.cpp): -37 for a missing table.
  int row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) override;
  int largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) override;
  // The next value of the object-id type's sequence (ifx_sm_ids.cpp): -1 for a type
  // without one, -900 for a missing sequence.
  int object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) override;

  // --- locks (ifx_sm_locks.cpp): the routine's answer, 0, -48 not held or -49 a
  // conflict with a live connection, or the code of a failed call. A layer lock's area
  // that does not fit the 32-bit columns is refused (-66) before any call.
  int layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx, int64_t miny,
                     int64_t maxx, int64_t maxy) override;
  int layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx,
                        int64_t miny, int64_t maxx, int64_t maxy) override;
  int layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) override;
  int layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;
  int state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) override;
  int state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) override;
  int state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;
  int table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind) override;
  int table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) override;
  int table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;
  // Shared table locks, 180 registrations a call, one commit after the last; a refusal
  // (-49, -48) passes as it is and rolls every batch back.
  int table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids) override;
  int object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) override;
  int object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) override;
  int object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;

  // --- change stamps (ifx_sm_stamps.cpp): 64-bit seconds as the server's local
  // DATETIMEs.
  int tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) override;
  // update_last_modified stamps the table with *when, which gets the stamp recorded (one
  // second past the last when that was not earlier).
  int table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) override;
  int lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp,
                                     int64_t* tree_stamp) override;
  int lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) override;

  // --- a registration's ids (ifx_sm_ids.cpp) from the routines of its id table i<n> in
  // the registration's database and owner: -1 for an id type other than 1 (taken as 2),
  // 2-4 and above 1000; -37 when the routine or the type's open-ended row is missing.
  int registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t registration_id,
                           int32_t id_type, int64_t count, int64_t* first, int64_t* obtained) override;
  int registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                              int32_t registration_id, int32_t id_type, int64_t first, int64_t count) override;
  // The type's returned ranges dropped and its open-ended row moved to `next` (set_base),
  // or to `base` with its last block (reset); -37 without the row.
  int registration_ids_set_base(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                int32_t registration_id, int32_t id_type, int64_t next) override;
  int registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                             int32_t registration_id, int32_t id_type, int64_t base) override;
  // The row-id table of a registration with its routines (ifx_generators.cpp), its ids
  // starting at the registration's minimum id.
  int registration_ids_init(DB_INSTANCE* inst, const DB_REGINFO* registration) override;
  // A raster column's raster (type 3) or band (type 4) ids from its registration's id
  // table, one at a time; the column's owner makes a missing type from start().
  int raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                     int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user, int64_t* id) override;
  int raster_ids_drop(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band) override;

  // --- registrations (ifx_sm_registrations.cpp): the registry row by its id, or by its
  // database, owner and table (all bound); -220 for none.
  int registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) override;
  int registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                const VYRWCHAR* table, DB_REGINFO* out) override;
  // An XML column's id by its name (-343 for none), and the largest document id its
  // document table holds (0 for none).
  int xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t* column_id) override;
  int xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id, int64_t* id) override;
};

// The root's store (instance/ifx_services.cpp hands it to the manager), through which the
// back-end's own code calls it.
InformixSharedStateStore& db_shared_state_store();

}  // namespace vyr::informix

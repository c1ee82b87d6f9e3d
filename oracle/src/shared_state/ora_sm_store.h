// Oracle's shared-state store: what the shared-state manager asks of the DBMS, answered
// from the admin schema's tables and through its packages (pinfo_util and the rest). The
// back-end's root hands it to the manager; no SM_ export is defined here.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/shared_state_store.h"

namespace vyr::ora {

// The engine's tables are there and the database is writable: the shared state keeps
// its rows.
bool db_shared_rows_kept(const DB_INSTANCE* inst);

// The process rows (ora_pinfo.cpp). Names go to the DBMS as wide texts; booleans as 'Y'
// or 'N'.
int32_t DBS_vyr_id_get(DB_INSTANCE* inst);
int32_t DBS_pinfo_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect,
                     const char* sysname, const char* nodename, int32_t xdr);
int32_t DBS_pinfo_insert_for_proxy(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect,
                               const char* sysname, const char* nodename, int32_t xdr, int32_t proxy,
                               int32_t parent_vyr_id);
int32_t DBS_pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info);
int32_t DBS_pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id);
int32_t DBS_pinfo_delete_by_pid(DB_INSTANCE* inst, int32_t id);
// A row by connection id or server process id: -97 without one, -37 without the table.
int32_t DBS_pinfo_find(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info);
int32_t DBS_pinfo_find_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info);
// Mode 1 opens and gives the first row, 2 the next (-14 without an open scan), 3 closes;
// -4 after the last row, the scan then closed as after any failure.
int32_t DBS_pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan);
// Takes one token off the start-up pipe, without waiting, and cleans up after the
// connection it names; an empty pipe is success. Nothing without the engine's tables or
// on a read-only database.
int32_t db_purge_hanging_entries(DB_INSTANCE* inst);

// The highest value of a column (0 for an empty table); -37 without the table.
int32_t DBS_table_get_max_id(DB_INSTANCE* inst, const std::u16string& table, const char16_t* column, int64_t* id);

// The root derives its store from this one (instance/ora_store.h).
class OraSharedStateStore : public vyr::sm::SharedStateStore {
 public:
  int has_system_tables(DB_INSTANCE* inst) override;
  int is_read_only(DB_INSTANCE* inst) override { return inst && inst->read_only ? 1 : 0; }
  const DB_SERVER_CONFIG* server_config(DB_INSTANCE* inst) override { return inst ? inst->config : nullptr; }
  int32_t current_vyr_id(DB_INSTANCE* inst) override;
  void set_vyr_id(DB_INSTANCE* inst, int32_t id) override;

  int shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) override;
  int lock_and_process_tables_purge(DB_INSTANCE* inst) override { return db_purge_hanging_entries(inst); }
  int vyr_id_get(DB_INSTANCE* inst) override;
  int pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect, const char* sysname,
                   const char* nodename, int32_t xdr) override {
    return DBS_pinfo_add(inst, vyr_id, server_id, direct_connect, sysname, nodename, xdr);
  }
  int pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) override { return DBS_pinfo_delete(inst, vyr_id); }
  int pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) override { return DBS_pinfo_update(inst, info); }
  int pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) override {
    return DBS_pinfo_find(inst, vyr_id, info);
  }
  int pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) override {
    return DBS_pinfo_find_by_server(inst, server_id, info);
  }
  int pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) override {
    return DBS_pinfo_scan(inst, mode, row, scan);
  }

  // Figures and stamps (ora_counts.cpp). The stamps are the DATEs of
  // vyr_tables_modified, local time, as seconds since 1970.
  int row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) override;
  int largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) override;
  int tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) override;

  // Lock rows through lock_util (ora_locks.cpp): kinds as the lock records give them;
  // the layer-wide kinds bind no area.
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
  int object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) override;
  int object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) override;
  int object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;
};

}  // namespace vyr::ora

// The shared-state store of the SQL Server build: its tables and their set-up, the
// process procedures and rows, the purge, the change stamps, the lock calls, the
// registration reads and their id generators. An instance whose connect found the
// engine's tables has them: the master creates and purges the shared state, a server
// takes its connection id from the DBMS. The shared-state manager keeps its rows in
// these tables (the build's facts).
#pragma once

#include "connection/mss_instance.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_name_parse.h"
#include "shared_state/mss_sm_ids.h"
#include "shared_state/mss_sm_locks.h"
#include "shared_state/mss_sm_numbers.h"
#include "shared_state/mss_sm_pinfo.h"
#include "shared_state/mss_sm_registrations.h"
#include "shared_state/mss_sm_stamps.h"
#include "shared_state/mss_sm_tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/shared_state_store.h"

namespace vyr::sqlserver {

class SqlServerSharedStateStore : public vyr::sm::SharedStateStore {
 public:
  int has_system_tables(DB_INSTANCE* inst) override { return inst && inst->installed && inst->system_tables ? 1 : 0; }
  int is_read_only(DB_INSTANCE* inst) override { return inst ? inst->read_only : 0; }
  const DB_SERVER_CONFIG* server_config(DB_INSTANCE* inst) override { return inst ? inst->server_config : nullptr; }
  int32_t current_vyr_id(DB_INSTANCE* inst) override { return inst ? db_get_current_vyr_id(inst) : 0; }
  void set_vyr_id(DB_INSTANCE* inst, int32_t id) override {
    if (inst) db_set_connection_vyr_id(inst, id);
  }
  int dbms_current_time(DB_INSTANCE* inst, int64_t* now) override { return DB_dbms_current_time(inst, now); }
  int shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) override {
    return DB_instance_shared_memory_create(inst, st);
  }
  int lock_and_process_tables_purge(DB_INSTANCE* inst) override { return DBS_lock_and_process_tables_purge(inst); }
  int vyr_id_get(DB_INSTANCE* inst) override { return DBS_vyr_id_get(inst); }
  int pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect, const char* sysname,
                   const char* nodename, int32_t xdr) override {
    return DBS_pinfo_add(inst, vyr_id, server_id, direct_connect, sysname, nodename, xdr);
  }
  int pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) override { return DBS_pinfo_delete(inst, vyr_id); }
  int pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) override { return DBS_pinfo_update(inst, info); }
  int pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) override {
    return DBS_pinfo_get_by_id(inst, vyr_id, info);
  }
  int pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) override {
    return DBS_pinfo_get_by_server(inst, server_id, info);
  }
  int pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) override {
    return DBS_pinfo_scan(inst, mode, row, scan);
  }
  int row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) override {
    return DBS_shared_row_count(inst, table, count);
  }
  int largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) override {
    return DBS_shared_largest_id(inst, which, id);
  }
  int object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) override {
    return DBS_shared_object_id_get(inst, id_type, id);
  }
  int default_state_get(DB_INSTANCE* inst, int64_t* state_id) override { return DBS_default_state_get(inst, state_id); }
  int tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) override {
    return DBS_table_get_last_modified_list(inst, stamps);
  }
  int table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) override {
    return DBS_table_time_last_modified_set(inst, which, when);
  }
  int lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp, int64_t* tree) override {
    return DBS_lineage_time_last_modified_get(inst, lineage, stamp, tree);
  }
  int lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) override {
    return DBS_lineage_time_last_modified_set(inst, lineage, when);
  }

  int layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx, int64_t miny,
                     int64_t maxx, int64_t maxy) override {
    const int64_t area[4] = {minx, miny, maxx, maxy};
    return DBS_layer_lock_add(inst, vyr_id, layer_id, kind, area);
  }
  int layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx,
                        int64_t miny, int64_t maxx, int64_t maxy) override {
    const int64_t area[4] = {minx, miny, maxx, maxy};
    return DBS_layer_lock_modify(inst, vyr_id, layer_id, kind, area);
  }
  int layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) override {
    return DBS_layer_lock_delete(inst, vyr_id, layer_id, automatic);
  }
  int layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override {
    return DBS_layer_locks_delete_user(inst, vyr_id);
  }
  int state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) override {
    return DBS_state_lock_add(inst, vyr_id, state_id, kind);
  }
  int state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) override {
    return DBS_state_lock_delete(inst, vyr_id, state_id, automatic);
  }
  int state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override {
    return DBS_state_locks_delete_user(inst, vyr_id);
  }
  int table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind) override {
    return DBS_table_lock_add(inst, vyr_id, registration_id, kind);
  }
  int table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) override {
    return DBS_table_lock_delete(inst, vyr_id, registration_id);
  }
  int table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override {
    return DBS_table_locks_delete_user(inst, vyr_id);
  }
  int table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids) override {
    return DBS_table_shared_schema_lock_add(inst, vyr_id, count, ids);
  }
  int object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) override {
    return DBS_object_lock_add(inst, lock, kind);
  }
  int object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) override {
    return DBS_object_lock_delete(inst, lock, automatic);
  }
  int object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override {
    return DBS_object_locks_delete_user(inst, vyr_id);
  }
  int layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_LAYER_LOCK* row,
                       SmScanState** scan) override {
    return DBS_layer_locks_scan(inst, mode, filter, value, row, scan);
  }
  int state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_STATE_LOCK* row,
                       SmScanState** scan) override {
    return DBS_state_locks_scan(inst, mode, filter, value, row, scan);
  }
  int table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_TABLE_LOCK* row,
                       SmScanState** scan) override {
    return DBS_table_locks_scan(inst, mode, filter, value, row, scan);
  }
  int object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example, SM_OBJECT_LOCK* row,
                        SmScanState** scan) override {
    return DBS_object_locks_scan(inst, mode, example, row, scan);
  }
  int state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked) override {
    return DBS_state_is_marked(inst, state_id, marked);
  }
  int registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) override {
    return DBS_registration_get_by_id(inst, registration_id, out);
  }
  int registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                const VYRWCHAR* table, DB_REGINFO* out) override {
    return DBS_registration_get_by_parts(inst, database, owner, table, out);
  }
  // The registry read matches bare names under the database's case rule; so does the
  // cache, or a bracketed or quoted name would read the registry on every look-up.
  bool names_equal(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) override {
    return db_registry_parts_equal(inst, a, b);
  }
  int registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) override {
    return DB_registration_scan(inst, start, out);
  }
  // A registration's generator lives in the registration's database and owner schema.
  int registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t registration_id,
                           int32_t id_type, int64_t count, int64_t* first, int64_t* obtained) override {
    return DBS_registration_ids_get(inst, database, owner, registration_id, id_type, count, first, obtained);
  }
  int registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                              int32_t registration_id, int32_t id_type, int64_t first, int64_t count) override {
    return DBS_registration_ids_return(inst, database, owner, registration_id, id_type, first, count);
  }
  int registration_ids_set_base(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                int32_t registration_id, int32_t id_type, int64_t next) override {
    return db_generator_set_base(inst, id_type, database, owner, registration_id, next);
  }
  int xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t* column_id) override {
    return DBS_xml_column_id(inst, registration_id, column, column_id);
  }
  int xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id, int64_t* id) override {
    return DBS_xml_largest_doc_id(inst, registration, column_id, id);
  }
  int registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                             int32_t registration_id, int32_t id_type, int64_t base) override {
    return db_generator_reset(inst, id_type, database, owner, registration_id, base);
  }
};

}  // namespace vyr::sqlserver

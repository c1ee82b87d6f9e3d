// The shared-state store of the SQL Server build: its tables and their set-up, the
// process procedures and rows, the purge, the change stamps, the lock calls, the
// registration reads and their id generators. An instance whose connect found the
// engine's tables has them: the master creates and purges the shared state, a server
// takes its connection id from the DBMS. The shared-state manager keeps its rows in
// these tables (the build's facts).
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_name_parse.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/lock_scans.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// The lock scans' table names and server level (mss_sm_lock_scans.cpp).
const vyr::cli::LockScanPolicy& db_lock_scan_policy();

class SqlServerSharedStateStore : public vyr::cli::LockScanStore {
 public:
  SqlServerSharedStateStore() : vyr::cli::LockScanStore(db_lock_scan_policy()) {}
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
  // Removes the rows of dead connections through VYR_purge_processes on the autonomous
  // connection; 0 without touching the DBMS on an instance without its tables or a
  // read-only one (mss_sm_tables.cpp).
  int lock_and_process_tables_purge(DB_INSTANCE* inst) override;

  // --- process rows (mss_sm_pinfo.cpp)
  // A new connection id from the connection-id generator, or the negative code.
  int vyr_id_get(DB_INSTANCE* inst) override;
  // Registers a connection: its liveness table (for the instance's own connection, not on
  // Azure SQL Database) and its row; a connection registered already is success.
  int pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect, const char* sysname,
                   const char* nodename, int32_t xdr) override;
  // Removes a connection's locks, pooled log tables and row; nothing without the tables
  // or on a read-only connection.
  int pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) override;
  // The row's eight counters.
  int pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) override;
  // The row of a connection, or the first of a server process; -97 without one.
  int pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) override;
  int pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) override;
  // The process rows one by one: mode 1 purges the dead connections' rows and gives the
  // first, 2 the next (-4 after the last, -14 without an open scan), 3 ends the scan.
  int pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) override;

  // --- figures (mss_sm_numbers.cpp)
  // "select count(*)" of a counted table.
  int row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) override;
  // "select max(<id>)" of the layers, registrations or raster columns (0 when empty).
  int largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) override;
  // One id of an object-id type (5-12) through VYR_get_primary_oid.
  int object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) override;
  // The state id of the administrator's DEFAULT version.
  int default_state_get(DB_INSTANCE* inst, int64_t* state_id) override;

  // --- change stamps (mss_sm_stamps.cpp)
  // The five stamps (SmStampIndex order) as calendar times; -37 without a row.
  int tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) override;
  // Stamps one catalogue table with *when; the stored stamp (at least a second after the
  // previous one) comes back in *when.
  int table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) override;
  // A lineage's stamp and that of lineage -1; a lineage without a row reads 1, older than
  // any stored stamp.
  int lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp, int64_t* tree) override;
  int lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) override;

  // --- locks (mss_sm_locks.cpp), placed and removed by the lock procedures, which
  // decide conflicts inside the DBMS: 0, -48 not held, -49 conflict, or the code of a
  // failed call.
  int layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx, int64_t miny,
                     int64_t maxx, int64_t maxy) override;
  int layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx,
                        int64_t miny, int64_t maxx, int64_t maxy) override;
  int layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) override;
  int state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) override;
  int state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) override;
  int table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind) override;
  int table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) override;
  int object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) override;
  int object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) override;
  // The instance's own connection takes (or gives up) an exclusive lock on a table found
  // by name through the server's registration lookup.
  int table_lock_exclusive_by_name(DB_INSTANCE* inst, const VYRWCHAR* table);
  int table_unlock_by_name(DB_INSTANCE* inst, const VYRWCHAR* table);
  // Shared table locks on all the registrations in one batch inside the user's
  // transaction; the first conflict undoes the batch and raises "Unable to lock table with
  // registration id <n>" (its code is the answer).
  int table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids) override;
  // All locks of one kind a connection holds; nothing without the tables or on a
  // read-only connection.
  int layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;
  int state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;
  int table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;
  int object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;

  // --- lock rows are read back by the family's scans (vyr::cli::LockScanStore): rows of
  // dead connections are reported too; a state's mark likewise.

  // --- registrations (mss_sm_registrations.cpp): rows of VYR_table_registry read into
  // registration records for the shared-state manager's registration cache, -220 when no
  // row matches.
  int registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) override;
  // By database, owner and table; a keyset table ("##keyset_...") is never registered.
  int registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                const VYRWCHAR* table, DB_REGINFO* out) override;
  // By a qualified name ([database.][owner.]table, the current user the default owner).
  int registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* qualified, DB_REGINFO* out);
  // The registry read matches bare names under the database's case rule; so does the
  // cache, or a bracketed or quoted name would read the registry on every look-up.
  bool names_equal(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) override {
    return db_registry_parts_equal(inst, a, b);
  }
  int registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) override {
    return DB_registration_scan(inst, start, out);
  }
  // A registration's ids (row ids, XML document ids), taken from and given back to its
  // generator i<n> in the registration's database and owner schema on the autonomous
  // connection (mss_sm_ids.cpp): `count` ids of a type (0: the generator's base only);
  // -37 when the generator is missing.
  int registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t registration_id,
                           int32_t id_type, int64_t count, int64_t* first, int64_t* obtained) override;
  int registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                              int32_t registration_id, int32_t id_type, int64_t first, int64_t count) override;
  int registration_ids_set_base(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                int32_t registration_id, int32_t id_type, int64_t next) override {
    return db_generator_set_base(inst, id_type, database, owner, registration_id, next);
  }
  // The id of a registration's XML column by its name (compared as the database compares
  // names); -343 when the registration has no such column.
  int xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t* column_id) override;
  // The largest document id in an XML column's document table, 0 when it holds none.
  int xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id, int64_t* id) override;
  // The table of a layer by its id from the layers table, -20 when there is none: a
  // binary layer's feature ids are its registration's row ids.
  int layer_table(DB_INSTANCE* inst, int32_t layer_id, VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table) override;
  int registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                             int32_t registration_id, int32_t id_type, int64_t base) override {
    return db_generator_reset(inst, id_type, database, owner, registration_id, base);
  }

 private:
  // The first registration the condition (the text after WHERE) selects; a lost
  // connection is reconnected and the read made again, three attempts in all.
  int registration_get_by_where(DB_INSTANCE* inst, const std::u16string& condition, DB_REGINFO* out);
};

// The root's store (the root registered by instance/mss_services.cpp), through which the
// back-end's own code calls the store.
SqlServerSharedStateStore& db_shared_state_store();

}  // namespace vyr::sqlserver

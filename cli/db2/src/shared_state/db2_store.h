// DB2's shared-state store: the rows the shared-state manager keeps in DB2's tables of
// the admin schema (locks, process rows, change stamps), the catalogue sequences, the
// registrations' id generators, changed through the engine's procedures on the
// autonomous connection; reads are plain queries. An instance whose open found the
// engine's tables has them: without them the deletes and the purge run nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/db2_names.h"

#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/lock_scans.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/dbtune_records.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

// The lock scans' table names and server level (db2_store_locks.cpp).
const vyr::cli::LockScanPolicy& db_lock_scan_policy();

class Db2SharedStateStore : public vyr::cli::LockScanStore {
 public:
  Db2SharedStateStore() : vyr::cli::LockScanStore(db_lock_scan_policy()) {}
  int has_system_tables(DB_INSTANCE* inst) override { return inst ? inst->has_system_tables : 0; }
  int is_read_only(DB_INSTANCE* inst) override { return inst ? inst->read_only : 0; }
  const DB_SERVER_CONFIG* server_config(DB_INSTANCE* inst) override { return inst ? inst->server_config : nullptr; }
  // A proxy session's id while one is in effect, else the connection's.
  int32_t current_vyr_id(DB_INSTANCE* inst) override {
    if (!inst) return 0;
    return inst->proxy_vyr_id ? inst->proxy_vyr_id : inst->vyr_id;
  }
  void set_vyr_id(DB_INSTANCE* inst, int32_t id) override {
    if (inst) inst->vyr_id = id;
  }
  int dbms_current_time(DB_INSTANCE* inst, int64_t* now) override { return DB_dbms_current_time(inst, now); }

  // --- set-up (db2_store_tables.cpp)
  // The catalogue sequences (each missing one made above its column's largest id) and
  // the shared-state tables (each missing one made with the storage settings), then a
  // commit; each failure is logged with the extended error and returned.
  int shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) override;
  // vyr_purge_pinfo with the instance's database; nothing without the engine's tables.
  int lock_and_process_tables_purge(DB_INSTANCE* inst) override;

  // --- older layouts of the shared-state tables (db2_store_layout.cpp)
  // lock_time added to a lock table made before it.
  int lock_time_column_add(DB_INSTANCE* inst, SystemTable table);
  // PROCESS_INFORMATION's layout: -439 when it still holds the unique constraint
  // process_uk, -56 when app_id is narrower than 128 characters (checked after the
  // constraint), 0 when current; what it finds is kept for the upgrade.
  int pinfo_table_check(DB_INSTANCE* inst);
  // The changes the check found: the constraint dropped, app_id widened.
  int pinfo_table_upgrade(DB_INSTANCE* inst);
  // The set-up's step for a table that was already there.
  int older_layout_upgrade(DB_INSTANCE* inst, SystemTable table);

  // --- process rows (db2_store_pinfo.cpp)
  // The next value of the connection-id sequence, or its negative code.
  int vyr_id_get(DB_INSTANCE* inst) override;
  int pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect, const char* sysname,
                   const char* nodename, int32_t xdr) override;
  // The connection's own id deletes its proxy sessions' rows first.
  int pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) override;
  int pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) override;
  int pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) override;
  int pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) override;
  int pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) override;

  // --- figures (db2_store_tables.cpp)
  int row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) override;
  int largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) override;
  // The next value of the catalogue sequence of an object-id type (5-11); -1 for another.
  int object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) override;
  // The state of the admin user's DEFAULT version.
  int default_state_get(DB_INSTANCE* inst, int64_t* state_id) override;

  // --- locks (db2_store_locks.cpp): 0, -48 not held, -49 conflict, or the code of a
  // failed call. The connection's own id removes its proxy sessions' locks first.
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
  // Shared table locks, 180 registrations a call, one commit after the last.
  int table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids) override;
  int object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) override;
  // A lock not held is no failure.
  int object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) override;
  int object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) override;

  // --- a registration's ids (db2_store_ids.cpp), from its generator I<n> in the
  // registration's database and owner schema; -37 when the generator or its id type is
  // missing.
  int registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t registration_id,
                           int32_t id_type, int64_t count, int64_t* first, int64_t* obtained) override;
  int registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                              int32_t registration_id, int32_t id_type, int64_t first, int64_t count) override;
  int registration_ids_set_base(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                int32_t registration_id, int32_t id_type, int64_t next) override;
  int registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                             int32_t registration_id, int32_t id_type, int64_t base) override;
  // The row-id generator of a registration of the current user, started above the
  // table's largest row id; -96 for another user's.
  int registration_ids_init(DB_INSTANCE* inst, const DB_REGINFO* registration) override;
  // After a registration was written: one with engine row ids gets its row-id generator
  // when it has none (made by the table's owner, started above the table's and its adds
  // table's largest row id), and a generator below the registration's minimum id is
  // moved up to it.
  int registration_written(DB_INSTANCE* inst, const DB_REGINFO* registration) override;
  // The largest document id of an XML column's document table in the registration's
  // database and owner schema (0 when it holds none).
  int xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id, int64_t* id) override;
  // One raster (band 0) or band (band 1) id from the generator of the column's
  // registration, taken one at a time; the column's owner makes a missing one from
  // start(); -1 for another user's missing generator or one that cannot be made.
  int raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                     int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user, int64_t* id) override;
  // The column's raster or band ids removed from its registration's generator when the
  // current user owns the column; 0 for another user's.
  int raster_ids_drop(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band) override;

  // --- change stamps and registry reads (db2_store_stamps.cpp)
  // The five catalogue stamps from TABLES_MODIFIED (its HISTORICAL_ARCHIVES row aside).
  int tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) override;
  // vyr_upd_lastMod stamps the table with *when, which gets the stored time.
  int table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) override;
  // The lineage's stamp and the instance's (lineage -1), both rows read; without the
  // engine's tables 1 and 0.
  int lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp,
                                     int64_t* tree_stamp) override;
  int lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) override;
  // A registry row by id or by its three name parts; -220 when there is none. A view
  // name whose view is gone comes back empty.
  int registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) override;
  int registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                const VYRWCHAR* table, DB_REGINFO* out) override;
  // A registration's XML column by its name; -343 when it has none of that name.
  int xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t* column_id) override;
  // The table of a layer (its feature ids are its registration's row ids); -20 when the
  // layer is none.
  int layer_table(DB_INSTANCE* inst, int32_t layer_id, VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table) override;
};

// The probe's answer for a constraint the table holds.
constexpr int kDb2ConstraintExists = -439;
// -439 when the table holds the constraint, 0 when not, -51 when the catalogue cannot
// be read (the extended error and the log say why).
int db_constraint_exists(DB_INSTANCE* inst, std::u16string_view schema, std::u16string_view table,
                         std::u16string_view constraint);

// The root's store (the root registered by instance/db2_services.cpp), through which the
// back-end's own code calls it.
Db2SharedStateStore& db_shared_state_store();

}  // namespace vyr::db2

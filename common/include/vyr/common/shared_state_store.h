// What the shared-state manager (the SM_ exports, written once in the common library)
// asks of a DBMS: one store per back-end, handed over through the back-end's root
// object (BackendServices::shared_state_store). Every call runs on the connection's
// bookkeeping session and ends its transaction before returning. Results: 0 or a
// negative product code. Everything past the connection has the answer of a back-end
// that keeps no such rows, QO_FUNCTION_NOT_SUPPORTED, so a store overrides only what its
// DBMS keeps.
#pragma once

#include <cstdint>

#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/core/wstring.h"
#include "vyr/dbtune_records.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

struct DB_SERVER_CONFIG;
struct SmScanState;  // a store's open scan (lock or process rows), owned by the store

namespace vyr::sm {

// Lock scans: mode 1 opens (filter selects rows), 2 next, 3 close; -4 at the end (the
// scan is then closed), -14 for mode 2 without an open scan.
enum SmLockFilter : int32_t {
  SM_FILTER_NONE = 0,
  SM_FILTER_LAYER = 1,         // layer_id = value
  SM_FILTER_STATE = 2,         // state_id = value
  SM_FILTER_REGISTRATION = 3,  // registration_id = value
  SM_FILTER_EXAMPLE = 4,       // the non-zero ids of an object-lock example
};

// The shared tables whose rows SM_shared_info counts.
enum SmCountedTable : int32_t {
  SM_COUNT_PROCESSES = 0,
  SM_COUNT_LAYER_LOCKS = 1,
  SM_COUNT_LAYERS = 2,
  SM_COUNT_REGISTRATIONS = 3,
  SM_COUNT_STATE_LOCKS = 4,
  SM_COUNT_TABLE_LOCKS = 5,
  SM_COUNT_OBJECT_LOCKS = 6,
};

// The ids whose largest value SM_shared_info answers.
enum SmLargestId : int32_t {
  SM_LARGEST_LAYER_ID = 0,
  SM_LARGEST_REGISTRATION_ID = 1,
  SM_LARGEST_RASTERCOLUMN_ID = 2,
};

// The defaults name no parameter they do not use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class SharedStateStore {
 public:
  virtual ~SharedStateStore() = default;

  // ---- the connection ----
  virtual int has_system_tables(DB_INSTANCE* inst) = 0;  // 1 when the engine's tables are present
  virtual int is_read_only(DB_INSTANCE* inst) = 0;       // 1 for a read-only session
  virtual const DB_SERVER_CONFIG* server_config(DB_INSTANCE* inst) = 0;  // null when none was given
  virtual int32_t current_vyr_id(DB_INSTANCE* inst) = 0;  // the id in effect (a proxy session's or the own)
  virtual void set_vyr_id(DB_INSTANCE* inst, int32_t id) = 0;

  // ---- set-up ----
  // Generators and shared-state tables made present (listener start and set-up).
  virtual int shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) { return QO_FUNCTION_NOT_SUPPORTED; }
  // Removes the process rows and locks of connections that are gone.
  virtual int lock_and_process_tables_purge(DB_INSTANCE* inst) { return QO_FUNCTION_NOT_SUPPORTED; }
  // The upgrade hand-over of the set-up driver (SM_convert).
  virtual int shared_state_convert(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old,
                                   VYR_ERRLOG* log) { return QO_FUNCTION_NOT_SUPPORTED; }

  // ---- process rows ----
  virtual int vyr_id_get(DB_INSTANCE* inst) { return QO_FUNCTION_NOT_SUPPORTED; }  // a new connection id, or a negative code
  virtual int pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect,
                           const char* sysname, const char* nodename, int32_t xdr) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) { return QO_FUNCTION_NOT_SUPPORTED; }         // -97 none
  virtual int pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) { return QO_FUNCTION_NOT_SUPPORTED; }  // -97 none
  // mode 1 first, 2 next, 3 close; -4 after the last row (the scan is then closed), -14
  // for mode 2 without an open scan.
  virtual int pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) { return QO_FUNCTION_NOT_SUPPORTED; }

  // ---- numbers ----
  virtual int row_count(DB_INSTANCE* inst, SmCountedTable table, int64_t* count) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int largest_id(DB_INSTANCE* inst, SmLargestId which, int64_t* id) { return QO_FUNCTION_NOT_SUPPORTED; }
  // One new id of an object-id type from the instance's generator.
  virtual int object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) { return QO_FUNCTION_NOT_SUPPORTED; }
  // State id of the admin's DEFAULT version.
  virtual int default_state_get(DB_INSTANCE* inst, int64_t* state_id) { return QO_FUNCTION_NOT_SUPPORTED; }

  // ---- change stamps ----
  virtual int tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) { return QO_FUNCTION_NOT_SUPPORTED; }
  // Stamps one catalogue table (SmStampIndex) with *when; the stored stamp comes back.
  virtual int table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp,
                                             int64_t* tree_stamp) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) { return QO_FUNCTION_NOT_SUPPORTED; }
  // What the connection's open read already (handed over once); a non-zero code when
  // it read nothing.
  virtual int opening_reads_take(DB_INSTANCE* inst, SmOpeningReads* out) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int dbms_current_time(DB_INSTANCE* inst, int64_t* now) { return QO_FUNCTION_NOT_SUPPORTED; }

  // ---- locks (kinds as in the lock records; -49 conflict, -48 not held) ----
  virtual int layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx,
                             int64_t miny, int64_t maxx, int64_t maxy) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx,
                                int64_t miny, int64_t maxx, int64_t maxy) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) { return QO_FUNCTION_NOT_SUPPORTED; }

  // Lock scans, see SmLockFilter.
  virtual int layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_LAYER_LOCK* row,
                               SmScanState** scan) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_STATE_LOCK* row,
                               SmScanState** scan) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_TABLE_LOCK* row,
                               SmScanState** scan) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example, SM_OBJECT_LOCK* row,
                                SmScanState** scan) { return QO_FUNCTION_NOT_SUPPORTED; }

  // ---- registrations ----
  // -220 when not registered.
  virtual int registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                        const VYRWCHAR* table, DB_REGINFO* out) { return QO_FUNCTION_NOT_SUPPORTED; }
  // Registry scans: start 1 first, 0 next; -4 after the last row. By a bitmap of
  // registration ids (null: every row), every row, or the registrations changed between
  // two states of a lineage.
  virtual int registration_scan_by_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap,
                                          DB_REGINFO* out) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                         int64_t lineage, DB_REGINFO* out) { return QO_FUNCTION_NOT_SUPPORTED; }
  // count ids of a type (2 row ids, 1000 + column id XML ids) from the registration's
  // generator (named by the registration's database, where the DBMS has several, and
  // owner); count 0 asks for its base. -37/-471 when the generator is missing.
  virtual int registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                   int32_t registration_id, int32_t id_type, int64_t count, int64_t* first,
                                   int64_t* obtained) {
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  virtual int registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                      int32_t registration_id, int32_t id_type, int64_t first, int64_t count) {
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // Creates the generators a registration lacks when the current user owns its table;
  // -96 for another user. Asked once a generator answered -37.
  virtual int registration_ids_init(DB_INSTANCE* inst, const DB_REGINFO* registration) { return QO_FUNCTION_NOT_SUPPORTED; }
  // After a registration was written: the id generators it needs and lacks, made where
  // the back-end keeps them apart from the table (none elsewhere).
  virtual int registration_written(DB_INSTANCE* inst, const DB_REGINFO* registration) { return 0; }
  // The generator's next id set (a registration's rows renumbered) or reset to `base`.
  virtual int registration_ids_set_base(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                        int32_t registration_id, int32_t id_type, int64_t next) {
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  virtual int registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                     int32_t registration_id, int32_t id_type, int64_t base) {
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // The next id of a raster column's raster (band 0) or band (band 1) generator. A
  // missing generator is made by the column's owner from start(user, column), the first
  // id to give; -1 for a generator that another user's column lacks or that cannot be made.
  virtual int raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                             int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user,
                             int64_t* id) { return QO_FUNCTION_NOT_SUPPORTED; }
  // The next feature id of a layer (n 1), or the id the next draw hands out (n 0), where
  // the back-end keeps a generator per layer apart from its table's registration; a
  // missing generator is made by the layer's owner above the layer's highest feature id.
  // -83 where feature ids are the registration's row ids.
  virtual int layer_fid_next(DB_INSTANCE* inst, int32_t layer_id, int64_t n, int64_t* id) {
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // The feature ids of the layer that the connection drew and did not hand out are
  // dropped (the layer emptied, removed or its registration written).
  virtual void layer_fids_forget(DB_INSTANCE* inst, int32_t layer_id) {}
  // Drops the layer's feature-id generator when the current user owns the layer; one
  // already gone is no failure. 0 where feature ids are the registration's row ids.
  virtual int layer_fids_drop(DB_INSTANCE* inst, int32_t layer_id) { return 0; }
  // Drops the column's generator when the current user owns the column.
  virtual int raster_ids_drop(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band) {
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // The largest document id stored for an XML column (0 when it has none).
  virtual int xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id,
                                 int64_t* id) { return QO_FUNCTION_NOT_SUPPORTED; }
  // Id of an XML column of a registration by name (case ignored); -343 when none.
  virtual int xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column,
                            int32_t* column_id) { return QO_FUNCTION_NOT_SUPPORTED; }
  // The table of a layer by its id (outputs of DB_REGINFO_NAME_LEN, DB_REGINFO_NAME_LEN
  // and DB_REGINFO_TABLE_LEN); -20 when there is none.
  virtual int layer_table(DB_INSTANCE* inst, int32_t layer_id, VYRWCHAR* database, VYRWCHAR* owner,
                          VYRWCHAR* table) { return QO_FUNCTION_NOT_SUPPORTED; }

  // True when two parts of table names (database, owner or table) name the same part
  // under the DBMS's rules: the registration cache's key. Exact by default; a DBMS whose
  // registry read matches names without case says so here, or its cache misses on every
  // name spelled otherwise than the registry row.
  virtual bool names_equal(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
    return MUB_wstrcmp(a, b) == 0;
  }
  // Names: [database.][owner.]table split with the current user as default owner
  // (outputs of DB_REGINFO_NAME_LEN, DB_REGINFO_NAME_LEN and DB_REGINFO_TABLE_LEN), and
  // the full name made of the three parts (DB_ARCHIVE_TABLE_LEN).
  virtual int table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                               VYRWCHAR* table) { return QO_FUNCTION_NOT_SUPPORTED; }
  virtual int table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                              VYRWCHAR* out) { return QO_FUNCTION_NOT_SUPPORTED; }
  // The archive record of an archiving registration (archiving id above 0) or of a
  // history registration; -414 when there is none.
  virtual int archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id,
                               DB_ARCHIVE_INFO* out) { return QO_FUNCTION_NOT_SUPPORTED; }
};
#pragma GCC diagnostic pop

}  // namespace vyr::sm

// Oracle's shared-state store: what the shared-state manager asks of the DBMS, answered
// from the admin schema's tables and through its packages (pinfo_util and the rest). The
// back-end's root hands it to the manager; no SM_ export is defined here.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// The engine's tables are there and the database is writable: the shared state keeps
// its rows.
bool db_shared_rows_kept(const DB_INSTANCE* inst);

// Takes one token off the start-up pipe, without waiting, and cleans up after the
// connection it names; an empty pipe is success. Nothing without the engine's tables or
// on a read-only database.
int32_t db_purge_hanging_entries(DB_INSTANCE* inst);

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
  // The upgrade's walk over every registration (ora_convert.cpp): missing row-id,
  // feature-id and raster sequences made after the highest id in use, outdated
  // multiversioned views made again. 0; -25 without the upgrade's privileges; the first
  // failure that stopped the walk.
  int shared_state_convert(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old,
                           VYR_ERRLOG* log) override;

  // The process rows (ora_pinfo.cpp). Names go to the DBMS as wide texts; booleans as 'Y'
  // or 'N'.
  int vyr_id_get(DB_INSTANCE* inst) override;
  int pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect, const char* sysname,
                   const char* nodename, int32_t xdr) override;
  int pinfo_insert_for_proxy(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect,
                             const char* sysname, const char* nodename, int32_t xdr, int32_t proxy,
                             int32_t parent_vyr_id);
  int pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) override;
  int pinfo_delete_by_pid(DB_INSTANCE* inst, int32_t id);
  int pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) override;
  // A row by connection id or server process id: -97 without one, -37 without the table.
  int pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) override;
  int pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) override;
  // Mode 1 opens and gives the first row, 2 the next (-14 without an open scan), 3 closes;
  // -4 after the last row, the scan then closed as after any failure.
  int pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) override;

  // Clean-up after connections that are gone (ora_cleanup.cpp). Every other connection
  // whose lock is free is logged off, then the lock rows of connections without a process
  // row go. Nothing without the engine's tables or on a read-only database.
  int dead_connections_purge(DB_INSTANCE* inst);
  // The rows of gone connections: by the purge above below release 100000, else through
  // pinfo_util.purge_unused of the admin schema.
  int shared_tables_purge_unused(DB_INSTANCE* inst);
  // At disconnect: a direct connection's own row goes (a listener's server keeps its
  // own); the user's other connections whose lock is free are logged off.
  int disconnect_cleanup(DB_INSTANCE* inst);

  // Whether the connection may execute the built-in packages the shared state relies on
  // (pipes, user locks, the instance number; ora_privileges.cpp): 0 when every member may
  // be executed; -904 without EXECUTE, -903 when the admin user holds it only through a
  // role (its test procedure does not compile), both with the package's name in
  // *package; -51 for another failure.
  int system_privileges_check(DB_INSTANCE* inst, int32_t pid, std::string* package);
  // The same test over what the ST_Geometry type calls (DBMS_UTILITY, DBMS_SQL, DBMS_LOB,
  // UTL_RAW, and DBMS_CRYPTO for the admin user only); a member it cannot see is -904 at
  // once, without making Oracle's error the instance's.
  int st_geometry_privileges_check(DB_INSTANCE* inst, int32_t pid, std::string* package);

  // The sequences every id of the instance comes from (ora_sequences.cpp). Creates and
  // grants SELECT to PUBLIC, through a procedure of the owner when another user owns it
  // (the names must then be plain identifiers, -66 otherwise). -901 when the name is in
  // use, -51 for another failure of the creation.
  int sequence_create(DB_INSTANCE* inst, const std::u16string& name, int64_t increment, int64_t start,
                      int64_t max_value, bool cycle, int32_t cache);
  // 0; -25 without the privilege; -37 when there is no such sequence; else -51.
  int sequence_drop(DB_INSTANCE* inst, const std::u16string& name);
  // 0 when it exists (ORA-8002 too: only this session has not used it yet), -900 when not,
  // else the statement layer's code.
  int sequence_exists(DB_INSTANCE* inst, const std::u16string& name);
  // -900 when there is no such sequence, -51 for another failure.
  int sequence_get_nextval(DB_INSTANCE* inst, const std::u16string& name, int64_t* value);
  // Drops (a missing sequence is fine) and creates.
  int sequence_recreate(DB_INSTANCE* inst, const std::u16string& name, int64_t increment, int64_t start,
                        int64_t max_value, bool cycle, int32_t cache);
  // The current value; a session that has not used the sequence yet reads the last number
  // the dictionary holds. -900 when there is no such sequence.
  int sequence_get_currval(DB_INSTANCE* inst, const std::u16string& name, int64_t* value);
  // The names of the per-object sequences, owner first: feature ids "<owner>.I<layer>",
  // row ids "<owner>.R<registration>", raster ids "<owner>.VYR_RID_<column>" and band ids
  // "<owner>.VYR_BID_<column>".
  static std::u16string fid_sequence_make_name(const std::u16string& owner, uint32_t layer_id);
  static std::u16string rowid_sequence_make_name(const std::u16string& owner, uint32_t registration_id);
  // A registration's row-id block: 1 id a draw for one-at-a-time ids (flag 0x1000), else 16.
  static int32_t rowid_block_size(const DB_REGINFO& reg) { return (reg.object_flags & 0x1000) ? 1 : 16; }
  static std::u16string raster_sequence_make_name(const std::u16string& owner, uint32_t column_id, bool bands);
  // A raster column's raster (band 0) or band (band 1) ids from its sequence. Only the
  // column's owner makes a missing one, to start at start(user, column); for anyone else
  // the id is refused (-1). The drop leaves a missing sequence and another owner's alone.
  int raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                     int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user, int64_t* id) override;
  int raster_ids_drop(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band) override;
  // A binary layer's feature ids from <owner>.I<layer> (increment 10), made by the
  // layer's owner when missing, to start above the layer's highest feature id and not
  // below its minimum id; -900 when another user's layer lacks it.
  int layer_fid_next(DB_INSTANCE* inst, int32_t layer_id, int64_t n, int64_t* id) override;
  void layer_fids_forget(DB_INSTANCE* inst, int32_t layer_id) override;
  int layer_fids_drop(DB_INSTANCE* inst, int32_t layer_id) override;

  // Figures and stamps (ora_counts.cpp). The stamps are the DATEs of
  // vyr_tables_modified, local time, as seconds since 1970.
  int row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) override;
  int largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) override;
  // The next value of the admin schema's generator of an object-id type: metadata rows
  // (10) and locators (11), the manager's items 16 and 17.
  int object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) override;
  int tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) override;
  // Stamps written (ora_stamps.cpp): a catalogue table's through
  // vyr_util.set_table_last_modified, a lineage's through version_util.touch_lineage,
  // an instance's row of VYR.instances in its own transaction, a second past the stored
  // stamp at least. Read back: a lineage's stamp (1 without a row) with the tree's.
  int dbms_current_time(DB_INSTANCE* inst, int64_t* now) override;
  int table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) override;
  int lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp,
                                     int64_t* tree_stamp) override;
  int lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) override;
  int32_t instance_time_last_modified_set(DB_INSTANCE* inst, const std::u16string& instance, int64_t when);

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
  // Every lock of a connection in one call (by its vyr_id before release 93004).
  int all_locks_delete(DB_INSTANCE* inst, int32_t vyr_id);
  // Shared locks on the registrations, in one add_table_lock_list call (-1008 when the
  // installed lock_util lacks it).
  int table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids) override;

  // Conversion locks of a registered table, by its name (ora_conversion_locks.cpp): the
  // user lock "VYR_Conversion_ID#<registration>" taken without waiting, with the
  // connection's exclusive table lock (-49 when another session converts it), and both
  // given back after waiting TLMINTERVAL, at most 5 s.
  int32_t conversion_lock_add(DB_INSTANCE* inst, const VYRWCHAR* table);
  int32_t conversion_lock_release(DB_INSTANCE* inst, const VYRWCHAR* table);

  // Lock rows read back (ora_lock_scans.cpp), the finds' values bound.
  int layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_LAYER_LOCK* row,
                       SmScanState** scan) override;
  int state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_STATE_LOCK* row,
                       SmScanState** scan) override;
  int table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_TABLE_LOCK* row,
                       SmScanState** scan) override;
  int object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example, SM_OBJECT_LOCK* row,
                        SmScanState** scan) override;
  int state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked) override;

  // XML document ids (ora_xml_ids.cpp): a column's ids come ten at a time from its
  // sequence xml_doc<n>_id_generator in the owner's schema, which the owner makes after
  // the highest stored id when it is missing; ids a block did not hand out are lost.
  int registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t registration_id,
                           int32_t id_type, int64_t count, int64_t* first, int64_t* obtained) override;
  int registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                              int32_t registration_id, int32_t id_type, int64_t first, int64_t count) override;
  // The column's generator made again (by the current user) to start at `base`.
  int registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                             int32_t registration_id, int32_t id_type, int64_t base) override;
  int xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t* column_id) override;
  int xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id, int64_t* id) override;

  // Row ids of registrations whose ids the engine hands out (ora_rowid_pipe.cpp).
  // One range off the registration's pipe, without waiting: -950 when it holds none.
  int32_t rowid_pipe_receive(DB_INSTANCE* inst, int32_t registration_id, int64_t* first, int64_t* count);
  // Parks a range on the pipe (waiting at most 4 s for room).
  int32_t rowid_pipe_send(DB_INSTANCE* inst, int32_t registration_id, int64_t first, int64_t count);
  // Drops every range the pipe holds; an empty pipe is done.
  int32_t rowid_pipe_drain(DB_INSTANCE* inst, int32_t registration_id);
  // Up to `wanted` ids from the pipe (asked only when more than 600 s have passed since
  // *last_empty, the caller's time the pipe was last found empty, which an empty pipe
  // sets to now), else ceil(wanted / block) contiguous blocks of the sequence, which the
  // table's owner creates when it is missing. *first 0 and *count 0 for none wanted.
  int32_t rowid_range_get(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t wanted, int32_t block, int64_t now,
                          int64_t* last_empty, int64_t* first, int64_t* count);
  // Brings R<n> up to the registration's minimum id: within 10,000 ids by drawing blocks
  // (the ids from the minimum on parked on the pipe), further by making it again there.
  int32_t rowid_sequence_advance(DB_INSTANCE* inst, const DB_REGINFO& reg);
  // R<n>'s increment made 1 (NOCACHE) for a registration whose ids go one at a time, else
  // 16; the block drawn before a change to 1 is parked.
  int32_t rowid_sequence_set_increment(DB_INSTANCE* inst, const DB_REGINFO& reg);
  // R<n> back at the registration's minimum id after its rows went wholesale: the pipe
  // drained and the sequence made again with the increment of its flag. A cluster
  // database keeps R<n> as it is (its instances cache blocks of their own).
  int32_t rowid_sequence_reset(DB_INSTANCE* inst, const DB_REGINFO& reg);
  // The highest value of a column (0 for an empty table); -37 without the table.
  int32_t column_get_max_id(DB_INSTANCE* inst, const std::u16string& table, const char16_t* column, int64_t* id);

 private:
  // Rows of a table of the admin schema (ora_shared_tables.cpp): -37 when it does not
  // exist.
  int table_get_row_count(DB_INSTANCE* inst, const std::u16string& table, int64_t* count);
};

// The root's store (the root registered by instance/ora_services.cpp), through which the
// back-end's own code calls the store.
OraSharedStateStore& db_shared_state_store();

}  // namespace vyr::ora

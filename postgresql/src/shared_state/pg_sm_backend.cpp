// The back-end side of the shared-state manager: its DBS_ operations answered by this
// back-end's lock, process, stamp and set-up code.
#include "sm_backend.h"

#include "pg_dbms.h"
#include "pg_lock_scans.h"
#include "pg_locks.h"
#include "pg_pinfo.h"
#include "pg_shared_tables.h"
#include "pg_systab_util.h"
#include "pg_text.h"
#include "vyr/errors.h"

namespace vyr::sm {

// A null instance answers 0, the same as an instance without the admin tables, so a caller may
// test this first and skip its own null check.
int DBS_has_system_tables(DB_INSTANCE* inst) { return inst && inst->open.system_tables ? 1 : 0; }
int DBS_is_read_only(DB_INSTANCE* inst) { return inst && inst->open.read_only ? 1 : 0; }
// Hands out the pointer the instance holds, not a copy, so the caller must not free it.
const DB_SERVER_CONFIG* DBS_server_config(DB_INSTANCE* inst) { return inst ? inst->open.config : nullptr; }
int32_t DBS_current_vyr_id(DB_INSTANCE* inst) { return pg::db_get_current_vyr_id(inst); }
void DBS_set_vyr_id(DB_INSTANCE* inst, int32_t id) { pg::db_set_vyr_id(inst, id); }

// Goes to the set-up driver's DB_ entry point, not to a pg:: function like its neighbours, and
// returns its code unchanged.
int DBS_shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return DB_instance_shared_memory_create(inst, st);
}
// The pg:: qualifier is essential here and in the wrappers below: both namespaces use the same
// function names, so an unqualified call would find this function itself and recurse without end.
int DBS_lock_and_process_tables_purge(DB_INSTANCE* inst) { return pg::DBS_lock_and_process_tables_purge(inst); }

// Id and error share the return value: a negative result is a code, anything else the id to pass
// to DBS_pinfo_insert.
int DBS_vyr_id_get(DB_INSTANCE* inst) { return pg::DBS_vyr_id_get(inst); }
int DBS_pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect,
                     const char* sysname, const char* nodename, int32_t xdr) {
  return pg::DBS_pinfo_insert(inst, vyr_id, server_id, direct_connect, sysname, nodename, xdr);
}
int DBS_pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) { return pg::DBS_pinfo_delete(inst, vyr_id); }
int DBS_pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) { return pg::DBS_pinfo_update(inst, info); }
int DBS_pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) {
  return pg::DBS_pinfo_get_by_id(inst, vyr_id, info);
}
int DBS_pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) {
  return pg::DBS_pinfo_get_by_server(inst, server_id, info);
}
// *scan carries the open scan from one call to the next, so a caller hands the same variable back
// until the scan has ended.
int DBS_pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) {
  return pg::DBS_pinfo_scan(inst, mode, row, scan);
}

// The array bound is documentation: the parameter is a plain pointer, so the caller must supply
// room for SM_STAMP_COUNT values.
int DBS_tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) {
  return pg::DBS_tables_get_last_modified(inst, stamps);
}

// Turns a stamp index into the qualified table name that the stamp code expects. Index 2, for
// example, touches vyr_xml_columns in the admin schema.
int DBS_table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) {
  // The order is a contract with DBS_tables_get_last_modified: entry i here must be the table
  // whose stamp is returned in stamps[i]. Reordering one side alone would make a touch show up
  // under another table.
  static const char* const kTables[SM_STAMP_COUNT] = {"vyr_layers", "vyr_table_registry", "vyr_xml_columns",
                                                      "vyr_raster_columns", "vyr_archives"};
  // The index is signed, so both ends are tested before it reaches kTables; -1 and SM_STAMP_COUNT
  // are both refused.
  if (!inst || which < 0 || which >= SM_STAMP_COUNT) return QO_INVALID_PARAM_VALUE;
  // Built as UTF-8 and then converted, because the stamp function takes UTF-16. The string is a
  // local that outlives the call, which keeps the c_str() pointer valid. With an admin schema
  // named "adm", index 0 gives "adm.vyr_layers".
  std::u16string name = pg::from_utf8(std::string(pg::db_admin_schema(inst)) + "." + kTables[which]);
  return pg::DBS_table_touch(inst, name.c_str(), when);
}

// One call fills two outputs, the lineage's own stamp and that of the whole tree, so a caller can
// check both without a second request.
int DBS_lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp, int64_t* tree_stamp) {
  return pg::DBS_lineage_time_last_modified_get(inst, lineage, stamp, tree_stamp);
}
int DBS_lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) {
  return pg::DBS_lineage_time_last_modified_set(inst, lineage, when);
}
int DBS_dbms_current_time(DB_INSTANCE* inst, int64_t* now) { return DB_dbms_current_time(inst, now); }

// The four bounds are passed for every kind, including kinds 0 and 1, which have no area. A
// conflict comes back as the return code, with no retry at this level.
int DBS_layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx,
                       int64_t miny, int64_t maxx, int64_t maxy) {
  return pg::DBS_layer_lock_add(inst, vyr_id, layer_id, kind, minx, miny, maxx, maxy);
}
int DBS_layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx,
                          int64_t miny, int64_t maxx, int64_t maxy) {
  return pg::DBS_layer_lock_modify(inst, vyr_id, layer_id, kind, minx, miny, maxx, maxy);
}
int DBS_layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) {
  return pg::DBS_layer_lock_delete(inst, vyr_id, layer_id, automatic);
}
int DBS_layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return pg::DBS_layer_locks_delete_user(inst, vyr_id);
}
int DBS_state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) {
  return pg::DBS_state_lock_add(inst, vyr_id, state_id, kind);
}
int DBS_state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) {
  return pg::DBS_state_lock_delete(inst, vyr_id, state_id, automatic);
}
int DBS_state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return pg::DBS_state_locks_delete_user(inst, vyr_id);
}
int DBS_state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked) {
  return pg::DBS_state_is_marked(inst, state_id, marked);
}
int DBS_table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind) {
  return pg::DBS_table_lock_add(inst, vyr_id, registration_id, kind);
}
int DBS_table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) {
  return pg::DBS_table_lock_delete(inst, vyr_id, registration_id);
}
int DBS_table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return pg::DBS_table_locks_delete_user(inst, vyr_id);
}
// ids must hold at least count entries. At 200 per round trip, 450 ids go out as 200, 200 and 50,
// and a refusal in the last batch also undoes the first two.
int DBS_table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids) {
  return pg::DBS_table_shared_schema_lock_add(inst, vyr_id, count, ids);
}
// The record is unpacked here, so null has to be caught before its fields are read. The kind
// travels as a separate argument and is not taken from the record.
int DBS_object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* l, int32_t kind) {
  if (!l) return QO_INVALID_POINTER;
  return pg::DBS_object_lock_add(inst, l->connection_id, l->object_id, l->object_type, l->application_id, kind);
}
// Passes the same four identifying fields in the same order as the add, so a record used to take a
// lock also names it for release.
int DBS_object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* l, int automatic) {
  if (!l) return QO_INVALID_POINTER;
  return pg::DBS_object_lock_delete(inst, l->connection_id, l->object_id, l->object_type, l->application_id,
                                    automatic);
}
int DBS_object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return pg::DBS_object_locks_delete_user(inst, vyr_id);
}

// filter selects the column and value is what it must equal: filter 1 with value 42 lists the
// locks on layer 42. value is 64 bits wide because the same parameter also carries state ids,
// which do not fit the 32 bits of layer and registration ids.
int DBS_layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_LAYER_LOCK* row,
                         SmScanState** scan) {
  return pg::DBS_layer_locks_scan(inst, mode, filter, value, row, scan);
}
int DBS_state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_STATE_LOCK* row,
                         SmScanState** scan) {
  return pg::DBS_state_locks_scan(inst, mode, filter, value, row, scan);
}
int DBS_table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_TABLE_LOCK* row,
                         SmScanState** scan) {
  return pg::DBS_table_locks_scan(inst, mode, filter, value, row, scan);
}
// Unlike the add and delete wrappers, this one lets a null example through, because no example is
// a valid request for all rows.
int DBS_object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example, SM_OBJECT_LOCK* row,
                          SmScanState** scan) {
  return pg::DBS_object_locks_scan(inst, mode, example, row, scan);
}

}  // namespace vyr::sm

// The shared-state manager's seam for the Teradata build. The light back-ends keep no
// process rows, locks, stamps or registrations in the DBMS: an open instance reports no
// system tables, so the manager hands out a local connection id and answers every
// lookup "not registered" without asking; everything it might still ask answers
// "not supported". An instance the open refused keeps its system-tables flag, and the
// manager's calls on it end in these "not supported" answers.
#include "sm_backend.h"
#include "sm_registration_backend.h"
#include "vyr/backend_api.h"
#include "td_instance.h"
#include "vyr/errors.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vyr::sm {

int DBS_has_system_tables(DB_INSTANCE* inst) {
  return inst && inst->system_tables ? 1 : 0;
}

int DBS_is_read_only(DB_INSTANCE* inst) {
  return 0;
}

const DB_SERVER_CONFIG* DBS_server_config(DB_INSTANCE* inst) {
  return inst ? inst->server_config : nullptr;
}

int32_t DBS_current_vyr_id(DB_INSTANCE* inst) {
  return vyr::teradata::db_get_current_vyr_id(inst);
}

void DBS_set_vyr_id(DB_INSTANCE* inst, int32_t id) {
  vyr::teradata::db_set_vyr_id(inst, id);
}

int DBS_shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_lock_and_process_tables_purge(DB_INSTANCE* inst) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_vyr_id_get(DB_INSTANCE* inst) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect, const char* sysname, const char* nodename, int32_t xdr) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp, int64_t* tree_stamp) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  return DB_dbms_current_time(inst, now);
}

int DBS_layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_object_lock_add(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int32_t kind) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_object_lock_delete(DB_INSTANCE* inst, const SM_OBJECT_LOCK* lock, int automatic) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_LAYER_LOCK* row, SmScanState** scan) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_STATE_LOCK* row, SmScanState** scan) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_TABLE_LOCK* row, SmScanState** scan) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example, SM_OBJECT_LOCK* row, SmScanState** scan) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table, DB_REGINFO* out) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* owner, int32_t registration_id, int32_t id_type, int64_t count, int64_t* first, int64_t* obtained) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* owner, int32_t registration_id, int32_t id_type, int64_t first, int64_t count) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t* column_id) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

int DBS_archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, DB_ARCHIVE_INFO* out) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

}  // namespace vyr::sm

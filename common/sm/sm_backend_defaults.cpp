// Stand-ins for the back-end side of the shared-state manager. Every back-end library
// defines these for real; the weak stand-ins only let a program link that takes these
// members of the common library without a back-end (nothing is shared: "not available").
#include "sm_backend.h"
#include "sm_registration_backend.h"

#define SM_WEAK __attribute__((weak))

namespace vyr::sm {

// The answer is a yes or no with 1 for yes, so "not available" is 0 here and not a negative code.
SM_WEAK int DBS_has_system_tables(DB_INSTANCE*) { return 0; }
SM_WEAK int DBS_is_read_only(DB_INSTANCE*) { return 0; }
SM_WEAK const DB_SERVER_CONFIG* DBS_server_config(DB_INSTANCE*) { return nullptr; }
// The return value is an id, not a result code; -1 stands for no id in effect.
SM_WEAK int32_t DBS_current_vyr_id(DB_INSTANCE*) { return -1; }
// The id is dropped, so DBS_current_vyr_id still answers -1 after a call.
SM_WEAK void DBS_set_vyr_id(DB_INSTANCE*, int32_t) {}
SM_WEAK int DBS_shared_state_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return -1008; }
SM_WEAK int DBS_lock_and_process_tables_purge(DB_INSTANCE*) { return -1008; }
// New id and error share the return value, so only the sign tells a caller that -1008 is no
// connection id.
SM_WEAK int DBS_vyr_id_get(DB_INSTANCE*) { return -1008; }
SM_WEAK int DBS_pinfo_insert(DB_INSTANCE*, int32_t, int32_t, int32_t, const char*, const char*, int32_t) { return -1008; }
SM_WEAK int DBS_pinfo_delete(DB_INSTANCE*, int32_t) { return -1008; }
SM_WEAK int DBS_pinfo_update(DB_INSTANCE*, const SM_PINFO*) { return -1008; }
SM_WEAK int DBS_pinfo_get_by_id(DB_INSTANCE*, int32_t, SM_PINFO*) { return -1008; }
SM_WEAK int DBS_pinfo_get_by_server(DB_INSTANCE*, int32_t, SM_PINFO*) { return -1008; }
// -1008 differs from the -4 that ends a scan, so a failed open is not taken for an empty table.
// *scan stays as the caller set it.
SM_WEAK int DBS_pinfo_scan(DB_INSTANCE*, int32_t, SM_PINFO*, SmScanState**) { return -1008; }
// The header's array parameter is adjusted to a pointer by the language, so this int64_t* declares
// the same function.
SM_WEAK int DBS_tables_get_last_modified(DB_INSTANCE*, int64_t*) { return -1008; }
SM_WEAK int DBS_table_touch(DB_INSTANCE*, int32_t, int64_t*) { return -1008; }
SM_WEAK int DBS_lineage_time_last_modified_get(DB_INSTANCE*, int64_t, int64_t*, int64_t*) { return -1008; }
SM_WEAK int DBS_dbms_current_time(DB_INSTANCE*, int64_t*) { return -1008; }
// Answering 0 would tell the caller it holds a lock that nobody recorded; -1008 is also distinct
// from -49, a conflict with another holder.
SM_WEAK int DBS_layer_lock_add(DB_INSTANCE*, int32_t, int32_t, int32_t, int64_t, int64_t, int64_t, int64_t) { return -1008; }
SM_WEAK int DBS_layer_lock_modify(DB_INSTANCE*, int32_t, int32_t, int32_t, int64_t, int64_t, int64_t, int64_t) { return -1008; }
SM_WEAK int DBS_layer_lock_delete(DB_INSTANCE*, int32_t, int32_t, int) { return -1008; }
SM_WEAK int DBS_layer_locks_delete_user(DB_INSTANCE*, int32_t) { return -1008; }
SM_WEAK int DBS_state_lock_add(DB_INSTANCE*, int32_t, int64_t, int32_t) { return -1008; }
SM_WEAK int DBS_state_lock_delete(DB_INSTANCE*, int32_t, int64_t, int) { return -1008; }
SM_WEAK int DBS_state_locks_delete_user(DB_INSTANCE*, int32_t) { return -1008; }
// *marked is left alone, so a failed call says nothing about the state.
SM_WEAK int DBS_state_is_marked(DB_INSTANCE*, int64_t, int32_t*) { return -1008; }
SM_WEAK int DBS_table_lock_add(DB_INSTANCE*, int32_t, int32_t, int32_t) { return -1008; }
SM_WEAK int DBS_table_lock_delete(DB_INSTANCE*, int32_t, int32_t) { return -1008; }
SM_WEAK int DBS_table_locks_delete_user(DB_INSTANCE*, int32_t) { return -1008; }
SM_WEAK int DBS_table_shared_schema_lock_add(DB_INSTANCE*, int32_t, int32_t, const int32_t*) { return -1008; }
SM_WEAK int DBS_object_lock_add(DB_INSTANCE*, const SM_OBJECT_LOCK*, int32_t) { return -1008; }
SM_WEAK int DBS_object_lock_delete(DB_INSTANCE*, const SM_OBJECT_LOCK*, int) { return -1008; }
SM_WEAK int DBS_object_locks_delete_user(DB_INSTANCE*, int32_t) { return -1008; }
// The four lock scans fail in every mode, closing (3) included, and leave *scan untouched.
SM_WEAK int DBS_layer_locks_scan(DB_INSTANCE*, int32_t, int32_t, int64_t, SM_LAYER_LOCK*, SmScanState**) { return -1008; }
SM_WEAK int DBS_state_locks_scan(DB_INSTANCE*, int32_t, int32_t, int64_t, SM_STATE_LOCK*, SmScanState**) { return -1008; }
SM_WEAK int DBS_table_locks_scan(DB_INSTANCE*, int32_t, int32_t, int64_t, SM_TABLE_LOCK*, SmScanState**) { return -1008; }
SM_WEAK int DBS_object_locks_scan(DB_INSTANCE*, int32_t, const SM_OBJECT_LOCK*, SM_OBJECT_LOCK*, SmScanState**) { return -1008; }

// The registration side's questions (sm_registration_backend.h).
SM_WEAK int DBS_registration_get_by_id(DB_INSTANCE*, int32_t, DB_REGINFO*) { return -1008; }
SM_WEAK int DBS_registration_get_by_parts(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*, DB_REGINFO*) {
  return -1008;
}
SM_WEAK int DBS_registration_ids_get(DB_INSTANCE*, const VYRWCHAR*, int32_t, int32_t, int64_t, int64_t*, int64_t*) {
  return -1008;
}
SM_WEAK int DBS_registration_ids_return(DB_INSTANCE*, const VYRWCHAR*, int32_t, int32_t, int64_t, int64_t) {
  return -1008;
}
SM_WEAK int DBS_xml_column_id(DB_INSTANCE*, int32_t, const VYRWCHAR*, int32_t*) { return -1008; }
SM_WEAK int DBS_table_parse_name(DB_INSTANCE*, const VYRWCHAR*, VYRWCHAR*, VYRWCHAR*, VYRWCHAR*) { return -1008; }
// Takes no connection, yet fails like the rest; the output buffer is not even terminated, so it
// must not be read as a name afterwards.
SM_WEAK int DBS_table_make_name(const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*, VYRWCHAR*) { return -1008; }
SM_WEAK int DBS_archive_get_info(DB_INSTANCE*, int32_t, int32_t, DB_ARCHIVE_INFO*) { return -1008; }

}  // namespace vyr::sm

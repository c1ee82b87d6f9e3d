// Fallbacks for the back-end exports the set-up code calls. They are weak: a back-end's
// own definition replaces each one when the library is linked, and a back-end that lacks
// one answers QO_OPERATION_NOT_AVAILABLE at that step instead of failing to link (the
// common library is linked whole into every back-end).
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

// C linkage keeps parameter types out of the symbol name, so the declarations in backend_api.h are
// what hold a back-end's definition to the same signature. With this fallback check_clients simply
// goes on, as it ignores the result.
VYR_EXPORT __attribute__((weak)) int DBS_user_purge_recyclebin(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// Callers take anything but 0 as missing privileges, so a back-end whose facts ask for the check
// but which does not define it refuses the operation.
VYR_EXPORT __attribute__((weak)) int DB_check_special_privileges(DB_INSTANCE*, int32_t) { return QO_OPERATION_NOT_AVAILABLE; }
// The code is neither 0, QO_SCHEMA_EXISTS nor QO_TABLE_NOEXIST, so install returns it without a
// message.
VYR_EXPORT __attribute__((weak)) int DB_check_user_schema(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// Callers report this as a version check that could not be made, which is a different message from
// an unsupported version.
VYR_EXPORT __attribute__((weak)) int DB_connection_is_dbms_ver_supported(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_coordinate_sys_load(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_dbms_get_id(void) { return QO_OPERATION_NOT_AVAILABLE; }
// None of the four buffers is written, so their contents mean nothing after this code.
VYR_EXPORT __attribute__((weak)) int DB_dbms_get_rev(char*, char*, char*, char*) { return QO_OPERATION_NOT_AVAILABLE; }
// The driver reads the result as a yes or no, and a non-zero code counts as yes. A back-end whose
// facts refuse case-sensitive databases therefore has to define this, or its set-up ends with
// QO_CASE_SENSITIVE_DATABASE.
VYR_EXPORT __attribute__((weak)) int DB_dbms_is_case_sensitive(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_dbtune_table_migrate(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*, DBTUNE_ERROR_INFO*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_archives_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_archives_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// Releases nothing, so a back-end that defines DB_instance_open needs its own version of this as
// well.
VYR_EXPORT __attribute__((weak)) int DB_instance_close(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_column_registry_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_column_registry_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_column_registry_table_upgrade(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_csys_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_csys_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_dbtune_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_dbtune_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// DB_project_instance_delete hands this code straight to its caller.
VYR_EXPORT __attribute__((weak)) int DB_instance_delete_project_instance(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// Reached with enable 0 in DB_version_constraints_enforce, which reports the code and returns it.
VYR_EXPORT __attribute__((weak)) int DB_instance_disable_version_constraints(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// By the time this answers, the log and the storage settings have already been prepared; the entry
// then reports the code and returns it.
VYR_EXPORT __attribute__((weak)) int DB_instance_enforce_version_constraints(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_functions_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_functions_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_geocol_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_geocol_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_geocol_view_create(DB_INSTANCE*, int) { return QO_OPERATION_NOT_AVAILABLE; }
// Leaves the name buffer as it was. DB_FixKWXProcedures zeroes its buffer beforehand, so the name
// reads as empty.
VYR_EXPORT __attribute__((weak)) int DB_instance_get_admin_user(DB_INSTANCE*, VYRWCHAR*) { return QO_OPERATION_NOT_AVAILABLE; }
// Leaves the name buffer as it was. In user_checks the zeroed buffer then gives an empty name,
// which does not match vyr and ends in QO_SETUP_WRONG_USER.
VYR_EXPORT __attribute__((weak)) int DB_instance_get_current_user(DB_INSTANCE*, VYRWCHAR*) { return QO_OPERATION_NOT_AVAILABLE; }
// The count stays 0, but check_clients looks at the code first and stops, so an unknown number of
// clients is not taken as none.
VYR_EXPORT __attribute__((weak)) int DB_instance_get_process_count(DB_INSTANCE*, int32_t, int32_t*) { return QO_OPERATION_NOT_AVAILABLE; }
// In effective_operation this is neither a found release nor a missing one. Install and upgrade
// end with QO_SETUP_RELEASE_FAILED, while the ST_GEOMETRY and ST_RASTER operations go on as
// requested.
VYR_EXPORT __attribute__((weak)) int DB_instance_get_release(DB_INSTANCE*, RELEASE_RECORD*) { return QO_OPERATION_NOT_AVAILABLE; }
// Returns a pointer and so has no code to give; the caller's record is left unfilled. user_checks
// ignores the null and prints from its cleared record.
VYR_EXPORT __attribute__((weak)) DB_XERR* DB_instance_get_xerr(DB_XERR*, DB_INSTANCE*) { return nullptr; }
// Stops both wendal_setup and open_sqlserver with the message about initializing the connection.
VYR_EXPORT __attribute__((weak)) int DB_instance_init(DB_INSTANCE*, DB_SERVER_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_instances_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_instances_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_kwx_schema_create(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_layer_stats_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_layer_stats_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_layer_stats_table_upgrade(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_layers_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
// upgrade takes 0 as present, so this code reads as not present and the message about an
// acceptable release is not printed.
VYR_EXPORT __attribute__((weak)) int DB_instance_layers_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_layers_table_upgrade(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_lineages_convert_iot_table(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_lineages_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*, int, int) { return QO_OPERATION_NOT_AVAILABLE; }
// Tested together with the layers table in upgrade: both must answer 0, so this fallback alone is
// enough to hold back the message and keep force_release_update as it was.
VYR_EXPORT __attribute__((weak)) int DB_instance_lineages_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_load_dbtune_table(DB_INSTANCE*, const VYRWCHAR*, int32_t) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_load_svr_config_table(DB_INSTANCE*, const DB_SERVER_CONFIG*, SERVER_CONFIG_PROPERTY*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_lock(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_logfile_pool_tables_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_logfile_pool_tables_exist(DB_INSTANCE*, int32_t) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_metadata_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_metadata_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_modified_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_modified_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_modified_table_grant(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_modified_table_upgrade(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// The instance pointer is not written, so a caller must look at the code before using it.
VYR_EXPORT __attribute__((weak)) int DB_instance_open(const char*, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*, DB_INSTANCE_HOOKS*, int32_t, DB_INSTANCE**, VYR_ERRLOG*) { return QO_OPERATION_NOT_AVAILABLE; }
// As with DB_instance_open, no instance is handed back and nothing is written to the error log.
VYR_EXPORT __attribute__((weak)) int DB_instance_open_as_dba(const char*, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*, DB_INSTANCE_HOOKS*, DB_INSTANCE**, VYR_ERRLOG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_rascol_constraint_upgrade(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_rascol_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_rascol_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_raster_tables_upgrade(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_registry_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_registry_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_registry_table_upgrade(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_release_table_create(DB_INSTANCE*, const RELEASE_RECORD*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_release_table_drop(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_release_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// wendal_setup ignores the result, so a PostGIS property that cannot be stored does not end the
// set-up.
VYR_EXPORT __attribute__((weak)) int DB_instance_set_property(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_shared_memory_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_spatial_ref_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_spatial_ref_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_spatial_ref_table_upgrade(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// The message pointer is not set. DB_setup_st_geometry starts it at null, passes that to the
// failure report and returns QO_SETUP_STGEOMETRY_FAILED in place of this code.
VYR_EXPORT __attribute__((weak)) int DB_instance_st_geometry_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*, VYRWCHAR**) { return QO_OPERATION_NOT_AVAILABLE; }
// DB_setup_st_geometry acts only on 0 for present and 1 for missing. This code is neither, so the
// entry returns it before creating anything.
VYR_EXPORT __attribute__((weak)) int DB_instance_st_geometry_exists(DB_INSTANCE*, void*) { return QO_OPERATION_NOT_AVAILABLE; }
// DB_uninstall_st_geometry returns this code as its own result and adds no message.
VYR_EXPORT __attribute__((weak)) int DB_instance_st_geometry_remove(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_st_geometry_upgrade(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_st_raster_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_st_raster_upgrade(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) { return QO_OPERATION_NOT_AVAILABLE; }
// Must keep the MetadataFn signature, because its address is passed to state_tree. Nothing is
// written to the stream.
VYR_EXPORT __attribute__((weak)) int DB_instance_state_tree_diagnose_metadata(DB_INSTANCE*, FILE*) { return QO_OPERATION_NOT_AVAILABLE; }
// Must keep the TablesFn signature. The report file is already open when this answers, so a named
// file is left empty.
VYR_EXPORT __attribute__((weak)) int DB_instance_state_tree_diagnose_tables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, FILE*) { return QO_OPERATION_NOT_AVAILABLE; }
// state_tree reports the code with the text "Unable to repair metadata" and returns it.
VYR_EXPORT __attribute__((weak)) int DB_instance_state_tree_repair_metadata(DB_INSTANCE*, FILE*) { return QO_OPERATION_NOT_AVAILABLE; }
// Differs from QO_NO_MORE_ROWS, so state_tree does not turn it into 0.
VYR_EXPORT __attribute__((weak)) int DB_instance_state_tree_repair_tables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, FILE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_states_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_states_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_states_table_upgrade(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_stored_procedures_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_stored_procedures_exists(DB_INSTANCE*, void*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_svr_config_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_svr_config_tables_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_system_tables_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_update_release(DB_INSTANCE*, int32_t, const RELEASE_RECORD*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_update_table_stats(DB_INSTANCE*, const VYRWCHAR*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_user_is_vyr_admin(DB_INSTANCE*, const VYRWCHAR*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_versions_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_versions_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_vyrlocators_table_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_vyrlocators_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_xml_tables_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_instance_xmltags_table_exists(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_kwx_tab_schema_upgrade(DB_INSTANCE*, const RELEASE_RECORD*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_layer_upgrade_user_triggers(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// The state-tree tools and the enabling of version constraints stop here. For the tools this comes
// before the report file is opened, so a file from an earlier run survives.
VYR_EXPORT __attribute__((weak)) int DB_log_init(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// This costs only a warning: check_clients prints it and still counts the clients, with entries of
// dead processes possibly among them.
VYR_EXPORT __attribute__((weak)) int DB_pinfo_purge_unused(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// The storage record is left as it was, so only the code shows that no settings were read.
VYR_EXPORT __attribute__((weak)) int DB_read_system_tab_storage_config(DB_INSTANCE*, const VYRWCHAR*, DB_SYSTAB_STORAGE_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_registered_tables_upgrade(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// The configuration record is not filled in here.
VYR_EXPORT __attribute__((weak)) int DB_server_config_read(DB_INSTANCE*, int32_t, DB_SERVER_CONFIG*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_sp_instances_def_insert(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_spatial_ref_create_default(DB_INSTANCE*) { return QO_OPERATION_NOT_AVAILABLE; }
// Answers for operations 10 and 11 of DB_setup_st_geometry, with the same outcome as the fallback
// of DB_instance_st_geometry_create.
VYR_EXPORT __attribute__((weak)) int DB_stgeom_create_schema(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*, VYRWCHAR**) { return QO_OPERATION_NOT_AVAILABLE; }
// The result pointer is not written, so it must not be followed after this code.
VYR_EXPORT __attribute__((weak)) int DB_stream_execute_query(DB_STREAM*, int32_t, int32_t, const DB_STATE_SELECT*, void**) { return QO_OPERATION_NOT_AVAILABLE; }
// Releases nothing inside the stream. admin_database_check ignores the result and still frees the
// block itself.
VYR_EXPORT __attribute__((weak)) int DB_stream_free(DB_STREAM*) { return QO_OPERATION_NOT_AVAILABLE; }
// The stream pointer stays null, and admin_database_check returns before it prepares or frees
// anything.
VYR_EXPORT __attribute__((weak)) int DB_stream_init(DB_STREAM**, DB_INSTANCE*, const DB_STREAM_CALLER*, const DB_STREAM_OPTIONS*) { return QO_OPERATION_NOT_AVAILABLE; }
// Not one of the codes admin_database_check accepts as an unreachable table, so the set-up stops
// there instead of assuming that the admin database is absent.
VYR_EXPORT __attribute__((weak)) int DB_stream_prepare_sql(DB_STREAM*, const VYRWCHAR*, int32_t) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_svr_config_table_migrate(DB_INSTANCE*, SERVER_CONFIG_PROPERTY*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_table_drop(DB_INSTANCE*, const VYRWCHAR*) { return QO_OPERATION_NOT_AVAILABLE; }
VYR_EXPORT __attribute__((weak)) int DB_table_rename(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*) { return QO_OPERATION_NOT_AVAILABLE; }
// DB_GCDRULE_ChangeOwner returns this code, after closing the shared state it had opened.
VYR_EXPORT __attribute__((weak)) int SM_convert(DB_INSTANCE*, int32_t, const RELEASE_RECORD*, VYR_ERRLOG*) { return QO_OPERATION_NOT_AVAILABLE; }

// Both SQL Server entries ignore this result, so the code of the main operation is what their
// callers see.
VYR_EXPORT __attribute__((weak)) int SM_server_close(SM_HANDLE*, int32_t) { return QO_OPERATION_NOT_AVAILABLE; }

}  // extern "C"

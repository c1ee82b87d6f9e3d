// Entries an administration program binds beside the server's: the instances table of
// a database with several engine schemas, index upkeep of layers and registered tables,
// the set-up driver's purges, stream and name helpers of older clients, the obsolete
// state and version writers, and the shared-state manager's id setters. The server calls
// none of them; a back-end that has nothing to do for one answers it from its manifest.
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;
struct DB_REGINFO;
struct DB_STATE_INFO;
struct DB_VERSION_INFO;
struct DB_XMLCOLUMN_INFO;
struct DB_XMLINDEX_INFO;
struct DB_INSTANCE_INFO;
struct QO_LAYER;
struct SM_HANDLE;
typedef struct _QO_RasterColumnRecord QO_RASTERCOLUMN;
typedef struct _QO_RasterAttributeRecord QO_RASTERATTRIBUTE;

extern "C" {
// ---- the set-up driver's clean-ups and registry read ----
// Rows of vanished connections leave the process and lock tables.
VYR_EXPORT int DBS_lock_and_process_tables_purge(DB_INSTANCE* inst);
// Entries of the shared-state tables that no instance uses any more.
VYR_EXPORT int DBS_shared_tables_purge_unused(DB_INSTANCE* inst);
// The registry row by id, read without the server's hooks; -220 when there is none.
VYR_EXPORT int DBS_registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out);

// ---- the instances table of a database that holds several engine schemas ----
VYR_EXPORT int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name);
VYR_EXPORT int DB_instance_get_instances_count(DB_INSTANCE* inst, int32_t* count);
VYR_EXPORT int DB_sp_instances_def_delete(DB_INSTANCE* inst, int32_t instance_id);
// 1 when the instance's schema has a row (another one, for the second), else 0.
VYR_EXPORT int DB_instance_instancename_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_dependent_instances_exist(DB_INSTANCE* inst);
// Adds the registrations of the schema's tables in other instances to *count.
VYR_EXPORT int DB_instance_hasregdata_inother_instances(DB_INSTANCE* inst, int32_t* count);
// The connection entries of every instance of the database.
VYR_EXPORT int DB_instance_has_connections(DB_INSTANCE* inst, int32_t* count);
// 0 when the shared state is kept in the DBMS, -37 when not.
VYR_EXPORT int DB_instance_has_dbs_tables(DB_INSTANCE* inst);
// The collection type of the system tables: 0 present, -1015 missing.
VYR_EXPORT int DB_instance_system_multiset_create(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_system_multiset_exists(DB_INSTANCE* inst);
// A null table gathers the statistics of every system table.
VYR_EXPORT int DB_instance_update_system_table_stats(DB_INSTANCE* inst, const VYRWCHAR* table);
// The admin opened by DB_instance_open_as_dba: 0 for its password, -93 for another one,
// -1 on an instance opened otherwise.
VYR_EXPORT int DB_instance_check_dba_password(DB_INSTANCE* inst, const VYRWCHAR* password);
// Every DBTUNE keyword written to a dbtune file.
VYR_EXPORT int DB_instance_export_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file);
// Whether the table is registered in another instance's schema: -420 when it is.
VYR_EXPORT int DB_sp_check_table_registry_conflicts(DB_INSTANCE* inst, const VYRWCHAR* owner,
                                                   const VYRWCHAR* table);

// ---- DBMS services ----
VYR_EXPORT int DB_initialize_new_thread(DB_INSTANCE* inst);
// A text of at most 32 characters.
VYR_EXPORT int DB_database_version_get(DB_INSTANCE* inst, VYRWCHAR* version);
VYR_EXPORT int DB_stgeom_check_metadata(DB_INSTANCE* inst);
// 1 while the layers table has no row, else 0.
VYR_EXPORT int DB_is_first_layer(DB_INSTANCE* inst);
VYR_EXPORT int DB_layers_table_migrate(DB_INSTANCE* inst);
// The layer's table with its owner (DB_REGINFO_TABLE_LEN); as stored when it is qualified.
VYR_EXPORT void DB_get_qualify_table_name(const QO_LAYER* layer, VYRWCHAR* name);
// Appends a caller's condition to an SQL text: "and " in place of a leading "where ",
// or before a condition that is no ORDER, GROUP or UNION clause.
VYR_EXPORT int DB_sql_append_constraint(VYRWCHAR* sql, const VYRWCHAR* condition);

// ---- layers, registered tables and their indexes ----
// A binary layer's feature and spatial-index indexes dropped for a load and made again.
VYR_EXPORT int DB_layer_disable_feat_indices(DB_INSTANCE* inst, int32_t layer_id);
VYR_EXPORT int DB_layer_disable_spix_indices(DB_INSTANCE* inst, int32_t layer_id);
VYR_EXPORT int DB_layer_enable_feat_indices(DB_INSTANCE* inst, int32_t layer_id);
// One index of a registered table by a column list, with its copies on the engine's
// tables of the registration; the drop removes the copies too.
VYR_EXPORT int DB_registered_table_create_index(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                const VYRWCHAR* columns, int32_t unique, const VYRWCHAR* index,
                                                const VYRWCHAR* keyword);
VYR_EXPORT int DB_registered_table_drop_index(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                              const VYRWCHAR* index);
VYR_EXPORT int DB_rastercolumn_grant_vyr_privileges(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
// A vendor raster's pyramid after its row was written.
VYR_EXPORT int DB_geor_update_pyramid(DB_STREAM* stream, const DB_REGINFO* registration, void* const* values,
                                      const QO_RASTERCOLUMN* column, const QO_RASTERATTRIBUTE* attribute,
                                      int32_t by_id);

// ---- tables and their privileges ----
// The grants the owner gave on owner.table issued again on each target.
VYR_EXPORT int DB_table_duplicate_privileges(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                             int32_t count, const VYRWCHAR* const* targets);
// The privileges granted to the grantee on the table (2 select, 4 update, 8 insert,
// 16 delete); 30 for its owner.
VYR_EXPORT int DB_table_get_grantee_permissions(DB_INSTANCE* inst, const VYRWCHAR* grantee,
                                                const VYRWCHAR* table, int32_t* mask);
// 1 for one of the engine's own tables, else 0.
VYR_EXPORT int DB_table_is_support_table(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* owner);

// ---- streams ----
// The area an edit locks (system units) and its layer; layer id 0: nothing to lock.
VYR_EXPORT int DB_envelope_get_insert(DB_STREAM* stream, const int16_t* indicators, void* const* values,
                                      int64_t envelope[4], int32_t* layer_id);
VYR_EXPORT int DB_envelope_get_delete(DB_STREAM* stream, const DB_REGINFO* registration, int64_t envelope[4],
                                      int32_t* layer_id);
// The stored rows' layer envelope joined with the row's new shape.
VYR_EXPORT int DB_envelope_readjust(DB_STREAM* stream, const int16_t* indicators, void* const* values,
                                    const double layer_envelope[4], int64_t envelope[4]);
// The table's layer becomes the stream's.
VYR_EXPORT int DB_stream_set_layer(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* owner);
// The ids of the rows a fetch accepts go into the open log file.
VYR_EXPORT int DB_stream_set_auto_log(DB_STREAM* stream, int32_t log_descriptor);
// The long-value piece handed out last: delivered, or to be read again.
VYR_EXPORT int DB_stream_reset_reset_blob(DB_STREAM* stream, int16_t column);
VYR_EXPORT int DB_stream_reset_previous_blob(DB_STREAM* stream, int16_t column, void* buffer, int32_t* length);

// ---- states and versions ----
// Modification flags stay: the rows go with the state.
VYR_EXPORT int DB_state_unflag_modified_mvtables(DB_INSTANCE* inst, const DB_STATE_INFO* state);
VYR_EXPORT int DB_state_list_unflag_modified_mvtables(DB_INSTANCE* inst, const VYRWCHAR* owner,
                                                      const VYRWCHAR* state_list, const VYRWCHAR* unused);
// Writers of older clients, replaced by the DB_sp_ forms: each says so and answers -1.
VYR_EXPORT int DB_states_def_delete(DB_INSTANCE* inst, int64_t state_id);
VYR_EXPORT int DB_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO* state);
VYR_EXPORT int DB_states_def_trim_lineage(DB_INSTANCE* inst, int64_t high_state_id, int64_t low_state_id);
VYR_EXPORT int DB_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO* version);
VYR_EXPORT int DB_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name);
VYR_EXPORT int DB_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* old_name,
                                      const VYRWCHAR* new_name);
VYR_EXPORT int DB_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int64_t state_id);

// ---- the shared-state manager ----
// Ids come from the DBMS's generators: the setters and returns have nothing to keep.
VYR_EXPORT int SM_next_state_id_set(SM_HANDLE* sm, int64_t state_id);
VYR_EXPORT int SM_next_metadata_id_set(SM_HANDLE* sm, int64_t metadata_id);
VYR_EXPORT int SM_next_locator_id_set(SM_HANDLE* sm, int64_t locator_id);
VYR_EXPORT int SM_next_version_id_set(SM_HANDLE* sm, int32_t version_id);
VYR_EXPORT int SM_available_layer_ids_set(SM_HANDLE* sm, int32_t count, const int32_t* layer_ids);
VYR_EXPORT int SM_available_rastercolumn_ids_set(SM_HANDLE* sm, int32_t count, const int32_t* rastercolumn_ids);
VYR_EXPORT int SM_raster_return_id(SM_HANDLE* sm, const QO_RASTERCOLUMN* column, int32_t raster_id);
VYR_EXPORT int SM_rasterband_return_id(SM_HANDLE* sm, const QO_RASTERCOLUMN* column, int32_t rasterband_id);
// The instances table through the handle's connection (DB_instance_scan's modes).
VYR_EXPORT int SM_instance_scan(SM_HANDLE* sm, int32_t mode, DB_INSTANCE_INFO* row);
// A handle in the client's own process without a listener: not offered.
VYR_EXPORT int SM_local_server_open(DB_INSTANCE* inst, const char* instance_name, SM_HANDLE** out);
}  // extern "C"

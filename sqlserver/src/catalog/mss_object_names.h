// The names of the engine's objects in SQL Server: system tables and routines of the
// administrative schema, per-owner tables, the tables of layers, registrations, raster
// and XML columns, derived index, trigger and view names, and a connection's temporary
// tables. Every builder returns a growable string, so no name is ever cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/mss_instance.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

using Name = std::u16string;

// <admin database>.<admin owner>.<object>, "vyr" standing in for an empty owner.
Name db_make_admin_object_name(const DB_INSTANCE* inst, std::u16string_view object);
// The same, with a null instance giving the object alone.
Name db_make_admin_object_name_or_bare(const DB_INSTANCE* inst, std::u16string_view object);

// System tables and routines of the administrative schema (an instance is needed).
Name db_make_layer_table_name(const DB_INSTANCE* inst);
Name db_make_geocol_table_name(const DB_INSTANCE* inst);
Name db_make_metadata_table_name(const DB_INSTANCE* inst);
Name db_make_locators_table_name(const DB_INSTANCE* inst);
Name db_make_rastercolumns_table_name(const DB_INSTANCE* inst);
Name db_make_srid_table_name(const DB_INSTANCE* inst);
Name db_make_registration_table_name(const DB_INSTANCE* inst);
Name db_make_version_table_name(const DB_INSTANCE* inst);
Name db_make_dbtune_table_name(const DB_INSTANCE* inst);
Name db_make_object_ids_table_name(const DB_INSTANCE* inst);
Name db_make_layer_locks_table_name(const DB_INSTANCE* inst);
Name db_make_object_locks_table_name(const DB_INSTANCE* inst);
Name db_make_state_locks_table_name(const DB_INSTANCE* inst);
Name db_make_table_locks_table_name(const DB_INSTANCE* inst);
Name db_make_tables_modified_table_name(const DB_INSTANCE* inst);
Name db_make_compress_log_table_name(const DB_INSTANCE* inst);
Name db_make_lineages_modified_table_name(const DB_INSTANCE* inst);
Name db_make_xml_tags_table_name(const DB_INSTANCE* inst);
Name db_make_xml_index_tags_table_name(const DB_INSTANCE* inst);
Name db_make_xml_indexes_table_name(const DB_INSTANCE* inst);
Name db_make_column_registry_table_name(const DB_INSTANCE* inst);
Name db_make_server_config_table_name(const DB_INSTANCE* inst);
Name db_make_kwx_tables_last_modified_table_name(const DB_INSTANCE* inst);
Name db_make_layer_stats_table_name(const DB_INSTANCE* inst);
// These give the bare object without an instance.
Name db_make_st_geometry_columns_table_name(const DB_INSTANCE* inst);
Name db_make_st_spatial_reference_systems_table_name(const DB_INSTANCE* inst);
Name db_make_mvtables_modified_table_name(const DB_INSTANCE* inst);
Name db_make_states_table_name(const DB_INSTANCE* inst);
Name db_make_state_lineages_table_name(const DB_INSTANCE* inst);
Name db_make_versions_table_name(const DB_INSTANCE* inst);
Name db_make_get_primary_oid_function_name(const DB_INSTANCE* inst);
Name db_make_process_information_table_name(const DB_INSTANCE* inst);
Name db_make_xmlcolumns_table_name(const DB_INSTANCE* inst);

// Objects whose fallback without an admin owner is vyr.vyr.<object>.
Name db_make_logfile_pool_table_name(const DB_INSTANCE* inst);
Name db_make_archives_table_name(const DB_INSTANCE* inst);
Name db_make_get_permissions_function_name(const DB_INSTANCE* inst);
Name db_make_logpool_table_name(const DB_INSTANCE* inst, int32_t pool);

// A routine of the administrative schema: form 1 with the admin database in front,
// any other form <owner>.<name>.
Name db_make_vyr_object_name(const DB_INSTANCE* inst, std::u16string_view name, int form);

// Tables of an owner in the administrative database.
Name db_make_logfiles_table_name(const DB_INSTANCE* inst, std::u16string_view owner);
Name db_make_trace_session_table_name(const DB_INSTANCE* inst, const VYRWCHAR* owner);
Name db_make_sql_trace_table_name(const DB_INSTANCE* inst, const VYRWCHAR* owner);
Name db_make_logfile_data_table_name(const DB_INSTANCE* inst, const DB_LOGFILE_INFO* log, const VYRWCHAR* owner);
Name db_make_session_table_name(const DB_INSTANCE* inst, const VYRWCHAR* owner, bool temporary);
Name db_make_logdata_table_name(const DB_INSTANCE* inst, const VYRWCHAR* owner, bool temporary);

// Tables of layers, registrations and XML columns.
Name db_make_layer_user_table_name(const QO_LAYER& layer);
Name db_make_three_part_name(std::u16string_view database, std::u16string_view owner, std::u16string_view table);
Name db_make_table_name(const VYRWCHAR* database, std::u16string_view owner, std::u16string_view table);
Name db_make_feature_table_name_for_layer(const QO_LAYER* layer, bool qualify);
Name db_make_spix_table_name_for_layer(const QO_LAYER* layer, bool qualify);
Name db_make_feature_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id);
Name db_make_spix_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id);
Name db_make_geometry_table_name(int32_t layer_id, const VYRWCHAR* database, const VYRWCHAR* owner);
Name db_make_adds_table_name(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* database,
                             const VYRWCHAR* owner);
Name db_make_deletes_table_name(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* database,
                                const VYRWCHAR* owner);
Name db_make_ids_table_name(int64_t registration_id, const VYRWCHAR* database, const VYRWCHAR* owner);
Name db_make_get_ids_procedure_name(const VYRWCHAR* database, const VYRWCHAR* owner, int64_t registration_id);
Name db_make_return_ids_procedure_name(const VYRWCHAR* database, const VYRWCHAR* owner, int64_t registration_id);
Name db_make_rowid_index_name(int64_t registration_id, const VYRWCHAR* owner);
Name db_make_xml_doc_table_name(int32_t xml_column_id, const VYRWCHAR* database, const VYRWCHAR* owner);
Name db_make_xml_idx_table_name(int32_t xml_column_id, const VYRWCHAR* database, const VYRWCHAR* owner);
// The history table of an archiving registration through the server's archive lookup;
// its answer (QO_OPERATION_NOT_AVAILABLE on an instance opened without the server's hooks),
// leaving out unchanged, on failure.
int db_make_history_table_name(DB_INSTANCE* inst, const DB_REGINFO* registration, Name* out);

// Tables of a raster column: qualified by the column's record, bare when it is not found.
Name db_make_raster_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t rastercolumn_id);
Name db_make_rasterband_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t rastercolumn_id);
Name db_make_raster_aux_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t rastercolumn_id);
Name db_make_raster_blocks_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t rastercolumn_id);

// A connection's temporary tables (global "##" tables, which SQL Azure does not have).
Name db_make_keyset_table_name(const DB_INSTANCE* inst);
Name db_make_diff_table_name(const DB_INSTANCE* inst);
Name db_make_temp_table_name(DB_INSTANCE* inst, bool qualify);

// Names derived from other names.
Name db_make_adds_index_name(std::u16string_view index);
Name db_make_history_index_name(std::u16string_view index);
Name db_make_edit_view_name(std::u16string_view name);
// Kinds 0 insert, 1 delete, 2 update; false (out unchanged) for any other kind.
bool db_make_mv_trigger_name(int64_t registration_id, int kind, Name* out);
bool db_make_nvv_trigger_name(int64_t registration_id, int kind, Name* out);

// Single quotes doubled, for a value inside a SQL string literal.
Name db_escape_quotes(std::u16string_view text);
// A name in double quotes loses them; anything else stays as it is.
Name db_unquote_name(std::u16string_view name);
// DB_check_identifier's answer, else -322 for a name with a dot.
int db_check_table_name(DB_INSTANCE* inst, const VYRWCHAR* name);
// Nothing in SQL Server: the spatial references have no auxiliary table here.
Name db_make_spatial_reference_aux_table_name(const DB_INSTANCE* inst);

}  // namespace vyr::sqlserver

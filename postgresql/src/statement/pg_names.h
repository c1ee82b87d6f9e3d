// Names of every object the PostgreSQL back-end touches, and the splitting and
// comparison of qualified table and column names. Nothing else spells a system-table
// name. Builders write into caller buffers of PG_OBJECT_NAME_LEN wide characters; a name that
// would not fit is refused (-322, empty output), never cut.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"

#include "vyr/backend_api.h"

struct QO_LAYER;
typedef struct _QO_RasterColumnRecord QO_RASTERCOLUMN;
struct DB_REGINFO;
struct DB_LOGFILE_INFO;

namespace vyr::pg {

#define PG_OBJECT_NAME_LEN 260        // any name a builder writes, terminator included
#define PG_DB_PART_LEN 32      // parsed database part, terminator included
#define PG_OWNER_PART_LEN 32   // parsed owner part
#define PG_TABLE_PART_LEN 160  // parsed table part
#define PG_COLUMN_PART_LEN 259 // parsed column part used by every caller

// Admin-schema tables and objects. Builders marked "opt" accept a null instance and
// then write the unqualified name; the others answer -65 without an instance.
enum class PgSysName {
  layers, geocol, coordinate_systems, st_geometry_columns, metadata, locators, rastercolumns,
  registration, mvtables_modified /*opt*/, logfile_pool, states /*opt*/, state_lineages /*opt*/,
  version, versions /*opt*/, dbtune, object_ids, process_information, layer_locks, object_locks,
  state_locks, table_locks, tables_modified, compress_log, lineages_modified, xml_tags,
  xml_index_tags, xml_indexes, xmlcolumns /*opt*/, column_registry, server_config,
  kwx_tables_last_modified, archives, layer_stats,
};
int db_make_system_table_name(DB_INSTANCE* inst, PgSysName which, VYRWCHAR* out);

// One named builder per admin-schema table.
#define PG_SYSTEM_TABLE_BUILDER(fn, kind) \
  inline int fn(DB_INSTANCE* inst, VYRWCHAR* out) { return db_make_system_table_name(inst, PgSysName::kind, out); }
PG_SYSTEM_TABLE_BUILDER(db_make_layer_table_name, layers)
PG_SYSTEM_TABLE_BUILDER(db_make_geocol_table_name, geocol)
PG_SYSTEM_TABLE_BUILDER(db_make_coordinate_systems_table_name, coordinate_systems)
PG_SYSTEM_TABLE_BUILDER(db_make_st_geometry_columns_table_name, st_geometry_columns)
PG_SYSTEM_TABLE_BUILDER(db_make_metadata_table_name, metadata)
PG_SYSTEM_TABLE_BUILDER(db_make_locators_table_name, locators)
PG_SYSTEM_TABLE_BUILDER(db_make_rastercolumns_table_name, rastercolumns)
PG_SYSTEM_TABLE_BUILDER(db_make_registration_table_name, registration)
PG_SYSTEM_TABLE_BUILDER(db_make_mvtables_modified_table_name, mvtables_modified)
PG_SYSTEM_TABLE_BUILDER(db_make_logfile_pool_table_name, logfile_pool)
PG_SYSTEM_TABLE_BUILDER(db_make_states_table_name, states)
PG_SYSTEM_TABLE_BUILDER(db_make_state_lineages_table_name, state_lineages)
PG_SYSTEM_TABLE_BUILDER(db_make_version_table_name, version)
PG_SYSTEM_TABLE_BUILDER(db_make_versions_table_name, versions)
PG_SYSTEM_TABLE_BUILDER(db_make_dbtune_table_name, dbtune)
PG_SYSTEM_TABLE_BUILDER(db_make_object_ids_table_name, object_ids)
PG_SYSTEM_TABLE_BUILDER(db_make_process_information_table_name, process_information)
PG_SYSTEM_TABLE_BUILDER(db_make_layer_locks_table_name, layer_locks)
PG_SYSTEM_TABLE_BUILDER(db_make_object_locks_table_name, object_locks)
PG_SYSTEM_TABLE_BUILDER(db_make_state_locks_table_name, state_locks)
PG_SYSTEM_TABLE_BUILDER(db_make_table_locks_table_name, table_locks)
PG_SYSTEM_TABLE_BUILDER(db_make_tables_modified_table_name, tables_modified)
PG_SYSTEM_TABLE_BUILDER(db_make_compress_log_table_name, compress_log)
PG_SYSTEM_TABLE_BUILDER(db_make_lineages_modified_table_name, lineages_modified)
PG_SYSTEM_TABLE_BUILDER(db_make_xml_tags_table_name, xml_tags)
PG_SYSTEM_TABLE_BUILDER(db_make_xml_index_tags_table_name, xml_index_tags)
PG_SYSTEM_TABLE_BUILDER(db_make_xml_indexes_table_name, xml_indexes)
PG_SYSTEM_TABLE_BUILDER(db_make_xmlcolumns_table_name, xmlcolumns)
PG_SYSTEM_TABLE_BUILDER(db_make_column_registry_table_name, column_registry)
PG_SYSTEM_TABLE_BUILDER(db_make_server_config_table_name, server_config)
PG_SYSTEM_TABLE_BUILDER(db_make_kwx_tables_last_modified_table_name, kwx_tables_last_modified)
PG_SYSTEM_TABLE_BUILDER(db_make_archives_table_name, archives)
PG_SYSTEM_TABLE_BUILDER(db_make_layer_stats_table_name, layer_stats)
#undef PG_SYSTEM_TABLE_BUILDER

int db_make_logpool_table_name(DB_INSTANCE* inst, int32_t n, VYRWCHAR* out);
int db_make_get_primary_oid_function_name(DB_INSTANCE* inst, VYRWCHAR* out);
// Any function or object the back-end installs in the admin schema ("VYR_pinfo_def_insert").
int db_make_vyr_object_name(DB_INSTANCE* inst, const char* object, VYRWCHAR* out);

// Tables of the public schema.
int db_make_srid_table_name(VYRWCHAR* out);
int db_make_spatial_ref_sys_table_name(VYRWCHAR* out);
// Only another DBMS has this table: the buffer is left as it was.
void db_make_spatial_reference_aux_table_name(VYRWCHAR* out);

// Per-object names.
int db_make_two_part_name(const VYRWCHAR* first, const VYRWCHAR* second, VYRWCHAR* out);
int db_make_layer_qualified_name(const QO_LAYER* layer, VYRWCHAR* out);
int db_make_feature_table_name_for_layer(const QO_LAYER* layer, VYRWCHAR* out, int qualify);
int db_make_feature_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, VYRWCHAR* out);
int db_make_spix_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, VYRWCHAR* out);
int db_make_adds_table_name(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* owner, VYRWCHAR* out);
int db_make_deletes_table_name(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* owner,
                               VYRWCHAR* out);
int db_make_r_name(int64_t n, const VYRWCHAR* owner, VYRWCHAR* out);
int db_make_adds_index_name(const VYRWCHAR* index, VYRWCHAR* out);
int db_make_rowid_index_name(int64_t registration_id, const VYRWCHAR* owner, VYRWCHAR* out);
int db_make_deletes_index_names(int64_t registration_id, const VYRWCHAR* owner, VYRWCHAR* out1,
                                VYRWCHAR* out2);
int db_make_id_generator_table_name(int64_t id, const VYRWCHAR* owner, VYRWCHAR* out);
int db_make_get_ids_procedure_name(const VYRWCHAR* owner, int64_t id, VYRWCHAR* out);
int db_make_return_ids_procedure_name(const VYRWCHAR* owner, int64_t id, VYRWCHAR* out);
// kind 0 insert, 1 delete, 2 update; any other kind leaves the output as it was.
int db_make_mv_edit_function_name(int64_t registration_id, int kind, VYRWCHAR* out);
int db_make_nvv_update_name(int64_t n, VYRWCHAR* out);
int db_make_edit_view_name(const VYRWCHAR* registered_table, VYRWCHAR* out);
int db_make_history_index_name(const VYRWCHAR* index, int64_t archive_registration_id, VYRWCHAR* out);
// Data table of a log file from its record's flags, owner and data table: 0x40 the
// stored name as it is, 0x10 or 0x20 "owner.table", else the shared vyr_logfile_data.
int db_make_logfile_data_table_name(DB_INSTANCE* inst, int32_t log_flags, const VYRWCHAR* log_owner,
                                    const VYRWCHAR* log_data_table, const VYRWCHAR* owner, VYRWCHAR* out);
// Block table of a raster column record (its owner and id).
int db_make_raster_block_table_name_for_column(const QO_RASTERCOLUMN* column, VYRWCHAR* out);
// Tables of raster column n: "owner.vyr_ras_n" (band, aux, blocks likewise) with the
// owner from the raster-columns table, the bare name when the column cannot be read.
int db_make_raster_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id, VYRWCHAR* out);
int db_make_rasterband_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id, VYRWCHAR* out);
int db_make_raster_aux_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id, VYRWCHAR* out);
int db_make_raster_blocks_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id, VYRWCHAR* out);
// History table of a registered table, as the server's archive hook knows it; the
// hook's code when it has none (-1008 without the hook).
int db_make_history_table_name(DB_INSTANCE* inst, const DB_REGINFO* registration, VYRWCHAR* out);
int db_make_logfiles_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner, VYRWCHAR* out);
int db_make_session_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner, int temporary, VYRWCHAR* out);
int db_make_logdata_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner, int temporary, VYRWCHAR* out);
int db_make_keyset_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner, VYRWCHAR* out);
int db_make_temp_table_name(DB_INSTANCE* inst, VYRWCHAR* out);
int db_make_trace_session_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner, VYRWCHAR* out);
int db_make_sql_trace_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner, VYRWCHAR* out);
int db_make_xml_doc_table_name(int64_t column_id, const VYRWCHAR* owner, VYRWCHAR* out);
int db_make_xml_idx_table_name(int64_t column_id, const VYRWCHAR* owner, VYRWCHAR* out);
int db_make_sequence_name(const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                          VYRWCHAR* out);
int db_get_spatial_index_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, VYRWCHAR* out);

// Splitting. Parts are lower-cased; double quotes stay in them. Outputs: database
// PG_DB_PART_LEN (may be null), owner PG_OWNER_PART_LEN, table PG_TABLE_PART_LEN,
// column `column_cap`. A part too long for its buffer is refused with -322.
int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table);
int db_parse_column_name(DB_INSTANCE* inst, const VYRWCHAR* text, const VYRWCHAR* default_owner,
                         VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column,
                         int column_cap);
int db_parse_column_name_with_owner(DB_INSTANCE* inst, const VYRWCHAR* text,
                                    const VYRWCHAR* default_owner, VYRWCHAR* database,
                                    VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column);
// "sum(t.col)": function "sum" (output of PG_COLUMN_PART_LEN, may be null) and t, col.
int db_parse_column_with_aggregate(DB_INSTANCE* inst, const VYRWCHAR* text,
                                   const VYRWCHAR* default_owner, VYRWCHAR* database,
                                   VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column,
                                   VYRWCHAR* function);
// 1 when the text held " AS " (the alias is then the column), 0 otherwise; negative on failure.
int db_parse_column_alias(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database,
                          VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column);
int db_equal_table_names(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* database,
                         const VYRWCHAR* owner, const VYRWCHAR* table);
int db_equal_column_names(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                          const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                          const VYRWCHAR* column);

// Small text operations.
// Position of the first ASCII-case-insensitive occurrence of word, npos when none.
size_t db_find_nocase(const std::u16string& text, const char16_t* word);
void db_unquote_name(VYRWCHAR* name);
// The text with every single quote doubled.
std::u16string db_escape_quotes(const VYRWCHAR* text);
int db_check_table_name(DB_INSTANCE* inst, const VYRWCHAR* name);
bool db_is_plain_column(const VYRWCHAR* column);
// Splits the next term of a condition at AND/OR/XOR (advancing *cursor) into its first
// word and the rest; -112 for a term without a blank.
int db_split_condition(const VYRWCHAR** cursor, std::u16string* first, std::u16string* rest);

// The admin schema (DB_instance_get_admin_user), "vyr" when the instance has none.
std::u16string db_admin_schema_name(DB_INSTANCE* inst);
// A layer's spatial index name, and its twin on the adds table.
std::u16string db_layer_spatial_index_name(int32_t layer_id);
std::u16string db_layer_adds_spatial_index_name(int32_t layer_id);

}  // namespace vyr::pg

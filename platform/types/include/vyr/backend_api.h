// The back-end interface as the server process calls it: the DB_ database layer and the
// SM_ shared-state manager that every back-end library exports with these prototypes.
// Records whose layout is private to a back-end stay opaque here.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vyr/dbtune_records.h"

#include "vyr/instance_hooks.h"
#include "vyr/raster_column_record.h"
#include "vyr/server_config.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;
struct SM_HANDLE;
struct DB_REGINFO;
struct DB_ARCHIVE_INFO;
struct DB_STATE_SELECT;
struct DB_SREFINFO;
struct QO_LAYER;
typedef struct VyrErrlog VYR_ERRLOG;

#define SM_PINFO_OWNER_LEN 36
#define SM_PINFO_NAME_LEN 256

// One connection's process-information row.
typedef struct SM_PINFO {
  int32_t connection_id;
  int32_t pid;               // server process id
  int64_t start_time;        // seconds since 1970
  int64_t rcount;            // rows read
  int64_t wcount;            // rows written
  int64_t opcount;           // requests served
  int32_t numlocks;
  int32_t direct_connect;
  int64_t fb_partial;        // out-of-band sends
  int64_t fb_count;          // buffers sent or received
  int64_t fb_fcount;         // rows in those buffers
  int64_t fb_kbytes;         // their kilobytes
  VYRWCHAR owner[SM_PINFO_OWNER_LEN];
  int32_t xdr;
  int32_t channel_type;
  char sysname[SM_PINFO_NAME_LEN];
  char nodename[SM_PINFO_NAME_LEN];
} SM_PINFO;

// Lock records handed out by the lock scans and finds. A layer lock without an area
// reads minx = miny = 2147483647, maxx = maxy = 0.
typedef struct SM_AREA {
  int64_t minx, miny, maxx, maxy;
} SM_AREA;
typedef struct SM_LAYER_LOCK {
  int32_t connection_id;
  int32_t layer_id;
  int32_t kind;  // 0 shared layer, 1 update layer, 2 shared area, 3 update area, 4 auto area
  int64_t minx, miny, maxx, maxy;
} SM_LAYER_LOCK;
typedef struct SM_STATE_LOCK {
  int32_t connection_id;
  int64_t state_id;
  int16_t kind;  // 0 shared tree .. 6 state mark
} SM_STATE_LOCK;
typedef struct SM_TABLE_LOCK {
  int32_t connection_id;
  int32_t registration_id;
  int16_t kind;  // 1 shared, 2 exclusive
} SM_TABLE_LOCK;
typedef struct SM_OBJECT_LOCK {
  int32_t connection_id;
  int32_t object_id;
  int32_t object_type;
  int32_t application_id;
  int16_t kind;  // 0 shared, 1 exclusive, 2 automatic
} SM_OBJECT_LOCK;

// The ten stream options of a connection, in request order.
#define DB_STREAM_OPTION_COUNT 10
typedef struct DB_STREAM_OPTIONS {
  int32_t minbufsize;
  int32_t maxbufsize;
  int32_t maxbufcount;
  int32_t maxarraysize;
  int32_t attrbufsize;
  int32_t shapeptsbufsize;
  int32_t blob_bytes;          // obsolete
  int32_t max_bytes_per_blob;  // obsolete
  int32_t streampoolsize;
  int32_t rasterbufsize;
} DB_STREAM_OPTIONS;

// Who opens a stream: the connection user and the stream name "<connection>_<stream>".
typedef struct DB_STREAM_CALLER {
  const VYRWCHAR* user;
  const char* name;
} DB_STREAM_CALLER;

// A row of the INSTANCES table (request 268).
typedef struct DB_INSTANCE_INFO {
  VYRWCHAR name[66];
  VYRWCHAR schema[33];
  int32_t id;
} DB_INSTANCE_INFO;

#define DB_REV_LEN 64

extern "C" {

// ---- instance ----
VYR_EXPORT int DB_instance_open(const char* instance_name, const VYRWCHAR* instance_text,
                                const VYRWCHAR* database, const VYRWCHAR* user,
                                const VYRWCHAR* password, DB_INSTANCE_HOOKS* hooks,
                                int32_t direct_connect, DB_INSTANCE** out, VYR_ERRLOG* log);
VYR_EXPORT int DB_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG* config);
VYR_EXPORT int DB_instance_close(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_get_release(DB_INSTANCE* inst, RELEASE_RECORD* release);
VYR_EXPORT DB_XERR* DB_instance_get_xerr(DB_XERR* out, DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_clear_xerr(DB_INSTANCE* inst);
// Names of 32 wide characters plus terminator.
VYR_EXPORT int DB_instance_get_real_user(DB_INSTANCE* inst, VYRWCHAR* user);
VYR_EXPORT int DB_instance_get_current_user(DB_INSTANCE* inst, VYRWCHAR* user);
VYR_EXPORT int DB_instance_get_admin_user(DB_INSTANCE* inst, VYRWCHAR* user);
// The database that holds the instance's system tables.
VYR_EXPORT int DB_instance_get_admin_database(DB_INSTANCE* inst, VYRWCHAR* database);
// The schema a session's unqualified names resolve in.
VYR_EXPORT int DB_instance_set_schema_name(DB_INSTANCE* inst, const VYRWCHAR* schema);
VYR_EXPORT int DB_instance_user_is_vyr_admin(DB_INSTANCE* inst, const VYRWCHAR* user);
VYR_EXPORT int DB_instance_get_status(DB_INSTANCE* inst, int32_t* status);
VYR_EXPORT int DB_instance_set_status(DB_INSTANCE* inst, int32_t status);
VYR_EXPORT int DB_instance_get_process_count(DB_INSTANCE* inst, int32_t flag, int32_t* count);
// 0 when a connection of the server process is alive, else -1.
VYR_EXPORT int DB_instance_connection_exists(DB_INSTANCE* inst, int32_t server_id);
VYR_EXPORT int DB_instance_is_read_only(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_test_server(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_set_property(DB_INSTANCE* inst, const VYRWCHAR* name,
                                        const VYRWCHAR* value);
VYR_EXPORT int DB_instance_update_table_stats(DB_INSTANCE* inst, const VYRWCHAR* table);
// mode 1 first, 2 next; nonzero at the end.
VYR_EXPORT int DB_instance_scan(DB_INSTANCE* inst, int32_t mode, DB_INSTANCE_INFO* row);
VYR_EXPORT int DB_instance_get_current_isolation_level(DB_INSTANCE* inst, int32_t* level);
VYR_EXPORT int DB_instance_set_isolation_level(DB_INSTANCE* inst, int32_t level);
VYR_EXPORT int DB_instance_is_isolation_allowed(DB_INSTANCE* inst, int32_t level, int32_t* answer);
VYR_EXPORT int DB_pinfo_purge_unused(DB_INSTANCE* inst);
VYR_EXPORT int DB_server_config_read(DB_INSTANCE* inst, int32_t direct_connect,
                                     DB_SERVER_CONFIG* config);
VYR_EXPORT int DB_get_kwxconfig_property(DB_INSTANCE* inst, const VYRWCHAR* name, int32_t* value);

// ---- DBMS ----
VYR_EXPORT int DB_dbms_get_id(void);
VYR_EXPORT int DB_dbms_get_name(char* name);
// The name of the environment variable that tells the client its character set.
VYR_EXPORT int DB_dbms_get_nlsenv(char* name);
// Four revision texts of DB_REV_LEN bytes; the fourth is the server's revision text.
VYR_EXPORT int DB_dbms_get_rev(char* rev1, char* rev2, char* rev3, char* rev4);
VYR_EXPORT int DB_dbms_get_properties(void);
VYR_EXPORT int DB_dbms_is_case_sensitive(DB_INSTANCE* inst);
VYR_EXPORT int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now);
// Shape-attribute slots: flag 1 means none are offered; names of 32 characters each.
#define DB_SHAPE_ATTR_SLOTS 64
VYR_EXPORT int DB_dbms_shape_attr_name(int32_t* flag, int32_t* count,
                                       VYRWCHAR (*names)[33]);
// Output texts of DB_TEXT_OUT_LEN wide characters.
#define DB_TEXT_OUT_LEN 4096
VYR_EXPORT int DB_dbms_shape_attr_name_resolve(DB_INSTANCE* inst, const VYRWCHAR* table,
                                               const VYRWCHAR* column, int32_t attribute,
                                               VYRWCHAR* out);
// Lists allocated with malloc (each text and the array); the caller frees them.
VYR_EXPORT int DB_dbms_get_function_name(int32_t* count, VYRWCHAR*** names);
VYR_EXPORT int DB_dbms_get_reserved_keyword_list(int32_t* count, VYRWCHAR*** names);
VYR_EXPORT int DB_dbms_get_qualify_rules(int32_t* rules, VYRWCHAR* text);

// ---- transactions ----
VYR_EXPORT int DB_trans_def_start(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_def_commit(DB_INSTANCE* inst);
// The default transaction for statements that may write (an edit's: started unless one
// is open), and its rollback.
VYR_EXPORT int DB_trans_defwr_start(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_def_rollback(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_updt_rollback(DB_INSTANCE* inst);
// The update transaction: started and committed only outside a user transaction.
VYR_EXPORT int DB_trans_updt_start(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_updt_commit(DB_INSTANCE* inst);
// Commits the edits so far when the auto-commit interval is reached (never inside a
// user transaction).
VYR_EXPORT int DB_trans_auto_commit_control(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_user_start(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_user_commit(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_user_rollback(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_set_autocommit(DB_INSTANCE* inst, int32_t interval);
VYR_EXPORT int DB_trans_get_autocommit(DB_INSTANCE* inst, int32_t* interval);

// ---- connection ----
VYR_EXPORT int DB_connection_get_properties(DB_INSTANCE* inst, int32_t* bits);
VYR_EXPORT int DB_connection_switch_to_proxy_session(DB_INSTANCE* inst, const VYRWCHAR* user,
                                                     const VYRWCHAR* password, int32_t role_count,
                                                     VYRWCHAR** roles, const VYRWCHAR* extra);
VYR_EXPORT int DB_connection_restore_primary_session(DB_INSTANCE* inst);
VYR_EXPORT int DB_connection_acquire(DB_INSTANCE* inst);
VYR_EXPORT int DB_connection_release(DB_INSTANCE* inst);
VYR_EXPORT int DB_connection_get_pagination_support(DB_INSTANCE* inst, int32_t* value);
VYR_EXPORT int DB_connection_get_pagination_clause(DB_INSTANCE* inst, const VYRWCHAR* query,
                                                   VYRWCHAR* out, int32_t unused);
VYR_EXPORT int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column,
                                                    int32_t column_kind, int32_t relation,
                                                    const VYRWCHAR* matrix, VYRWCHAR* sql);
// 0 when the DBMS version is supported, else the refusal (-494).
VYR_EXPORT int DB_connection_is_dbms_ver_supported(DB_INSTANCE* inst);
VYR_EXPORT int DB_connection_is_instance_upgradeable(DB_INSTANCE* inst, int32_t* answer);
VYR_EXPORT int DB_connection_is_kwx_util_upgradeable(DB_INSTANCE* inst, int32_t* answer);
VYR_EXPORT int DB_kwx_util_functions_create(DB_INSTANCE* inst);
VYR_EXPORT int DB_connection_set_inline_cad(DB_INSTANCE* inst, int32_t value);
VYR_EXPORT int DB_connection_disable_schema_cache(DB_INSTANCE* inst);
VYR_EXPORT int DB_connection_user_has_terminate_priv(DB_INSTANCE* inst, const VYRWCHAR* user,
                                                     int32_t* rights);
VYR_EXPORT int DB_connection_terminate_process(DB_INSTANCE* inst, int32_t connection_id,
                                               int32_t pid);

// ---- streams ----
VYR_EXPORT int DB_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                              const DB_STREAM_OPTIONS* options);
VYR_EXPORT int DB_stream_close(DB_STREAM* stream, int32_t free_state, int32_t free_all);
VYR_EXPORT int DB_stream_free(DB_STREAM* stream);
VYR_EXPORT int DB_stream_flush_buffered_inserts(DB_STREAM* stream);

// ---- layers ----
// Every layer of the database into the connection's layer cache; the connection's
// schema cache is on afterwards.
VYR_EXPORT int DB_cache_all_layers(DB_INSTANCE* inst);
// The stream layer's record with its extent grown by what the stream wrote: 0 when
// something grew, -1 when nothing did or the stream has no layer.
VYR_EXPORT int DB_layer_update_extent(DB_STREAM* stream, QO_LAYER* layer);
// Grows the stored extent of a layer: envelope minx, miny, maxx, maxy; ranges minz,
// minm, maxz, maxm. No commit.
VYR_EXPORT int DB_sp_layers_def_update_extent(DB_INSTANCE* inst, int32_t layer_id,
                                              const double envelope[4], const double ranges[4]);
// Registrations the user can see: start 1 for the first, 0 for the next; -4 after the last.
VYR_EXPORT int DB_registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out);

// ---- row locks (a back-end without row locking answers -1008 through the code) ----
VYR_EXPORT int DB_row_lock_is_enable(const DB_REGINFO* registration, int32_t* code);
VYR_EXPORT int DB_row_lock_set_reginfo(DB_STREAM* stream, const DB_REGINFO* registration);
// report: 1 when the merged flags hold 0x100.
VYR_EXPORT int DB_stream_set_rowlocking(DB_STREAM* stream, int32_t flags, int32_t* report);
// Writes the stream's row-locking flags and returns them.
VYR_EXPORT int DB_stream_get_rowlocking(DB_STREAM* stream, int32_t* flags);
// Lists allocated for the caller (malloc).
VYR_EXPORT int DB_row_lock_get_by_user(DB_STREAM* stream, const VYRWCHAR* user, int32_t* count,
                                       int64_t** ids, VYRWCHAR*** users);
VYR_EXPORT int DB_row_lock_table_create(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                        void* unused1, void* unused2);
VYR_EXPORT int DB_row_lock_table_drop(DB_INSTANCE* inst, const DB_REGINFO* registration);
VYR_EXPORT int DB_row_lock_table_truncate(DB_INSTANCE* inst, const DB_REGINFO* registration);

// ---- DBTUNE ----
// The distinct keywords of the table: an array of heap texts (MUB_dbtune_free_keyword_list).
VYR_EXPORT int DB_dbtune_get_keywords(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count);
// Rows of one keyword (and parameter), or of all when keyword is null or empty; the list
// is freed with MUB_dbtunekeywordinfo_free_list.
VYR_EXPORT int DB_dbtune_get_list(DB_INSTANCE* inst, const VYRWCHAR* keyword,
                                  const VYRWCHAR* parameter, DBTUNE_KEYWORD_INFO*** list,
                                  int32_t* count);
// The parameter names the back-end knows: an array of heap texts
// (MUB_dbtune_free_parameter_list).
VYR_EXPORT int DB_dbtune_get_parameters(DB_INSTANCE* inst, VYRWCHAR*** names, int32_t* count);
// Rows of the keywords (admin only); complete 1 writes only the given parameters. The
// row that failed goes into error.
VYR_EXPORT int DB_dbtune_insert(DB_INSTANCE* inst, DBTUNE_KEYWORD_INFO** records, int32_t count, int32_t complete,
                                DBTUNE_ERROR_INFO* error);
// Rows of a keyword, or of one of its parameters (admin only).
VYR_EXPORT int DB_dbtune_delete_data(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter);
// ---- storage conversion ----
// Binary storage of a layer (its attribute columns and feature table) or of a table's
// attribute columns, turned into the other kind (direction 1 LONG RAW, else BLOB). The
// layer form answers the layer's new storage flag and whether the attributes and the
// features were converted.
VYR_EXPORT int DB_convert_binary_layer(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t direction,
                                       int32_t* storage_flag, const DB_REGINFO* registration,
                                       int32_t* attributes_converted, int32_t* features_converted);
VYR_EXPORT int DB_convert_binary_table(DB_INSTANCE* inst, void* unused, int32_t direction,
                                       const DB_REGINFO* registration);
VYR_EXPORT int DB_table_migrate_attribute_binary_storage(DB_INSTANCE* inst, const VYRWCHAR* table,
                                                         const VYRWCHAR* column, const VYRWCHAR* keyword);
VYR_EXPORT int DB_rastercolumn_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                               const VYRWCHAR* keyword);
// A new UUID in every row of the registered table's UUID column.
VYR_EXPORT int DB_table_populate_uuid_column(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                             const VYRWCHAR* column);
// How the stream treats invalid shapes.
VYR_EXPORT int DB_stream_set_invalidshape_mode(DB_STREAM* stream, int32_t mode);
// Empties the table and loads the dbtune file of that bare name from the installation's
// etc folder (admin only).
VYR_EXPORT int DB_instance_import_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options);

// ---- shared state ----
VYR_EXPORT int SM_server_open(DB_INSTANCE* inst, const char* instance_name, const char* home,
                              int32_t direct_connect, int32_t read_only, int32_t tlminterval,
                              const char* locale, SM_HANDLE** out, VYR_ERRLOG* log);
// [database.][owner.]table split into its parts (the current user as default owner).
VYR_EXPORT int DB_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database,
                                   VYRWCHAR* owner, VYRWCHAR* table);
VYR_EXPORT int SM_server_close(SM_HANDLE* sm, int32_t free_handle);
VYR_EXPORT int64_t SM_shared_info(SM_HANDLE* sm, int32_t item);
VYR_EXPORT int64_t SM_shared_info64(SM_HANDLE* sm, int32_t item);
VYR_EXPORT int SM_pinfo_add(SM_HANDLE* sm, int32_t connection_id, const char* sysname,
                            const char* nodename, int32_t channel_type, int32_t direct_connect);
VYR_EXPORT SM_PINFO* SM_pinfo_find(SM_HANDLE* sm, int32_t connection_id);
VYR_EXPORT int SM_pinfo_update(SM_HANDLE* sm, SM_PINFO* pinfo);
VYR_EXPORT int SM_pinfo_delete(SM_HANDLE* sm, int32_t connection_id, int32_t pid);
VYR_EXPORT int SM_pinfo_purge_unused(SM_HANDLE* sm);
// mode 1 first, 2 next, 3 close; -4 after the last row.
VYR_EXPORT int SM_pinfo_scan(SM_HANDLE* sm, int32_t mode, SM_PINFO* row);
VYR_EXPORT int SM_shared_mutex_lock(SM_HANDLE* sm);
VYR_EXPORT int SM_shared_mutex_unlock(SM_HANDLE* sm);
VYR_EXPORT int SM_disable_tlm_check(SM_HANDLE* sm);
VYR_EXPORT int SM_enable_tlm_check(SM_HANDLE* sm);
VYR_EXPORT int SM_shared_registration_free_table_registry(SM_HANDLE* sm);
VYR_EXPORT int64_t SM_layer_get_time_last_modified(SM_HANDLE* sm, int32_t layer_id);
// The archives changed: every connection reads its archive records again.
VYR_EXPORT int SM_archive_touch(SM_HANDLE* sm);
// Stamps the archives with the DBMS clock and gives that time (seconds since 1970): the
// archive time of the changes archived next.
VYR_EXPORT int SM_archive_get_time(SM_HANDLE* sm, int64_t* when);
VYR_EXPORT int SM_archive_find(SM_HANDLE* sm, const VYRWCHAR* table, const VYRWCHAR* history,
                               DB_ARCHIVE_INFO* out);
VYR_EXPORT SM_PINFO* SM_pinfo_find_by_server(SM_HANDLE* sm, int32_t server_id);
VYR_EXPORT int64_t SM_registration_time_last_modified(SM_HANDLE* sm, int64_t registration_id);
VYR_EXPORT int SM_lineage_get_last_modified(SM_HANDLE* sm, int64_t lineage, int64_t* stamp);
VYR_EXPORT int SM_layer_touch(SM_HANDLE* sm, int32_t layer_id);
VYR_EXPORT int SM_rastercolumn_touch(SM_HANDLE* sm, int32_t rastercolumn_id);
// The raster columns' change stamp: another value once any connection changed a raster
// column (the back-ends' raster-column caches compare it).
VYR_EXPORT int64_t SM_rastercolumn_get_time_last_modified(SM_HANDLE* sm);
VYR_EXPORT int SM_xml_touch(SM_HANDLE* sm, int32_t xml_column_id);
// The XML columns' change stamp: another value once any connection touched the XML
// columns (the XML-column cache compares it).
VYR_EXPORT int64_t SM_xml_get_time_last_modified(SM_HANDLE* sm);
VYR_EXPORT int SM_shared_registration_touch(SM_HANDLE* sm, int64_t registration_id);
VYR_EXPORT int SM_layer_set_fid_start(SM_HANDLE* sm, int32_t layer_id, int64_t start);
VYR_EXPORT int SM_layer_clear_fids(SM_HANDLE* sm, int32_t layer_id);
// Raster and band ids of a raster column from its id generators (VYR_RID_<n>, VYR_BID_<n>).
// A missing generator is made by the column's owner, starting above highest(user, column)
// (and not below the column's minimum id for rasters); -1 when it cannot be made or read.
typedef int32_t (*SM_RASTER_MAX_ID_FN)(void* user, const QO_RASTERCOLUMN* column);
VYR_EXPORT int SM_raster_get_id(SM_HANDLE* sm, const QO_RASTERCOLUMN* column, SM_RASTER_MAX_ID_FN highest,
                                void* user, int32_t* id);
VYR_EXPORT int SM_rasterband_get_id(SM_HANDLE* sm, const QO_RASTERCOLUMN* column, SM_RASTER_MAX_ID_FN highest,
                                    void* user, int32_t* id);
// The generators go with the column; only its owner drops them, anyone else changes nothing.
VYR_EXPORT int SM_raster_clear_ids(SM_HANDLE* sm, const QO_RASTERCOLUMN* column);
VYR_EXPORT int SM_rasterband_clear_ids(SM_HANDLE* sm, const QO_RASTERCOLUMN* column);

// ---- set-up and administration (called by the set-up driver and the admin exports) ----
VYR_EXPORT int DB_instance_open_as_dba(const char* instance_name, const VYRWCHAR* schema,
                                       const VYRWCHAR* user, const VYRWCHAR* password,
                                       DB_INSTANCE_HOOKS* hooks, DB_INSTANCE** out,
                                       VYR_ERRLOG* log);
// 0 locked; -49 held by another session; -1 no VERSION table; -51 DBMS error.
VYR_EXPORT int DB_instance_lock(DB_INSTANCE* inst);
VYR_EXPORT int DB_check_special_privileges(DB_INSTANCE* inst, int32_t flag);
VYR_EXPORT int DB_check_user_schema(DB_INSTANCE* inst);
VYR_EXPORT int DBS_user_purge_recyclebin(DB_INSTANCE* inst);
VYR_EXPORT int DB_read_system_tab_storage_config(DB_INSTANCE* inst, const VYRWCHAR* keyword,
                                                 DB_SYSTAB_STORAGE_CONFIG* config);
VYR_EXPORT int DB_table_drop(DB_INSTANCE* inst, const VYRWCHAR* table);
VYR_EXPORT int DB_table_rename(DB_INSTANCE* inst, const VYRWCHAR* old_name,
                               const VYRWCHAR* new_name);
VYR_EXPORT int DB_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql, int32_t flag);
// Runs the stream's prepared statement: log-file descriptor (0 none), the flag that allows
// rebuilding a layer query, the versioned read (none for plain SQL), the caller's row values.
VYR_EXPORT int DB_stream_execute_query(DB_STREAM* stream, int32_t log_descriptor, int32_t rebuild,
                                       const DB_STATE_SELECT* state_select, void** values);
// System objects: _exists answers 0 present, -37 missing, -38 older layout, or a code.
VYR_EXPORT int DB_instance_system_tables_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_system_tables_create(DB_INSTANCE* inst,
                                                const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_registry_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_registry_table_create(DB_INSTANCE* inst,
                                                 const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_registry_table_upgrade(DB_INSTANCE* inst,
                                                  const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_csys_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_csys_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_spatial_ref_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_spatial_ref_table_create(DB_INSTANCE* inst,
                                                    const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_spatial_ref_table_upgrade(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_geocol_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_geocol_table_create(DB_INSTANCE* inst,
                                               const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_geocol_view_create(DB_INSTANCE* inst, int recreate);
VYR_EXPORT int DB_instance_layers_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_layers_table_create(DB_INSTANCE* inst,
                                               const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_layers_table_upgrade(DB_INSTANCE* inst,
                                                const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_states_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_states_table_create(DB_INSTANCE* inst,
                                               const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_states_table_upgrade(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_versions_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_versions_table_create(DB_INSTANCE* inst,
                                                 const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_modified_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_modified_table_create(DB_INSTANCE* inst,
                                                 const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_modified_table_upgrade(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_modified_table_grant(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_lineages_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_lineages_table_create(DB_INSTANCE* inst,
                                                 const DB_SYSTAB_STORAGE_CONFIG* st,
                                                 int below_81200, int create_empty);
VYR_EXPORT int DB_instance_lineages_convert_iot_table(DB_INSTANCE* inst,
                                                      const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_rascol_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_rascol_table_create(DB_INSTANCE* inst,
                                               const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_raster_tables_upgrade(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_rascol_constraint_upgrade(DB_INSTANCE* inst,
                                                     const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_metadata_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_metadata_table_create(DB_INSTANCE* inst,
                                                 const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_vyrlocators_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_vyrlocators_table_create(DB_INSTANCE* inst,
                                                    const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_xmltags_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_xml_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_column_registry_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_column_registry_table_create(DB_INSTANCE* inst,
                                                        const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_column_registry_table_upgrade(DB_INSTANCE* inst,
                                                         const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_archives_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_archives_table_create(DB_INSTANCE* inst,
                                                 const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_instances_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_instances_table_create(DB_INSTANCE* inst,
                                                  const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_layer_stats_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_layer_stats_table_create(DB_INSTANCE* inst,
                                                    const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_layer_stats_table_upgrade(DB_INSTANCE* inst,
                                                     const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_shared_memory_create(DB_INSTANCE* inst,
                                                const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_logfile_pool_tables_exist(DB_INSTANCE* inst, int32_t pool_size);
VYR_EXPORT int DB_instance_logfile_pool_tables_create(DB_INSTANCE* inst,
                                                      const DB_SYSTAB_STORAGE_CONFIG* st,
                                                      int32_t pool_size);
VYR_EXPORT int DB_instance_functions_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_functions_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_kwx_schema_create(DB_INSTANCE* inst);
// 0 current; 1 or -450 to be created or updated.
VYR_EXPORT int DB_instance_stored_procedures_exists(DB_INSTANCE* inst, void* unused);
VYR_EXPORT int DB_instance_stored_procedures_create(DB_INSTANCE* inst,
                                                    const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_svr_config_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_svr_config_tables_create(DB_INSTANCE* inst,
                                                    const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_load_svr_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg,
                                                 SERVER_CONFIG_PROPERTY* failed);
VYR_EXPORT int DB_svr_config_table_migrate(DB_INSTANCE* inst, SERVER_CONFIG_PROPERTY* failed);
VYR_EXPORT int DB_instance_dbtune_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_dbtune_table_create(DB_INSTANCE* inst,
                                               const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_dbtune_table_migrate(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st,
                                       DBTUNE_ERROR_INFO* error);
VYR_EXPORT int DB_instance_load_dbtune_table(DB_INSTANCE* inst, const VYRWCHAR* file,
                                             int32_t options);
VYR_EXPORT int DB_instance_release_table_exists(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_release_table_create(DB_INSTANCE* inst, const RELEASE_RECORD* rel,
                                                const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_release_table_drop(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_update_release(DB_INSTANCE* inst, int32_t old_release,
                                          const RELEASE_RECORD* rel);
VYR_EXPORT int DB_sp_instances_def_insert(DB_INSTANCE* inst);
VYR_EXPORT int DB_coordinate_sys_load(DB_INSTANCE* inst);
VYR_EXPORT int DB_spatial_ref_create_default(DB_INSTANCE* inst);
VYR_EXPORT int DB_spatial_ref_delete(DB_INSTANCE* inst, int32_t srid);
// Spatial references (vyr/spatial_ref_record.h): one row, every row (the array and each
// record's coordinate reference are the caller's), or a new row (-254: an equal one
// exists, its srid in the record).
VYR_EXPORT int DB_spatial_ref_get_info(DB_INSTANCE* inst, int32_t srid, DB_SREFINFO* record);
VYR_EXPORT int DB_spatial_ref_get_info_list(DB_INSTANCE* inst, DB_SREFINFO** list, int32_t* count);
VYR_EXPORT int DB_spatial_ref_create(DB_INSTANCE* inst, DB_SREFINFO* record);
// -254 with the srid of an equal stored reference, -255 when there is none.
VYR_EXPORT int DB_spatial_ref_check(DB_INSTANCE* inst, DB_SREFINFO* record);
// Rewrites the row of the record's srid; -255 without a row, -256 while a layer or a
// raster column uses it.
VYR_EXPORT int DB_spatial_ref_alter(DB_INSTANCE* inst, const DB_SREFINFO* record);
// Definition text of a coordinate-system code, else of the spatial reference with that
// srid, into text[DB_SRTEXT_WIDE_LEN] (emptied first).
VYR_EXPORT int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text);
VYR_EXPORT int DB_registered_tables_upgrade(DB_INSTANCE* inst);
VYR_EXPORT int DB_kwx_tab_schema_upgrade(DB_INSTANCE* inst, const RELEASE_RECORD* rel);
VYR_EXPORT int DB_layer_upgrade_user_triggers(DB_INSTANCE* inst);
// ST_Geometry and ST_Raster types; message (when not null) receives the reason of a failure.
VYR_EXPORT int DB_instance_st_geometry_exists(DB_INSTANCE* inst, void* unused);
VYR_EXPORT int DB_instance_st_geometry_create(DB_INSTANCE* inst,
                                              const DB_SYSTAB_STORAGE_CONFIG* st,
                                              VYRWCHAR** message);
VYR_EXPORT int DB_stgeom_create_schema(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st,
                                       VYRWCHAR** message);
VYR_EXPORT int DB_instance_st_geometry_upgrade(DB_INSTANCE* inst,
                                               const DB_SYSTAB_STORAGE_CONFIG* st, int32_t drop);
VYR_EXPORT int DB_instance_st_geometry_remove(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_st_raster_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
VYR_EXPORT int DB_instance_st_raster_upgrade(DB_INSTANCE* inst,
                                             const DB_SYSTAB_STORAGE_CONFIG* st, int32_t drop);
VYR_EXPORT int DB_instance_enforce_version_constraints(DB_INSTANCE* inst,
                                                       const DB_SYSTAB_STORAGE_CONFIG* st,
                                                       int32_t system_tables_only);
VYR_EXPORT int DB_instance_disable_version_constraints(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_delete_project_instance(DB_INSTANCE* inst);
VYR_EXPORT int DB_instance_state_tree_repair_tables(DB_INSTANCE* inst, const VYRWCHAR* tables,
                                                    const VYRWCHAR* version, FILE* report);
VYR_EXPORT int DB_instance_state_tree_diagnose_tables(DB_INSTANCE* inst, const VYRWCHAR* tables,
                                                      const VYRWCHAR* version, FILE* report);
VYR_EXPORT int DB_instance_state_tree_diagnose_metadata(DB_INSTANCE* inst, FILE* report);
VYR_EXPORT int DB_instance_state_tree_repair_metadata(DB_INSTANCE* inst, FILE* report);
// Listener-side shared state of an instance; -999 when it is already active.
VYR_EXPORT int SM_master_create(DB_INSTANCE* inst, const char* service,
                                const DB_SERVER_CONFIG* config,
                                const DB_SYSTAB_STORAGE_CONFIG* st, SM_HANDLE** out,
                                VYR_ERRLOG* log);
VYR_EXPORT int SM_master_destroy(SM_HANDLE* sm);
VYR_EXPORT int SM_convert(DB_INSTANCE* inst, int32_t mode, const RELEASE_RECORD* previous,
                          VYR_ERRLOG* log);

}  // extern "C"

// Items of SM_shared_info.
#define SM_INFO_PINFO_ROWS 1
#define SM_INFO_CONNECTION_ID 28
#define SM_INFO64_DEFAULT_STATE 21
#include "vyr/backend/tables.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend/describe.h"
#include "vyr/backend/dbms_facts.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/xml.h"
#include "vyr/backend/admin_entries.h"

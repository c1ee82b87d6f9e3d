// The records of the light back-ends: the connection record and the stream record that
// every light build shares. A field that one build does not use stays zero there. One
// instance serves one connection on one thread; nothing here is shared between
// instances.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/backend/stream_query.h"
#include "vyr/shape/shape.h"
#include "vyr/common/state.h"
#include "vyr/light/odbc/cli.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"
#include "vyr/light/odbc/light_connect.h"
#include "vyr/light/odbc/light_session.h"
#include "vyr/light/odbc/light_shapes.h"
#include "vyr/light/odbc/names.h"

// One connection of a stream, in the instance's list of them.
namespace vyr::common {
class BackendServices;
}

struct LIGHT_STREAM_CONNECTION {
  SQLHDBC hdbc;
  LIGHT_STREAM_CONNECTION* next;
};

#define LIGHT_NAME_LEN 33
#define LIGHT_SERVER_LEN 513
#define LIGHT_DBMS_TEXT_LEN 161
#define LIGHT_SERVER_NAME_LEN 257
#define LIGHT_PASSWORD_LEN 257

struct DB_INSTANCE {
  CommonInstanceState common;  // hooks, extended error, log, caches, string pool
  LIGHT_CONNECTION conn;       // ODBC handles, trace flags, SQLSTATE map
  vyr::odbc::CliSession cli;   // the CLI cursor's session: its primary connection is conn's
  int32_t connected;           // the connect succeeded (a disconnect is due)

  VYRWCHAR current_user[LIGHT_NAME_LEN];  // double-quoted when the name needs quoting
  int32_t vyr_id;                      // connection id from the shared-state open
  int32_t access_query_initialized;    // the cached privilege query is prepared
  int32_t access_query_with_user;      // ... in its form for a named user
  vyr::odbc::CliCursor* access_query;  // the cached privilege query (owned)
  int32_t global_privileges;           // the current user's rights on every table
  int32_t global_privileges_loaded;
  LIGHT_TRANSACTION trans;
  int32_t txn_capable;
  int32_t cursor_commit_preserve;      // Teradata: open cursors survive a commit
  int32_t identifier_upper;            // Netezza: the driver folds plain names to upper case
  int32_t vyr_st_functions;            // Netezza: the spatial package is the engine maker's own
  LIGHT_STREAM_CONNECTION* stream_connections;  // Netezza: the streams' own connections
  VYRWCHAR database_name[LIGHT_NAME_LEN];
  VYRWCHAR dbms_name[LIGHT_DBMS_TEXT_LEN];
  VYRWCHAR dbms_version[LIGHT_DBMS_TEXT_LEN];
  int32_t dbms_major, dbms_minor, dbms_release;
  uint8_t dbms_version_parts[5];       // Altibase: the first five numbers of the version
  VYRWCHAR server_name[LIGHT_SERVER_NAME_LEN];
  DB_SERVER_CONFIG* server_config;
  VYRWCHAR schema_name[LIGHT_NAME_LEN];
  int32_t system_tables;               // set until a direct-connect open clears it
  int32_t coordref_count;
  void** coordrefs;
  int32_t default_char_type;           // 2: Unicode
  int64_t last_aincr_id;
  VYRWCHAR server[LIGHT_SERVER_LEN];
  VYRWCHAR user[LIGHT_NAME_LEN];
  // Kept only between the open and the connect, then wiped: a password never stays in
  // the record for the life of the connection.
  VYRWCHAR password[LIGHT_PASSWORD_LEN];
  // A build that connects again later (a stream's own session) keeps the password, but
  // only masked with a key of this instance, and wipes both at close.
  VYRWCHAR password_key[LIGHT_PASSWORD_LEN];
  int32_t password_masked;
  void* cli_library;                   // Altibase: the client library its calls come from
};

// The statement block of a stream: the prepared statement, its described columns, the
// fetch buffers of the current row and the caller's parameters.
struct LIGHT_STREAM_SQL {
  // The statement, a CLI cursor over the buffers below: null when none, replaced at
  // every prepare.
  vyr::odbc::CliCursor* cursor;
  int16_t column_count;
  DB_COLUMN_DEF* columns;          // the caller's (handed out by the describe)
  VYRWCHAR table[160];
  VYRWCHAR owner[LIGHT_NAME_LEN];
  VYRWCHAR database[LIGHT_NAME_LEN];
  VYRWCHAR spatial_column[LIGHT_NAME_LEN];
  void** column_data;              // where each column's value of the current row lies
  int64_t* row_lengths;            // length or SQL_NULL_DATA of the current row
  int64_t* long_lengths;           // total length of a long value of the current row
  int64_t* long_offsets;           // bytes of that value already handed out
  int32_t* buffer_lengths;         // fetch buffer length of each column
  int16_t* c_types;                // ODBC C type each column is fetched as
  int32_t* column_storage_kinds;   // geometry storage kind of each column
  int32_t wide_lengths_doubled;    // the wide columns' buffer lengths count bytes
  int32_t array_buffer_size;       // -1 until the first execute makes the buffer
  uint8_t* array_buffer;           // the short columns of a row, 8-byte aligned slots
  void** long_buffers;             // one per long column, in column order
  int64_t* long_buffer_sizes;
  int32_t long_count;
  void** date_buffers;             // one per date column, in column order
  int32_t date_count;
  int32_t rows_per_fetch;
  int32_t block_rows;              // rows the last block fetch delivered
  int32_t rows_left;               // rows of that block not yet handed out
  SQLLEN* lengths;                 // per column: the fetched length or indicator
  int64_t* long_row_lengths;       // per column: the total of a long value
  int32_t param_count;
  DB_INPUT_DESC* param_defs;       // the caller's
  void* param_values;              // the caller's DB_PARAM_VALUE array
  SQL_TIMESTAMP_STRUCT** param_timestamps;  // one per date parameter
  SQLLEN* param_indicators;
  int32_t param_slots;             // slots of the two arrays above
  uint8_t* array_buffer_start;     // the value slots of an insert or update row
  int32_t first_param_number;      // ordinal of the first parameter, 1 after a release
  int32_t srid_filter;             // -1 none
  KxCoordRef* coordref;            // owned, from DB_stream_set_coordref
  // The server name of "SHOWVYR DbServer", bound as the statement's one parameter.
  VYRWCHAR* server_name_param;
  SQLLEN server_name_indicator;
  // Altibase: the statement ends in its paging clause, whose offset counts from 1; the
  // offset bound is a copy of the caller's, raised by one at every execute.
  int32_t limit_offset_shift;
  alignas(8) uint8_t limit_offset_copy[8];
};

struct DB_STREAM {
  CommonStreamState common;  // instance, extended error, current layer
  SQLHDBC hdbc;              // the stream's own connection where the build opens one
  const VYRWCHAR* user;      // the connection's user; the default owner of names
  int32_t srid;              // of the stream's coordinate reference, -1 none
  COMPRESSED_FEATURE* spatial_shape;  // the caller's, receives the shape column
  int16_t spatial_column_index;      // -1 none
  int32_t shape_buffer_size;         // -1 after creation, 0 after a full release
  LIGHT_STREAM_SQL sql;
  DB_STREAM_OPTIONS options;
  int32_t operation_mode;
  int32_t noreg_insert_mode;
  int32_t noreg_dml_mode;
  VYRWCHAR rowid_column[LIGHT_NAME_LEN];
  // Row editing: the shape parameter's text, the flags of the statements prepared once
  // per stream and the condition of the prepared delete.
  char* wkt_buffer;
  int64_t wkt_buffer_size;
  int32_t array_insert;
  int32_t update_prepared;
  int32_t delete_prepared;
  VYRWCHAR* dml_sql;
  // Altibase: the geometry kit's handle and the buffer every value to bind is built in.
  void* geometry_kit_handle;
  uint8_t* geometry_buffer;
  int64_t geometry_length;
};


// The exit trace of the light family's shared code, for the family of the file.
#define LIGHT_EXIT(inst, rc) light_exit((inst), (rc), __func__, LIGHT_FAMILY, __LINE__)
#define LIGHT_EXIT_VOID(inst) light_exit_void((inst), __func__, LIGHT_FAMILY, __LINE__)

namespace vyr::light {

// Runs a query that answers one 32-bit integer (-4 without a row).
int db_fetch_int(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* value);
int32_t db_get_current_vyr_id(DB_INSTANCE* inst);
void db_set_vyr_id(DB_INSTANCE* inst, int32_t id);
void db_instance_xerr_clear(DB_INSTANCE* inst);
// The geometry type code of the well-known text forms for shape-type flags.
void db_eflags_to_wkt_type(int32_t flags, int32_t* out);
void db_get_string_pool_handle(DB_INSTANCE* inst, DB_STRING_POOL** pool);
void db_get_layer_cache_handle(DB_INSTANCE* inst, LAYER_CACHE** cache);
// One value of the first row of a session query on a temporary statement; a failure
// leaves the statement's diagnostic in the extended error.
int db_session_value(DB_INSTANCE* inst, const VYRWCHAR* sql, SQLSMALLINT c_type, void* buffer, SQLLEN length);
// Connects one handle through the client's calls: a list of attributes by connect
// string as prefix, the server text, the braced user and password, then suffix; a data
// source's name by the connect of name, user and password. The text made is wiped.
SQLRETURN db_connect_handle(const LIGHT_CLI_CALLS& cli, SQLHDBC hdbc, const VYRWCHAR* server, const VYRWCHAR* user,
                            const VYRWCHAR* password, const char16_t* prefix, const char16_t* suffix);
// The environment handle (ODBC 3) and the connection handle of the instance; -51 when a
// handle cannot be made.
int db_alloc_environment(DB_INSTANCE* inst);
int db_alloc_connection(DB_INSTANCE* inst);
// Disconnects and frees the instance's handles.
int db_disconnect(DB_INSTANCE* inst);
// The session's facts (transactions, cursors at commit, server, database and DBMS names)
// and the version ("%2d.%2d.%4d") of the connection, with their log lines.
int db_read_dbms_identity(DB_INSTANCE* inst);
// Masks the record's password in place with a fresh key; reveals it into out
// (LIGHT_PASSWORD_LEN units), which the caller wipes after use.
void db_keep_password(DB_INSTANCE* inst);
void db_reveal_password(const DB_INSTANCE* inst, VYRWCHAR* out);
// The four texts of DB_dbms_get_rev, the first the DBMS's suffix.
void db_dbms_rev(const char* dbms, char* suffix, char* build_date, char* build, char* release);
// The exports of name parsing over the build's parsers, the connection's user the
// default owner; a parser's refusal (-56 for a part that does not fit) is the answer.
using TableParser = int (*)(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                             VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table);
using ColumnParser = int (*)(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                             VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column);
int db_table_parse_name_with(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                             VYRWCHAR* table, TableParser parse);
int db_column_parse_name_with(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                              VYRWCHAR* table, VYRWCHAR* column, bool drop_own_user, ColumnParser parse);
// The start of every light open: a zeroed record with the caller's hooks and log, the
// build's root and SQLSTATE table; -83 outside direct-connect mode (the record then keeps
// its system-tables flag) and -66 for names that do not fit. The record is the caller's
// to close whatever the answer.
int db_instance_make(const VYRWCHAR* server, const VYRWCHAR* user, const VYRWCHAR* password,
                     const DB_INSTANCE_HOOKS* hooks, int32_t direct_connect, VYR_ERRLOG* log,
                     vyr::common::BackendServices* root, const LightSqlstateMap* sqlstates, DB_INSTANCE** out);
// The steps every light build takes alike: after the connect, the described-select
// cache of the session's user; at a release, the caches of the session dropped; at a
// close, the common library's state released before the build's own, and after it the
// connection ended, the spatial references freed, the password and its key wiped and the
// record freed.
void db_session_caches_init(DB_INSTANCE* inst);
void db_session_caches_free(DB_INSTANCE* inst);
void db_instance_release_common(DB_INSTANCE* inst);
void db_instance_end(DB_INSTANCE* inst);
// A fixed list answered: *count the table's length, the texts made (count 0 on failure).
int db_text_list_answer(const char* const* table, int32_t n, size_t units, int32_t* count, VYRWCHAR*** names);


// ---- the stream record -----------------------------------------------------------------
// A zeroed record made ready: the instance, the user (the caller's, else the
// connection's), nothing described, no SRID, the caller's options.
void db_stream_record_init(DB_STREAM* stream, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                           const DB_STREAM_OPTIONS* options);
// DB_stream_init: a new record made ready, its rows per array fetch capped at 250; -12
// when it cannot be had.
int db_stream_create(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                     const DB_STREAM_OPTIONS* options);
// What a close releases once the build's fetch buffers are gone: the statement block, a
// layer the stream made for itself, the modes and the editing state.
void db_stream_record_reset(DB_STREAM* stream, int32_t free_all);
// The stream's user: the default owner of the names it is given.
const VYRWCHAR* db_stream_get_user(const DB_STREAM* stream);
// Frees the statement block: arrays, statement, coordinate reference, parameters.
void db_stream_release_sql(DB_STREAM* stream);
// The stream failure path: the statement's diagnostic becomes the stream's extended
// error, the statement is freed (a new prepare is needed) and the mapped code returned.
int db_stream_fail(DB_STREAM* stream, SQLRETURN rc);
// The statement of a stream's block, or a cursor that holds none: every call on that one
// answers SQL_INVALID_HANDLE, as a call on a freed statement handle did.
vyr::odbc::CliCursor& db_statement(LIGHT_STREAM_SQL& q);
// 1 when the stream's current layer is one it made for itself.
bool db_stream_owns_layer(const DB_STREAM* stream);
// The fetch buffers of a statement block; 0.
int db_release_array_buffers(LIGHT_STREAM_SQL* statement, int32_t array_insert, int16_t shape_column);
// Fetches a block of rows (an array fetch above 1): 0, -4 after the last row, or the
// stream failure path.
int db_stream_fetch_rows(DB_STREAM* stream, int32_t rows, SQLULEN* fetched);

// ---- shapes of fetched rows --------------------------------------------------------------
// The layer's flags widened by the read shape `work`, which is compressed into the
// caller's shape (only the transfer form stays when the caller had no point arrays) and
// freed.
int db_comp_feature_from_work(KxShape work, QO_LAYER* layer, COMPRESSED_FEATURE* shape);
// The first shape after an execute: the stream layer's coordinate reference of the SRID
// (looked up), or the caller's own where it names the same system.
int db_layer_reference_for(DB_STREAM* stream, int32_t srid, int (*lookup)(DB_INSTANCE*, int32_t, KxCoordRef*));

}  // namespace vyr::light

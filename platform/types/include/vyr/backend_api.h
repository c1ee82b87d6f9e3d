// The back-end interface as the server process calls it: the DB_ database layer and the
// SM_ shared-state manager that every back-end library exports with these prototypes.
// Records whose layout is private to a back-end stay opaque here.
#pragma once

#include <cstdint>

#include "vyr/instance_hooks.h"
#include "vyr/server_config.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;
struct SM_HANDLE;
struct DB_REGINFO;
struct DB_ARCHIVE_INFO;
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
VYR_EXPORT int DB_instance_user_is_vyr_admin(DB_INSTANCE* inst, const VYRWCHAR* user);
VYR_EXPORT int DB_instance_get_status(DB_INSTANCE* inst, int32_t* status);
VYR_EXPORT int DB_instance_set_status(DB_INSTANCE* inst, int32_t status);
VYR_EXPORT int DB_instance_get_process_count(DB_INSTANCE* inst, int32_t flag, int32_t* count);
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
// Four revision texts of DB_REV_LEN bytes; the fourth is the server's revision text.
VYR_EXPORT int DB_dbms_get_rev(char* rev1, char* rev2, char* rev3, char* rev4);
VYR_EXPORT int DB_dbms_get_properties(void);
VYR_EXPORT int DB_dbms_is_case_sensitive(DB_INSTANCE* inst);
VYR_EXPORT int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now);

// ---- transactions ----
VYR_EXPORT int DB_trans_def_start(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_def_commit(DB_INSTANCE* inst);
VYR_EXPORT int DB_trans_updt_rollback(DB_INSTANCE* inst);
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
VYR_EXPORT int DB_connection_set_inline_cad(DB_INSTANCE* inst, int32_t value);
VYR_EXPORT int DB_connection_disable_schema_cache(DB_INSTANCE* inst);
VYR_EXPORT int DB_connection_user_has_terminate_priv(DB_INSTANCE* inst, const VYRWCHAR* user,
                                                     int32_t* rights);
VYR_EXPORT int DB_connection_terminate_process(DB_INSTANCE* inst, int32_t connection_id,
                                               int32_t pid);

// ---- log files ----
VYR_EXPORT int DB_log_init(DB_INSTANCE* inst);
VYR_EXPORT int DB_log_end(DB_INSTANCE* inst);
VYR_EXPORT int DB_log_close(DB_INSTANCE* inst, int32_t log_id);

// ---- streams ----
VYR_EXPORT int DB_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                              const DB_STREAM_OPTIONS* options);
VYR_EXPORT int DB_stream_close(DB_STREAM* stream, int32_t free_state, int32_t free_all);
VYR_EXPORT int DB_stream_free(DB_STREAM* stream);
VYR_EXPORT int DB_stream_flush_buffered_inserts(DB_STREAM* stream);

// ---- shared state ----
VYR_EXPORT int SM_server_open(DB_INSTANCE* inst, const char* instance_name, const char* home,
                              int32_t direct_connect, int32_t read_only, int32_t tlminterval,
                              const char* locale, SM_HANDLE** out, VYR_ERRLOG* log);
VYR_EXPORT int SM_server_close(SM_HANDLE* sm, int32_t free_handle);
VYR_EXPORT int64_t SM_shared_info(SM_HANDLE* sm, int32_t item);
VYR_EXPORT int64_t SM_shared_info64(SM_HANDLE* sm, int32_t item);
VYR_EXPORT int SM_pinfo_add(SM_HANDLE* sm, int32_t connection_id, const char* sysname,
                            const char* nodename, int32_t channel_type, int32_t direct_connect);
VYR_EXPORT SM_PINFO* SM_pinfo_find(SM_HANDLE* sm, int32_t connection_id);
VYR_EXPORT int SM_pinfo_update(SM_HANDLE* sm, SM_PINFO* pinfo);
VYR_EXPORT int SM_pinfo_delete(SM_HANDLE* sm, int32_t connection_id, int32_t pid);
VYR_EXPORT int SM_pinfo_purge_unused(SM_HANDLE* sm);
VYR_EXPORT int SM_shared_mutex_lock(SM_HANDLE* sm);
VYR_EXPORT int SM_shared_mutex_unlock(SM_HANDLE* sm);
VYR_EXPORT int SM_disable_tlm_check(SM_HANDLE* sm);
VYR_EXPORT int SM_enable_tlm_check(SM_HANDLE* sm);
VYR_EXPORT int SM_shared_registration_free_table_registry(SM_HANDLE* sm);
VYR_EXPORT int64_t SM_layer_get_time_last_modified(SM_HANDLE* sm, int32_t layer_id);
VYR_EXPORT int SM_archive_find(SM_HANDLE* sm, const VYRWCHAR* table, const VYRWCHAR* history,
                               DB_ARCHIVE_INFO* out);

}  // extern "C"

// Items of SM_shared_info.
#define SM_INFO_PINFO_ROWS 1
#define SM_INFO_CONNECTION_ID 28
#define SM_INFO64_DEFAULT_STATE 21

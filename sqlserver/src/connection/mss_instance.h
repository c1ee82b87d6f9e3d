// The SQL Server back-end's connection record. One instance serves
// one server connection on one thread; nothing here is shared between instances.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/connection/admin_open.h"
#include "vyr/common/state.h"
#include "vyr/odbc/cli_session.h"

#define MSS_NAME_LEN 33
#define MSS_MESSAGE_LEN 512
#define MSS_PASSWORD_LEN 257

// The DBMS error block of one call: the native code (or a derived one, 0 when the product
// code alone describes the error) and the driver's message.
struct DB_ODBC_ERROR {
  int32_t dbms_code;
  VYRWCHAR message[MSS_MESSAGE_LEN];
};

// What the last lost connection left: read by the reconnection, emptied by it.
struct MSS_LOST_CONNECTION {
  char sqlstate[6];
  int32_t native;
  VYRWCHAR message[MSS_MESSAGE_LEN];
  SQLHDBC failed;  // the handle whose call found the connection gone
};

// A permission-cache table this connection made for one database.
struct MSS_PERM_CACHE {
  std::u16string database;
  std::u16string table;
};

// The connected user's database roles in one database and the privileges they give.
struct MSS_DATABASE_ROLES {
  std::u16string database;
  std::vector<std::u16string> roles;
  int32_t mask;
};

namespace vyr::common {
struct LogFileState;
}
namespace vyr::odbc {
class CliCursor;
}
namespace vyr::sqlserver {
struct MssStreamXmlHooks;
}

// The connections (ODBC environment, primary, autonomous and SQL-trace connections, the
// pool), the transaction model and level and the current database are the CLI
// session's (vyr/odbc/cli_session.h).
struct DB_INSTANCE : vyr::odbc::CliSession {
  CommonInstanceState common;  // hooks, extended error, log, caches, string pool

  std::u16string* connection_string;  // kept for every further connection of the instance
  int32_t azure;
  int32_t failover_swapped;
  int32_t driver_level;          // 6, 5 or 3 by the driver that connected
  int32_t password_expiry_days;  // -2 not read, -1 none or not soon, else days left
  int32_t reconnect_count;
  int32_t connection_id;
  MSS_LOST_CONNECTION lost;
  char last_sqlstate[6];  // of the last failed connect
  const char* reconnect_location;  // what was running when the connection was lost
  // Waits of the reconnection; null sleeps for real.
  void (*sleep_ms)(DB_INSTANCE* inst, int32_t milliseconds);

  // The session.
  VYRWCHAR current_user[MSS_NAME_LEN];
  VYRWCHAR login_name[MSS_NAME_LEN];
  VYRWCHAR admin_schema[MSS_NAME_LEN];
  VYRWCHAR admin_database[MSS_NAME_LEN];
  VYRWCHAR user_at_connect[MSS_NAME_LEN];
  std::u16string schema_name;  // the session's default schema, once read or set
  int32_t admin_database_id;
  int32_t single_database;
  int32_t installed;  // the connect found the system tables
  int32_t special_privileges;
  int32_t administrator;
  int32_t server_version_level;  // 0 until read, then 1-7
  int32_t case_rule;             // 0 unknown, 1 case-sensitive, 2 not
  int32_t clock_offset;          // DBMS clock minus local clock; INT32_MAX until measured
  int32_t read_only;
  int32_t system_tables;
  int32_t sref_upgrade_bits;  // SPATIAL_REFERENCES columns its exists probe found missing
  int32_t vyr_id;
  int32_t logdata_count;  // standalone log-data tables made so far; raised before each
  DB_SERVER_CONFIG* server_config;
  // The compress log: 1 from a run's start until its final status, and that run's id.
  int32_t compress_log_open = 0;
  int32_t compress_id = 0;

  // Proxy sessions.
  int32_t proxy_session_id;  // -1 outside a proxy session
  int32_t proxy_depth;       // impersonations in force on the primary connection
  int32_t proxy_level_count;
  std::vector<std::u16string> proxy_users;  // impersonated on every connection, in order
  std::vector<std::pair<std::u16string, int32_t>> proxy_cache;  // every proxy user seen, its id
  int32_t next_proxy_id;

  // Isolation and transactions.
  int32_t isolation_setting;  // 1 READ_COMMITTED, 2 the default
  int32_t current_model;
  int32_t requested_level;
  int32_t snapshot_cache;  // -1 unknown, 1 on, 0 off
  int32_t schema_lock_disabled;
  int32_t logfile_cursor_kind;
  int32_t user_trans_active;  // a user transaction is open
  int32_t trans_active;       // a transaction is open on the primary connection
  int32_t trans_keep;         // an update or definition transaction is open: a rollback stays in one
  int32_t autocommit_interval;
  int32_t autocommit_count;
  int32_t trans_starts;  // transactions started on the primary connection
  int32_t trans_commits;
  int32_t trans_rollbacks;
  // The moment the archived edits of a user transaction take when their stream names
  // none: the DBMS clock at its first such edit (of transaction trans_starts), so that a
  // version opened in the transaction is replaced by its next edit, never closed.
  SQL_TIMESTAMP_STRUCT edit_moment;
  int32_t edit_moment_set;
  int32_t edit_moment_trans;

  // DB_dbms_current_time: the DBMS clock minus the local one, once measured.
  int64_t dbms_clock_offset;
  int32_t dbms_clock_measured;
  int32_t dba;  // opened by DB_instance_open_as_dba
  vyr::cli::KeptSecret dba_password;  // the password of that open, for DB_instance_check_dba_password
  int32_t literal_join_seen;  // a layer query joined a literal table reference
  int32_t admin_release;      // the administrative schema's release number; 0 until read
  int32_t inline_cad;         // CAD data stored inline (DB_connection_set_inline_cad)
  // SQL Server's own spatial reference ids, read once, sorted; and the SRID each layer
  // stored in the DBMS's geometry types was found to have.
  std::vector<int32_t> native_srids;
  std::vector<std::pair<int32_t, int32_t>> layer_native_srids;

  // String columns of new tables in the generic string type (QO_GENERIC_DDL_STRING_TYPE).
  int32_t generic_string_type;
  // Privileges: the permission-cache threshold in milliseconds (negative: never cache,
  // 0: cache at once), the cache tables made, the roles read per database, and the
  // clock a timed permission query reads (null: the monotonic clock).
  int32_t permission_threshold;
  std::vector<MSS_PERM_CACHE> perm_caches;
  std::vector<MSS_DATABASE_ROLES> role_cache;
  int64_t (*clock_ms)(DB_INSTANCE* inst);
  // Coordinate references read by authority SRID, each with its own definition text.
  std::vector<struct KxCoordRef*> auth_coordrefs;
  // The unguessable part of names of global temporary tables (null: the system's source).
  uint64_t (*random)(DB_INSTANCE* inst);
  // CONTEXT_INFO of each connection that recorded it, newest first.
  std::vector<std::pair<SQLHDBC, std::u16string>> session_contexts;
  // The connection's keyset table: its name once made (empty before), the keyset ids
  // handed out on it and not yet deleted, the next id to hand out.
  std::u16string keyset_table;
  std::vector<int32_t> keyset_ids;
  int32_t keyset_next_id = 0;
  int32_t keyset_created = 0;
  // The session and SQL trace (VYRSERVERTRACE), null when off (connection/mss_trace.h).
  struct MSS_SESSION_TRACE* trace;
  // CROSS_DB_QUERY_FILTER of DEFAULTS: above 0 the layer listing keeps to the current
  // database.
  int32_t cross_db_query_filter;
  // The schema release (MAJOR, MINOR of the version table), read once by the grid index.
  int32_t schema_release_known = 0;
  int32_t schema_release[2] = {0, 0};
  // Log files between DB_log_init and DB_log_end (null outside), and whether the user
  // may TRUNCATE their data tables (-1 not yet decided).
  vyr::common::LogFileState* log_state = nullptr;
  int32_t log_truncate = -1;
  // Owners in whose catalogues the connection made temporary log files (its proxy
  // users' among them): their rows are purged at the end.
  std::vector<std::u16string> log_owners;
  // The session table of each user the connection acted as (its proxy users' among
  // them), and the user whose session table the log-file state holds now.
  struct MSS_LOG_SESSION {
    std::u16string user;
    int32_t table = 0, pool = 0, temporary = 0;
    std::u16string name, bare;
  };
  std::vector<MSS_LOG_SESSION> log_sessions;
  std::u16string log_session_user;
  // The metadata operations' cursor, kept between a first row and the next.
  vyr::odbc::CliCursor* metadata_cursor = nullptr;
  // The state, range, parentage and version scans with the lineage cache
  // (versioning/mss_state_reads.cpp), made at their first use; the hook frees them
  // before the connections go.
  struct MSS_VERSIONING_SCANS* versioning_scans = nullptr;
  void (*versioning_scans_free)(DB_INSTANCE* inst) = nullptr;
  // The registry scans (versioning/mss_registry_scans.cpp), made at their first use.
  struct MSS_REGISTRY_SCANS* registry_scans = nullptr;
  void (*registry_scans_free)(DB_INSTANCE* inst) = nullptr;
  // The last archive difference query's classification (stream/mss_archive_diff.h), made
  // at its first use; the hook drops its difference table before the connections go.
  struct MSS_ARCHIVE_DIFFERENCES* archive_differences = nullptr;
  void (*archive_differences_free)(DB_INSTANCE* inst) = nullptr;
  // The XML part of a layer query (stream/mss_stream_xml.h), set by the open from the XML
  // folder above the streams; null leaves XML columns as the DBMS describes them.
  const vyr::sqlserver::MssStreamXmlHooks* stream_xml_hooks = nullptr;
  // The data table of a log file as SQL names it, set by the log files' start in the
  // log-file folder above the streams and XML; null before it.
  std::u16string (*log_data_table)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) = nullptr;
  // Extent statistics kept for repeated requests (db_extent_stats_cache_free).
  std::shared_ptr<void> extent_stats_cache;
};

// The stream record is in connection/mss_stream.h.
struct DB_STREAM;

namespace vyr::common {
class BackendServices;
}

namespace vyr::sqlserver {

// Every wait of the back-end, through the instance's hook when one is set.
void db_sleep(DB_INSTANCE* inst, int32_t milliseconds);

}  // namespace vyr::sqlserver

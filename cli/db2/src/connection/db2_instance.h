// The DB2 back-end's connection record and its stream record. One instance serves one
// server connection on one thread; nothing here is shared between instances.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/db2_param_groups.h"
#include "connection/db2_srid_cache.h"
#include "connection/db2_statement_cache.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/query_info.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/common/state.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::odbc {
class CliCursor;
}
namespace vyr::common {
struct LogFileState;
}
namespace vyr::cli {
struct RegistryScans;
struct VersioningScans;
}

namespace vyr::db2 {

// Widths of DB2's names as the instance keeps them (characters, with the terminator).
constexpr size_t kUserLen = 129;
constexpr size_t kDatabaseLen = 129;

// The upper-cased DBA password an open as DBA was given, kept as a salted digest only:
// compared in constant time, the clear text never kept.
struct Db2KeptSecret {
  bool set = false;
  uint8_t salt[16] = {};
  uint8_t digest[32] = {};
};

// A user the connection ran as by a proxy switch, with its process row's id.
struct Db2ProxySession {
  int32_t vyr_id;
  std::u16string user;
};

// The session trace's statistics (connection/db2_session_stats.h), made at open when
// VYRSERVERTRACE asks for them.
struct Db2SessionStats;

// A lineage predicate the versioned SELECT copies (versioning/db2_lineage_texts.h): its
// "SL" text and the three values its markers take.
struct Db2LineagePredicate {
  std::u16string text;
  int64_t values[3] = {};
};
constexpr size_t kLineagePredicates = 5;

// A marker's value in a statement the back-end wrote: INTEGER, or BIGINT when 64-bit;
// `caller`: the marker is the caller's own, in a condition the caller wrote, and takes
// the value the caller hands the statement's reader.
struct Db2SqlValue {
  int64_t value = 0;
  bool bigint = false;
  bool caller = false;
};

}  // namespace vyr::db2

// The two connections (the primary for the client's work, the autonomous one for the
// bookkeeping that commits on its own), the environment and the current database are
// the CLI session's (vyr/odbc/cli_session.h). The session keeps one environment for both
// connections.
struct DB_INSTANCE : vyr::odbc::CliSession {
  CommonInstanceState common;  // hooks, extended error, log, caches, string pool

  VYRWCHAR login_user[vyr::db2::kUserLen];    // the user the connections were opened as
  VYRWCHAR current_user[vyr::db2::kUserLen];  // the proxy user while one is in effect
  VYRWCHAR database[vyr::db2::kDatabaseLen];  // the database the instance opened
  VYRWCHAR admin_schema[vyr::db2::kUserLen];  // the schema of the engine's tables
  VYRWCHAR dbms_version[vyr::db2::kDatabaseLen];
  int32_t opened_as_dba;
  int32_t brokered;                           // opened for a client of the listener
  int32_t vyr_id;                             // the connection's id in the shared state
  int32_t proxy_vyr_id;                       // the proxy session's id, 0 without one
  int32_t proxy_depth;                        // switches since the login user
  VYRWCHAR current_schema[vyr::db2::kUserLen];
  // Every user switched to, and the runs of switches from the login user (indexes into
  // the sessions), for the clean-up of their process rows.
  std::vector<vyr::db2::Db2ProxySession> proxy_sessions;
  std::vector<std::vector<size_t>> proxy_sets;
  int32_t read_only;
  int32_t transactions_supported;             // the data source rolls back
  int32_t identifiers_upper;                  // the data source folds names to upper case
  int32_t has_system_tables;                  // the LAYERS probe found the engine's tables
  // PROCESS_INFORMATION's pending layout changes from its check to its upgrade.
  int32_t pinfo_changes;
  int32_t dbms_major;                         // DB2's version, from SQL_DBMS_VER
  int32_t dbms_minor;
  int32_t user_transaction;                   // a client's transaction is open
  // The archive moment of the edits of the open user transaction (year 0: none yet): its
  // edits of a table archived in place all happen at one moment, as they commit at once.
  SQL_TIMESTAMP_STRUCT user_transaction_moment{};
  int32_t autocommit_interval;                // the AUTOCOMMIT interval in effect (0: none)
  int32_t autocommit_count;                   // updates since the primary's last commit
  int64_t clock_offset;                       // the DBMS's clock minus the local one, seconds
  int32_t clock_read;                         // the offset has been read
  const DB_SERVER_CONFIG* server_config;
  vyr::db2::Db2KeptSecret dba_password;
  // The settings DB_instance_init takes from the server's configuration.
  int32_t max_standalone_logs;
  int32_t allow_session_logfile;
  int32_t hold_logpool_tables;
  int32_t discovery_off;        // the Spatial Extender's columns that are no layers left out
  int32_t disable_dc;
  int32_t query_state;          // the connection's versioned-query state
  // The statements kept prepared between uses and their limit.
  vyr::db2::Db2StatementCache statements;
  vyr::db2::Db2SessionStats* session_stats;
  int32_t release_above_103001;  // the last release read is newer than 10.3.0.1
  // The compress run this connection logs: whether one is open, and its row.
  int32_t compress_log_open;
  int32_t compress_id;
  // The connection's keyset table (tables/db2_keyset_table.cpp): its name, empty while
  // there is none, the keysets handed out, the next id (only growing) and whether made.
  std::u16string keyset_table;
  std::vector<int32_t> keyset_ids;
  int32_t keyset_next_id;
  int32_t keyset_created;
  // The parameter groups of the statements generated on this connection.
  vyr::db2::Db2ParamGroups param_groups;
  // The metadata scan's statement (DB_metadata_first and its nexts), made on first use.
  vyr::odbc::CliCursor* metadata_cursor;
  // SPATIAL_REFERENCE_AUX lacks its cluster tolerances: found by its probe, cleared once
  // its upgrade added them.
  int32_t spatial_ref_aux_upgrade;
  // The authorization names the connection's own user acts under, built once
  // (statement/db2_grantees.h); empty until then.
  std::u16string grantee_list;
  // The user that list is of: a proxy switch changes the connection's user.
  std::u16string grantee_list_user;
  // The coordinate references read by srid from the Spatial Extender (catalog/db2_srids.h).
  vyr::db2::Db2SridCache srid_cache;
  // The connection's log files (logfile/db2_log.h) from DB_log_init to DB_log_end, the
  // number of the last standalone table it made, and a test's clock for the pool's
  // waits (milliseconds; null: the monotonic clock).
  vyr::common::LogFileState* log_state;
  int32_t log_standalone_made;
  int64_t (*log_clock_ms)(DB_INSTANCE* inst);
  // The user the connection's database-wide privileges (common.global_privileges) were
  // read for; empty until then.
  std::u16string global_privileges_user;
  // The lineage predicates of the versioned SELECT, and the temporary log file of a long
  // list of state ids while it exists.
  vyr::db2::Db2LineagePredicate lineage_predicates[vyr::db2::kLineagePredicates];
  DB_LOGFILE_INFO state_list_log;
  int32_t state_list_log_made;
  // The registry scans' records (registry/db2_registry_scans.h), made on first use, and
  // whether the connection's user holds DBADM (0 not read yet, 1 no, 2 yes).
  vyr::cli::RegistryScans* registry_scans;
  int32_t registration_dba;
  // The state and version scans (versioning/db2_version_reads.cpp), made on first use.
  vyr::cli::VersioningScans* versioning_scans;
  // The markers' values of the last envelope SELECT written (layers/db2_envelopes.cpp),
  // taken by the reader that runs it.
  std::vector<vyr::db2::Db2SqlValue> pending_envelope_values;
  // The extent statistics answers kept for the connection (layers/db2_extent_stats.h).
  std::shared_ptr<void> extent_stats_cache;
  // A test's pause before a retry after a deadlock (milliseconds; null: the thread sleeps).
  void (*retry_pause_ms)(DB_INSTANCE* inst, int32_t milliseconds);
  // The last archive difference read (archive/db2_archive_differences.cpp): its session
  // table of changed rows and its two moments, which an archive-moment layer query joins.
  std::u16string archive_changes_table;
  SQL_TIMESTAMP_STRUCT archive_low_moment, archive_high_moment;
};

namespace vyr::db2 {
// The parts of a stream that later operations make and release through the stream's
// release table (stream/db2_stream_parts.h), in the order the close releases them.
enum class Db2StreamPart : int32_t {
  kFetchBuffers,      // a query's attribute buffers
  kVersionedEdit,     // the versioned-edit record and its nested streams
  kRaster,            // the raster buffers and statements
  kVersionedDelete,   // the versioned delete's statements
  kEditStatements,    // the set of versioned-edit statements
  kXmlBuffers,        // the XML-column buffers
  kInsert,            // the insert statement and its value buffers
  kDelete,            // the delete a stream set up: its table and condition
  kUpdate,            // the update statement and its value buffers
  kCount
};
}  // namespace vyr::db2

// The DBMS-neutral head is the CLI family's (vyr/cli/stream/stream_record.h); DB2 keeps
// beside it its layer query, its copy of the client's query description, its own
// parameter groups, the last describe's buffers and the parts later operations make.
// DB_stream_init makes the record (zero-filled, its C++ members constructed in place);
// DB_stream_free leaves them owning nothing, so the server's free() of the block loses
// nothing.
struct DB_STREAM : vyr::cli::StreamRecord {
  // The layer query as the statement cache reads and lends it.
  vyr::db2::Db2StreamQuery query;
  // The stream's copy of the client's query description (null: none).
  vyr::cli::QueryInfo* query_info;
  // The caller's keyset id the description named (null: none) and the keyset marker.
  const int32_t* keyset_source;
  int32_t keyset_marker;
  // The stream's own parameter groups.
  vyr::db2::Db2ParamGroups param_groups;
  // The last describe's fetch buffer length, CLI buffer type and spatial kind per column.
  int32_t* buffer_lengths;
  int16_t* buffer_types;
  int32_t* spatial_kinds;
  int32_t described_columns;
  // The parameters' sizes and the value buffers of their dates, as many as parameter_slots.
  int32_t* parameter_sizes;
  void** parameter_buffers;
  int32_t parameter_slots;
  // The archive column's index among the described columns (-1: none).
  int32_t archive_column;
  // The flags of the close under way, for the parts' releases.
  int32_t closing_filters;
  int32_t closing_all;
  // What later operations made, each released through the release table.
  void* parts[size_t(vyr::db2::Db2StreamPart::kCount)];
};

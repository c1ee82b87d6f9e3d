// The Informix back-end's connection record. One instance serves one server connection
// on one thread; nothing here is shared between instances.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/connection/admin_open.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/common/state.h"
#include "vyr/logfile_record.h"
#include "vyr/odbc/cli_session.h"

// A user name as the DBMS keeps it: 32 characters and the terminator.
#define IFX_NAME_LEN 33

namespace vyr::common {
struct LogFileState;
}
namespace vyr::odbc {
class CliCursor;
}
namespace vyr::cli {
struct RegistryScans;
struct VersioningScans;
}
namespace vyr::informix {
struct SessionTrace;
struct VersionSqlState;
}

// The primary connection (the session's `primary`) carries the user's work and
// transaction; the secondary (the session's `autonomous`) the bookkeeping that commits on
// its own. Both are in the session's one ODBC environment, autocommit off: an
// environment holds no transaction state, so two of them would keep nothing apart that
// the two connections do not already keep apart.
struct DB_INSTANCE : vyr::odbc::CliSession {
  CommonInstanceState common;  // hooks, extended error, log, caches, string pool

  // The connection's user, read once (quoted where the name needs it).
  VYRWCHAR current_user[IFX_NAME_LEN];
  // The database holding the engine's tables (the hooks' default database, else "vyr").
  VYRWCHAR admin_database[vyr::odbc::kCliNameLen];
  int32_t brokered;            // the server was started through the listener
  int32_t connected;           // bit 1: the primary connection is connected, bit 2: the secondary
  int32_t supports_transactions;
  int32_t cursors_preserved;   // cursors survive commits
  int32_t identifiers_upper;   // 1 upper case, 0 lower case
  int32_t user_trans_active;   // a user transaction is open on the primary connection
  // The moment the open user transaction's edits of tables archived in place share (year
  // 0: none yet), as they commit at once.
  SQL_TIMESTAMP_STRUCT user_transaction_moment;
  int32_t system_tables;       // the engine's tables are in the database
  int32_t vyr_id;
  int64_t rows_affected;       // by the last statement db_execute_ddlsql ran
  int32_t clock_offset;        // DBMS clock minus local clock; INT32_MAX until measured
  DB_SERVER_CONFIG* server_config;
  vyr::cli::KeptSecret dba_password;  // of an open by DB_instance_open_as_dba, for its later check
  // The engine's tables: the spatial-references columns an upgrade adds (bit 4
  // object_flags, bit 8 the cluster tolerances), the release read above 103001, the
  // compression being logged.
  int32_t upgrade_flags;
  int32_t release_above_103001;
  int32_t compress_in_progress;
  int32_t compress_id;
  int32_t registered_layers_only;  // the layer count counts the layers table's rows alone
  vyr::informix::SessionTrace* session_trace;  // the session trace, null when off
  // The versioned read of a registered table's rows in a state, as a FROM text with the
  // number of lineage markers it uses: the versioning generator's (null until it is
  // built here, which a state's edits answer with -83).
  int (*state_read_from)(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select, const VYRWCHAR* table,
                         VYRWCHAR** from, int64_t* uses);
  // Whether the connected user is a DBA (30) or not (0), asked once a connection.
  int32_t dba_mask_known;
  int32_t dba_mask;
  // The connection's keyset table (tables/ifx_keyset_table.cpp): its name, empty while
  // there is none, the keysets handed out, the next id (only growing) and whether made.
  std::u16string keyset_table;
  std::vector<int32_t> keyset_ids;
  int32_t keyset_next_id;
  int32_t keyset_created;
  // The versioning generators' lineage predicate slots and recorded parameter groups
  // (null until first used).
  vyr::informix::VersionSqlState* version_sql;
  // The log files of the connection (logfile/): their state between DB_log_init and
  // DB_log_end, the standalone tables made, and the clock of the pool's throttles (null:
  // the steady clock; a test sets its own).
  vyr::common::LogFileState* log_state;
  int32_t log_standalone_made;
  int64_t (*log_clock_ms)(DB_INSTANCE* inst);
  // The registry scans' statements and state (registry/ifx_registry_scans.h), made on
  // first use.
  vyr::cli::RegistryScans* registry_scans;
  // The client's autocommit interval (operations between commits), kept for it to read.
  int32_t autocommit_interval;
  // The markers of the envelope SELECT the layer code wrote last (layers/): each value
  // and whether it is 64-bit, in the text's order; bound when that text runs.
  std::vector<std::pair<int64_t, bool>> pending_envelope_markers;
  // The state and version scans' statements and the lineage cache
  // (versioning/ifx_state_reads.h), made on first use.
  vyr::cli::VersioningScans* versioning_scans;
  // The temporary log file of the last long state list (versioning/ifx_lineage_texts.cpp)
  // and whether it is in place.
  DB_LOGFILE_INFO state_list_log;
  int32_t state_list_log_made;
  // A compress's merges lock the tables they change (statement/ifx_compress_mode.cpp).
  int32_t exclusive_locking;
  // The metadata scan's statement between DB_metadata_first and its nexts (stream/), made
  // on first use.
  vyr::odbc::CliCursor* metadata_cursor;
  // The editing operations counted inside the user's transaction since its last commit.
  int32_t autocommit_count;
  // The archive changes' temporary table filled last and the two moments of its window
  // (archive/ifx_archive_changes.h), for the reader that follows.
  std::u16string archive_changes_table;
  SQL_TIMESTAMP_STRUCT archive_low_moment;
  SQL_TIMESTAMP_STRUCT archive_high_moment;
  // The pause between two attempts of a trim after a deadlock (null: the thread sleeps;
  // a test sets its own).
  void (*retry_pause_ms)(DB_INSTANCE* inst, int32_t milliseconds);
  // The extent statistics' answers kept for the connection (layers/ifx_extent_stats.h).
  std::shared_ptr<void> extent_stats_cache;
};

namespace vyr::odbc {
class CliCursor;
}
namespace vyr::informix {
struct MarkerValues;
class QueryText;
struct FetchedRow;
struct UpdateState;
struct LayerQuery;
struct InsertState;
struct DeleteState;
}

// The stream record: the CLI family's head, then Informix's part, plain data as the head
// is (the record is zero-filled by its maker and freed with free()).
struct DB_STREAM : vyr::cli::StreamRecord {
  // The stream's statement on the primary connection (null when none is open) and the
  // text it was last prepared with, for its re-preparation.
  vyr::odbc::CliCursor* statement;
  VYRWCHAR* prepared_text;
  // The values its markers were last bound to, kept while it runs.
  vyr::informix::MarkerValues* bound_values;
  // An engine-built text's markers as it was written (null for a client's text, whose
  // markers are all the client's values).
  vyr::informix::QueryText* query_text;
  // The log file's data id a query's rows are selected by, when it has one.
  int32_t logfile_data_id;
  int32_t logfile_data_id_set;
  // The current row's long values, kept for the pieces handed out after it.
  vyr::informix::FetchedRow* fetched;
  // An update's table, columns and statement, from its set-up to the close.
  vyr::informix::UpdateState* update;
  // A layer query's description and what its execution adds, from its init to the close.
  vyr::informix::LayerQuery* layer_query;
  // An insert's statement and columns, from its set-up to the close.
  vyr::informix::InsertState* insert;
  // A delete's table and condition, from its set-up to the close.
  vyr::informix::DeleteState* delete_state;
  // The raster part, made at its first use; its maker's release (set with it) frees it
  // with the stream's other parts.
  void* raster_part;
  void (*release_raster)(DB_STREAM* stream);
};

// The PostgreSQL back-end's connection record (DB_INSTANCE). Its layout is private to
// this back-end: only code inside libvyrpg reads the fields; the server sees opaque
// pointers. The stream record (DB_STREAM) has a header of its own, pg_db_stream.h, so
// that a change to the stream's state rebuilds only the code that works on streams.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/common/state.h"
#include "vyr/common/string_slots.h"
#include "vyr/column_def.h"
#include "connection/pg_open_state.h"
#include "vyr/types.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

struct DB_INSTANCE;
// What a statement sent to warm the primary does with its rows (pg_warm.h).
typedef void (*PgWarmTake)(DB_INSTANCE* inst, const PGresult* rows);

// The shared-state reads the open made beside the login (pg_pinfo.h).
struct PgOpeningReads {
  int32_t answered = 0;  // 1 once the rows came and were not yet handed over
  SmOpeningReads reads;
};

// A table's columns asked for on the primary ahead of their describe (pg_table_describe.cpp):
// the rows as text, four cells a row, kept for that one describe.
struct PgColumnsAhead {
  bool sent = false;      // on their way or answered, not yet used or dropped
  bool answered = false;
  std::string table, owner;
  // Answered while a layer read waited for the primary (pg_layer_read.cpp): the rows
  // still serve while the primary's statement count and transaction are these.
  bool kept = false;
  int64_t kept_at = -1, kept_serial = -1;
  int32_t rows = 0;
  std::vector<std::string> cells;
  std::vector<char> nulls;
};

// Rows asked for ahead of the read that wants them, beside a table's registration read:
// the layer row on the primary with the table's columns (pg_layer_read.cpp), the column
// registry's rows and a state's row on the secondary in the registration read's own
// round trip (pg_column_registry.cpp, pg_states.cpp). The answer, in the form the read
// takes its rows in, serves that read once while its text and values are these and
// nothing but reads that say so (db_rows_ahead_keep_through_read) went on the secondary
// since the registration read
// (the registry is written there, and a layer's spatial reference may be); the layer
// row also only while no statement went on the primary since it was sent.
struct PgResultFree {
  void operator()(PGresult* r) const;
};
struct PgRowsAhead {
  bool sent = false;      // on its way or answered, not yet used or dropped
  bool answered = false;
  std::string sql;
  std::vector<std::string> values;
  int64_t secondary_at = -1;  // the secondary's statement count once the registration read was in
  int64_t primary_at = -1;    // the primary's when it was sent (the layer row)
  std::unique_ptr<PGresult, PgResultFree> rows;
  // Keeps a copy of the read's answer while the record still waits for it (a record
  // dropped meanwhile keeps nothing; without memory for the copy its reader reads again).
  void answer(const PGresult* r);
};

// One DB_table_describe call of a registered table inside a server: the column registry's
// sync that the server's hook runs describes the table first, and the call's own
// describe takes those rows (pg_table_describe.cpp). Kept for that one call only, so
// every call still reads the catalogue.
struct PgDescribedColumn {
  std::u16string name, type;
  bool type_null = false;
  int64_t oid = 0;
  int32_t notnull = 0;
};
struct PgDescribeCall {
  bool open = false;       // inside DB_table_describe
  bool described = false;  // `rows` of `table`, `owner` read during it
  std::string table, owner;
  std::vector<PgDescribedColumn> rows;
};

// The probe of a versioned table's deletes table (pg_deletes_probe.cpp) asked for with the
// table's columns ahead of its query: its answer chooses a plan, never rows, and serves
// the next build of that table's read in the primary's same transaction.
struct PgDeletesProbeAhead {
  bool sent = false;      // on its way or answered, not yet used or dropped
  bool answered = false;
  bool probe = false;
  std::u16string deletes;
  int64_t serial = 0;     // the primary's transaction it was sent in
};

// The PostGIS srid of an engine srid asked for on the primary when a layer query is
// defined, for the search shape of its execution (pg_spatial_ref.cpp): kept for that
// one look-up while no other statement ran on either connection since.
// The layer count sent on the primary ahead of the server configuration's rows on the
// secondary (pg_server_config.cpp): used by that read alone.
struct PgCountAhead {
  bool sent = false;  // on its way or answered, not yet used or dropped
  bool answered = false;
  int64_t value = 0;
};

// The connection's process row as its insert's round trip read it back (pg_pinfo.cpp),
// for the look-up of that id that follows; it serves only while the bookkeeping
// transaction begun in that round trip has had nothing else sent.
struct PgPinfoKept {
  bool kept = false;
  int64_t serial = -1;  // trans_serial of the secondary when it was read
  int64_t sends = -1;   // the secondary's statement count then (the read itself counted)
  SM_PINFO row{};
};

// The instance's status read on the primary while the secondary still logs in
// (pg_instance_query.cpp): the server's check that follows the open takes it.
struct PgStatusAhead {
  bool sent = false;  // on its way or answered, not yet used or dropped
  bool answered = false;
  int32_t status = 1;
  int64_t sends = -1;    // the primary's statement count when it went
  int64_t sent_ms = 0;   // a steady clock's milliseconds
};

// The session's user read with the primary's warming at the open's end
// (pg_instance_open.cpp), for the server's first question of it.
struct PgUserAhead {
  bool sent = false;  // on its way or answered, not yet used or dropped
  bool answered = false;
  std::string name;   // UTF-8, as the server answered it
};

// Whether the owner's log-file catalogue exists, read with the primary's warming at the
// instance's start (pg_log.cpp): the purge of the first log-file start takes it.
struct PgLogProbeAhead {
  bool sent = false;  // on its way or answered, not yet used or dropped
  bool answered = false;
  bool exists = false;
  std::string catalogue;  // the qualified name it was asked for
  int64_t sent_ms = 0;    // a steady clock's milliseconds
};

struct PgSridAhead {
  bool sent = false;      // on its way or answered, not yet used or dropped
  bool answered = false;
  int32_t srid = 0;       // the engine's
  int32_t rows = 0;
  int64_t value = 0;      // the statement's answer when it had a row
};

// Client column types of the client protocol (the shared DB_CT_ values).
enum PgClientType : int32_t {
  PG_CT_SMALLINT = DB_CT_SMALLINT,
  PG_CT_INTEGER = DB_CT_INTEGER,
  PG_CT_FLOAT = DB_CT_FLOAT,
  PG_CT_DOUBLE = DB_CT_DOUBLE,
  PG_CT_STRING = DB_CT_STRING,
  PG_CT_BLOB = DB_CT_BLOB,
  PG_CT_DATE = DB_CT_DATE,
  PG_CT_SHAPE = DB_CT_SHAPE,
  PG_CT_RASTER = DB_CT_RASTER,
  PG_CT_XML = DB_CT_XML,
  PG_CT_INT64 = DB_CT_INT64,
  PG_CT_UUID = DB_CT_UUID,
  PG_CT_CLOB = DB_CT_CLOB,
  PG_CT_NSTRING = DB_CT_NSTRING,
  PG_CT_NCLOB = DB_CT_NCLOB,
  PG_CT_OTHER = DB_CT_OTHER,
};

// The spatial and raster type OIDs looked up at connect (0 when the type is absent).
struct PgTypeOids {
  int64_t st_geometry = 0;
  int64_t st_geomcollection = 0;
  int64_t st_point = 0;
  int64_t st_multipoint = 0;
  int64_t st_linestring = 0;
  int64_t st_multilinestring = 0;
  int64_t st_polygon = 0;
  int64_t st_multipolygon = 0;
  int64_t geometry = 0;  // PostGIS
  int64_t st_raster = 0;
};

// Test hook: sees every text sent through PQexec by the statement layer, with the
// connection it went to. Null in production.
typedef void (*PgExecObserver)(void* ctx, PGconn* conn, const char* sql);

#define PG_DBNAME_LEN 65
#define PG_POSTGIS_SCHEMA_LEN 32
#define PG_USER_LEN 129
#define PG_CURRENT_DB_LEN 161

struct DB_INSTANCE;

namespace vyr::pg {
struct PgSessionTrace;
struct PgCatalogState;
struct PgArchiveDiffState;
struct PgSecondaryLogin;
class DBCursor;

// Work a stream holds back for the primary connection's open transaction (insert rows
// gathered for one round trip): sent before that transaction commits, dropped when it
// rolls back (pg_trans.h).
struct PgPendingWork {
  int (*send)(PgPendingWork* self) = nullptr;
  void (*drop)(PgPendingWork* self) = nullptr;
  // Reads the answers of what was sent already, so that the connection can take
  // another statement; a failure is kept for the owner's next call.
  void (*settle)(PgPendingWork* self) = nullptr;
  // Rows held back that another statement on the connection must find in: settled on an
  // idle connection too (settle then sends them).
  bool settle_idle = false;
  DB_INSTANCE* inst = nullptr;  // set while listed
  PgPendingWork* next = nullptr;
};
}
namespace vyr::common {
struct LogFileState;
}

struct DB_INSTANCE {
  CommonInstanceState common = {};  // caches, hooks, log and extended error

  // Connections of the session.
  PGconn* primary = nullptr;
  PGconn* secondary = nullptr;
  PGconn* current = nullptr;
  // The secondary's login while it runs beside the primary's open (pg_session.cpp).
  vyr::pg::PgSecondaryLogin* secondary_login = nullptr;
  int32_t in_trans_primary = 0;
  int32_t in_trans_secondary = 0;

  // Transactions.
  int32_t user_trans = 0;
  int32_t user_trans_lost = 0;  // a statement failure discarded work of the user transaction
  int32_t autocommit_interval = 0;
  int32_t autocommit_counter = 0;
  vyr::pg::PgPendingWork* pending_work = nullptr;  // what commits send first, rollbacks drop
  // The cursor of each connection (primary, secondary) whose next batch is on its way:
  // its answers are read before any other statement goes on that connection.
  vyr::pg::DBCursor* fetch_ahead[2] = {nullptr, nullptr};
  // How many statements warming the primary's catalogue caches are answering (pg_warm.h).
  int32_t primary_warming = 0;
  std::vector<PgWarmTake> primary_warm_takes;  // per statement sent, null for none
  // What the open read beside the login for the shared-state manager (its change stamps
  // and DEFAULT's state), handed over once (pg_pinfo.h).
  PgOpeningReads opening;
  PgColumnsAhead columns_ahead;
  PgRowsAhead layer_row_ahead;
  PgRowsAhead registry_columns_ahead;
  // The row of the state read last by a statement of its own, asked for again in the
  // next registration read's round trip (pg_states.cpp): a read in a version reads its
  // state when the stream's state is chosen and again when the query is set up.
  // The versioning folder leaves the last read's id, text and taker here; the statement
  // layer sends it with the registration read (db_state_row_ahead, pg_trans.cpp).
  PgRowsAhead state_row_ahead;
  int64_t state_row_last = -1;
  std::string state_row_last_sql;
  PgWarmTake state_row_last_take = nullptr;
  int64_t state_row_ahead_serial = -1;  // the secondary's transaction it was read in
  PgDescribeCall describe_call;
  PgDeletesProbeAhead deletes_ahead;
  PgSridAhead srid_ahead;
  PgCountAhead layer_count_ahead;
  PgUserAhead user_ahead;
  PgStatusAhead status_ahead;
  PgLogProbeAhead log_probe_ahead;
  PgPinfoKept pinfo_kept;
  int32_t pending_sending = 0;
  // Statements closed in a connection's open transaction (primary, secondary): their
  // DEALLOCATEs go in front of that transaction's end, in its round trip (pg_trans.cpp).
  std::string deallocs[2];
  int32_t dealloc_count[2] = {0, 0};
  // What each connection's open transaction (primary, secondary) has had since its BEGIN
  // (pg_trans.cpp): anything sent at all, and work a rollback would undo (an execution
  // other than a catalogue read marked as one). Both start as "yes" until a BEGIN is seen.
  int32_t trans_sent[2] = {1, 1};
  int32_t trans_work[2] = {1, 1};
  // An end of a transaction and the next BEGIN sent without waiting (pg_trans.cpp),
  // answered before anything else on that connection.
  int32_t end_ahead[2] = {0, 0};
  // When the secondary's login began its transaction (a steady clock's milliseconds; 0
  // once anything went in it or it ended): an end asked for soon after keeps it
  // (pg_trans.cpp), an empty COMMIT and BEGIN saved.
  int64_t secondary_login_begun = 0;
  // Whether the statements warming the primary went under their savepoint (pg_warm.h).
  int32_t primary_warm_guarded = 1;
  // The BEGINs answered on each connection: which transaction a cursor was declared in.
  int64_t trans_serial[2] = {0, 0};
  // Statements sent on the primary and on the secondary (db_pipeline_settle counts each).
  int64_t primary_sends = 0;
  int64_t secondary_sends = 0;
  // Server cursors of the primary declared and run out in its open transaction outside a
  // user transaction: their CLOSEs go in front of that transaction's end (pg_trans.cpp).
  std::string closes;
  int32_t close_count = 0;

  // Server facts read at connect.
  int32_t little_endian = 1;
  int32_t integer_datetimes = 1;
  int32_t server_version = 0;
  VYRWCHAR database[PG_DBNAME_LEN] = {};
  VYRWCHAR postgis_schema[PG_POSTGIS_SCHEMA_LEN] = {};
  PgTypeOids oids;
  int32_t postgis_only = 0;
  int32_t postgis_install = 0;
  int32_t amazon_rds = 0;
  int32_t superuser = 0;
  int32_t schema_readable = 1;
  int32_t postgis_version[3] = {0, 0, 0};

  // Identity.
  int32_t vyr_id = -1;
  VYRWCHAR user_name[PG_USER_LEN] = {};
  VYRWCHAR current_db[PG_CURRENT_DB_LEN] = {};
  int32_t clock_offset = 2147483647;  // not measured yet

  // Server configuration values the session layer reads.
  int32_t cfg_int64types = 0;
  int32_t cfg_max_array_size = 100;

  // Session SQL trace (level 0 off).
  int32_t trace_level = 0;
  int32_t trace_statements = 0;
  vyr::pg::PgSessionTrace* session_trace = nullptr;  // pg_trace.h; freed by db_session_trace_free

  // Last direct statement.
  int32_t rows_affected = 0;

  DB_STRING_SLOTS wslots = {};  // numbered wide scratch strings
  DB_STRING_SLOTS aslots = {};  // numbered narrow scratch strings

  PgExecObserver exec_observer = nullptr;
  void* exec_observer_ctx = nullptr;

  PgOpenState open;  // database part, flags and caches kept from the open
  int32_t compress_in_progress = 0;  // a state-tree compress is being logged
  int32_t compress_id = 0;           // its vyr_compress_log row
  int32_t isolation_level = 0;  // level asked for new transactions; 0 the server's default
  struct PgProxyState* proxy = nullptr;  // proxy session (pg_connection.h); db_proxy_release
  struct PgRegistrationScans* reg_scans = nullptr;  // pg_registration.h; db_registration_scans_free
  struct PgVersioningScans* versioning_scans = nullptr;  // pg_states.h; db_versioning_scans_free
  struct vyr::common::LogFileState* log_state = nullptr;  // log files of the session (pg_log.h); DB_log_end frees it
  int32_t oids_noted = 0;  // the ignored WITH OIDS parameter was logged once
  struct vyr::pg::PgCatalogState* catalog_state = nullptr;  // keyset table and metadata scan; db_catalog_state_free
  struct vyr::pg::PgArchiveDiffState* archive_diff = nullptr;  // last difference query (pg_archive_diff.h); db_archive_diff_state_free
};

#define PG_STORAGE_ST_GEOMETRY 0x4000000
#define PG_STORAGE_POSTGIS 0x8000000

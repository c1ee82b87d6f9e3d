// The statements a DB2 connection keeps prepared between uses: a limit on them and the
// count of those in use, the named bookkeeping statements, the spatial cursor cache that
// lends prepared layer queries to streams repeating them, the per-registration lists of
// versioned and archive writes, the archive-difference id lists, and the report of it all
// in the connection's log when the connection is released or closed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vyr/column_def.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;
struct QO_LAYER;

namespace vyr::db2 {

// A bookkeeping statement the connection keeps prepared.
struct Db2CachedCursor {
  int32_t prepared = 0;  // counted in the cursors in use
  int32_t hits = 0;      // executions since it was prepared, the first one too
  vyr::odbc::CliCursor statement;
  std::u16string sql;                  // the text, kept while the SQL trace is on
  std::vector<unsigned char> buffer;   // the user's bind storage, kept with the entry
  std::u16string list_text;            // the list a list procedure's parameter points to
};

// The named statements, in the order their report lines are printed.
enum class Db2Named : int32_t {
  kLogfileDelete, kLogfileDataInsert, kLogfileInsert, kLogfileQuery, kLogfileDataCount, kTabauthCount,
  kTabauthQuery, kTabauthGranteeQuery, kSessionLogfileCount, kUpdateLogfileName, kLogLidGenSequence,
  kSessionLogfileDataInsert, kDbmsTime, kSequenceIncrement, kRegistrationScan, kTableRegistryById,
  kTableRegistryByName, kColumnRegistryByName, kVersionsByName, kVersionsById, kKwxLastModifiedByName,
  kKwxLastModifiedList, kAddTableLock, kDeleteTableLock, kNewEditState, kTrimState, kChangeVersionState,
  kAddStateLock, kDeleteStateLock, kAddObjectLock, kDelObjectLock, kOpenState, kCloseState, kTouchLineage,
  kAutonomousCheckTlm, kDeleteStateList, kDelMvmodBase, kFlagModified,
  kCount
};
// Its report line ("... Hits: %d\n").
const char* db_cache_named_report_line(Db2Named entry);

// A query parameter of a stream: its kind and the value bound.
struct Db2QueryParam {
  int32_t kind = 0;
  std::vector<unsigned char> value;
};

// The statement state a stream holds for its prepared query and the buffers it fetches
// into. A cached spatial cursor keeps one and lends it.
struct Db2QueryState {
  std::unique_ptr<vyr::odbc::CliCursor> statement;
  std::vector<std::vector<unsigned char>> column_buffers;
  bool shape_apart = false;          // the shape is fetched on its own, not into a column buffer
  double plane_envelope[4] = {};     // the search envelope in the layer's plane coordinates
  int32_t srid = 0;                  // the DBMS's spatial reference id of the layer
  std::vector<unsigned char> encoded_filter;
  bool fetch_changed = false;        // the fetch state must be bound again
};

struct Db2SpatialCursor;

// The spatial statement a stream prepared or took from the cache, which goes back to the
// cache when the stream gives it up: its layer, text, the change stamps of the layer and
// of the table's registration it was prepared under, and the statement itself.
struct Db2SpatialKey {
  int32_t layer_id = 0;
  std::u16string text;
  int64_t layer_stamp = 0, registry_stamp = 0;
  const vyr::odbc::CliCursor* statement = nullptr;
};

// What the statement cache reads of a stream's layer query and lends to it.
struct Db2StreamQuery {
  std::vector<DB_COLUMN_DEF> columns;          // the select list as described
  std::vector<std::u16string> tables;          // the FROM list
  bool has_query_info = false;                 // the client's query description, with its tables
  std::vector<std::u16string> query_tables;
  int32_t query_kind = 0;                      // of the query description
  std::u16string where;
  int32_t xml_columns = 0;
  bool has_envelope = false;                   // the spatial constraints give a valid envelope
  int64_t envelope[4] = {};                    // in the layer's system units
  bool logfile_active = false;                 // its log-file record is active and names a log file
  bool carries_pending_logfile = false;        // it binds the connection's pending log-file id
  int32_t shape_column = -1;                   // position of the shape in the select list
  void* shape_buffer = nullptr;                // where fetched shapes go
  std::vector<unsigned char> spare_shape;      // a shape record of its own for the filter test
  std::vector<Db2QueryParam> params;
  Db2QueryState own;                           // the stream's own statement
  Db2SpatialCursor* cached = nullptr;          // the cached cursor it runs on
  bool not_cacheable = false;
  Db2SpatialKey spatial_statement;
};

// One cached spatial query and what it was prepared with.
struct Db2SpatialCursor {
  int32_t hits = 0;
  int32_t in_use = 0;
  int32_t logfile_restricted = 0;
  int32_t envelope = 0;
  int32_t pending_logfile_armed = 0;
  int32_t pending_logfile_value = 0;
  std::vector<Db2QueryParam> params;
  std::vector<DB_COLUMN_DEF> columns;
  std::vector<std::u16string> tables;
  std::u16string where;
  int32_t xml_columns = 0;
  Db2QueryState state;
  std::unique_ptr<Db2SpatialCursor> next;
  // A kept spatial statement: its text and the stamps it was prepared under.
  std::u16string text;
  int64_t layer_stamp = 0, registry_stamp = 0;
};

struct Db2SpatialSlot {
  int32_t layer_id = 0;  // 0: free
  int32_t hits = 0;
  int32_t cursors = 0;
  std::unique_ptr<Db2SpatialCursor> first;
};

// A registration's versioned writes: inserts into its adds and deletes tables.
struct Db2DeltaCursors {
  int32_t registration = 0;
  int32_t adds_prepared = 0, adds_hits = 0;
  vyr::odbc::CliCursor adds;
  int32_t deletes_prepared = 0, deletes_hits = 0;
  vyr::odbc::CliCursor deletes;
};

// A registration's archive writes.
struct Db2ArchiveCursors {
  int32_t registration = 0;
  int32_t prepare[3] = {1, 1, 1};
  vyr::odbc::CliCursor statements[3];
  std::u16string columns;  // the business table's columns without the archive columns
  std::u16string sql;
  int64_t values[3] = {-1, -1, -1};
  std::u16string name;
  std::vector<int64_t> ids[2];
};

constexpr size_t kSpatialSlots = 200;
constexpr size_t kIdListStep = 1000;

struct Db2StatementCache {
  int32_t max_cursors = 0;
  int32_t cursors_in_use = 0;
  int32_t logfile_cursors_off = 0;  // VYRDISLOGCUR was defined at connect
  int32_t pending_logfile_armed = 0;  // the log-file id the next query binds first
  int32_t pending_logfile_value = 0;
  std::vector<Db2SpatialSlot> slots;
  int32_t spatial_hits = 0, spatial_misses = 0, slots_in_use = 0;
  std::array<Db2CachedCursor, size_t(Db2Named::kCount)> named;
  std::vector<std::unique_ptr<Db2DeltaCursors>> delta;
  std::vector<std::unique_ptr<Db2ArchiveCursors>> archive;
  bool diff_lists = false;
  std::vector<int64_t> diff[3];
  int16_t diff_position = 0;
};

// The DBTUNE parameter the limit takes: 0 with found and the text when the keyword was
// read, else a code.
using Db2DbtuneParam = int (*)(DB_INSTANCE* inst, const char16_t* keyword, const char16_t* parameter,
                               bool* found, std::u16string* text);

// Sets the limit: 80 % of the primary connection's concurrent statements (of 100 when it
// has no limit), or DEFAULTS' MAX_CACHED_CURSORS when the engine's tables are there and
// DBTUNE gives a number (negative: 0); makes the spatial slots and forgets the named
// entries. -51 when the driver cannot tell its limit.
int db_cache_init(DB_INSTANCE* inst, Db2DbtuneParam dbtune);
// The report of the counters and the spatial slots, the slots freed, then every named
// entry reported and freed.
void db_cache_free(DB_INSTANCE* inst);
void db_cache_free_connection_cursors(DB_INSTANCE* inst);
// What a released or closed connection gives up, reported in this order: the counters,
// spatial slots and named entries, the delta lists, the archive lists, the id lists.
void db_cache_release_all(DB_INSTANCE* inst);
void db_cache_clear_connection_cursors(DB_INSTANCE* inst);

// A named entry's use: prepares its text (with its parameters) on the connection of
// `role` when it is not prepared (0, or the prepare's code with the failure as the
// extended error and the entry freed) and counts the hit.
int db_cache_stmt_use(DB_INSTANCE* inst, Db2Named entry, std::u16string_view sql,
                      std::span<const vyr::common::CursorParam> params, vyr::common::CursorRole role);
Db2CachedCursor& db_cache_entry(DB_INSTANCE* inst, Db2Named entry);
// After a use: a statement used once is freed while the connection is over its limit.
void db_cache_stmt_release(DB_INSTANCE* inst, Db2CachedCursor& entry);
// Log-file statements are freed after each use while VYRDISLOGCUR is set.
void db_cache_logfile_stmt_free(DB_INSTANCE* inst, Db2CachedCursor& entry);
void db_cache_stmt_free(DB_INSTANCE* inst, Db2CachedCursor& entry);
// A statement prepared and kept outside the named entries (the trace's, a stream's
// insert) counts in the cursors in use.
void db_cache_count_cursor(DB_INSTANCE* inst, int32_t delta);
bool db_cache_over_limit(const DB_INSTANCE* inst);

int db_cache_delta_cursors_get(DB_INSTANCE* inst, int32_t registration, Db2DeltaCursors** out);
void db_cache_delta_cursors_free(DB_INSTANCE* inst);
int db_cache_archive_cursors_get(DB_INSTANCE* inst, int32_t registration, Db2ArchiveCursors** out);
void db_cache_archive_cursors_free(DB_INSTANCE* inst, int32_t registration);
void db_cache_archive_cursors_free_all(DB_INSTANCE* inst);
int db_cache_archive_diff_lists_init(DB_INSTANCE* inst);
void db_cache_archive_diff_lists_free(DB_INSTANCE* inst);

int db_cache_init_spatial_cursors(DB_INSTANCE* inst);
int db_cache_spatial_slot_add_cursor(DB_INSTANCE* inst, size_t slot);
void db_cache_spatial_cursor_free(Db2SpatialCursor* node, VYR_ERRLOG* log);

// What the stream code does for the spatial cursor cache when a stream runs on a node.
struct Db2SpatialStreamCalls {
  // Makes sure the spatial filters' working arrays exist.
  int (*filters_prepare)(DB_STREAM* stream);
  // The layer by id, and the DBMS's spatial reference id of its coordinate reference.
  int (*layer_info)(DB_STREAM* stream, int32_t layer_id, QO_LAYER** layer);
  int (*find_srid)(DB_STREAM* stream, const QO_LAYER* layer, int32_t* srid);
  // Executes the stream's statement again with its current values.
  int (*query_reset)(DB_STREAM* stream, int32_t mode);
};

// 1 when the stream's query may be cached or runs on a cached cursor already.
int db_stream_spatial_cursor_cacheable(DB_STREAM* stream);
// 0 with the node when a free cached cursor fits the stream's query, else -1.
int db_stream_spatial_cursor_find(DB_STREAM* stream, Db2SpatialCursor** node);
// 0 when the node fits the stream's query: the same tables and columns (names compared
// as DB2 compares identifiers: plain names in any case, delimited ones exactly), the same
// condition, log-file restriction, envelope and parameter kinds, no XML columns.
int db_stream_spatial_cursor_matches(DB_STREAM* stream, const Db2SpatialCursor* node);
// Gives the stream's freshly prepared query a node, which keeps its statement state from
// now on; a full cache only marks the stream not cacheable. 0 or -12.
int db_stream_spatial_cursor_cache_add(DB_STREAM* stream);
// Puts the stream on the node (its own statement released) and executes it again.
int db_stream_spatial_cursor_restore(DB_STREAM* stream, Db2SpatialCursor* node, int32_t mode,
                                     const std::vector<void*>& column_buffers, const Db2SpatialStreamCalls& calls);
// The search envelope in the layer's plane coordinates and its spatial reference id.
int db_stream_spatial_filter_refresh(DB_STREAM* stream, Db2SpatialCursor* node, const Db2SpatialStreamCalls& calls);
// The stream gives its statement state back: a node is free again, its statement kept
// prepared with its cursor closed.
void db_stream_stmt_state_release(DB_STREAM* stream);
// The statement state the stream's query runs on now.
Db2QueryState& db_stream_query_state(DB_STREAM* stream);

}  // namespace vyr::db2

// A connection's cursor budget and the caches that draw on it. Statements the connection
// runs over and over stay prepared between uses, within a budget of 80 % of the DBMS's
// open_cursors; the per-layer query cursor caches keep prepared layer queries with the
// buffer sets they fetch into; the buffer pools lend ready-made array sets to one stream
// at a time. All of it hangs off the instance (made on first use) and is released, with
// its statistics in the connection's log, when the connection closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"

namespace vyr::ora {

// A statement the connection keeps prepared between uses.
struct DB_CACHED_CURSOR {
  int32_t prepared = 0;  // counted in the connection's open cached cursors
  int32_t uses = 0;
  DB_VYA statement{};
  void* buffer = nullptr;  // the user's bind and define storage, freed at close
};

// The engine's frequent internal statements that every connection keeps prepared, one
// entry each, in the order their statistics are printed at close. Their texts belong
// to the code that runs them.
enum class OraNamedStatement : int32_t {
  kLogfileDelete,
  kLogfileDataInsert,
  kLogfileInsert,
  kLogfileQuery,
  kCountLogfile,
  kCountAllCatalog,
  kSelectTimeLastModified,
  kUpdateTimeLastModified,
  kSelectLogpoolTableNames,
  kSelectLogpoolIdInUse,
  kDeleteLogpoolById,
  kInsertLogpoolId,
  kCountSessionLogfile,
  kUpdateLogfileName,
  kSelectLogLidGenSequence,
  kSessionLogfileDataInsert,
  kSelectSequenceIncrement,
  kGetRowStateBase,
  kGetRegistrationScan,
  kSelColPrivs,
  kSelPkInfo,
  kSelDefVal,
  kSel1ColUkIdx,
  kSelStGridSize,
  kSelSdoIdxDims,
  kChkAutoIncr,
  kChkAutoIncrNowner,
  kChk12cIdentity,
  kTableRegistryById,
  kTableRegistryByName,
  kColumnRegistryByName,
  kVersionsByName,
  kVersionsById,
  kKwxLastModifiedByName,
  kKwxLastModifiedList,
  kAddTableLock,
  kDeleteTableLock,
  kNewEditState,
  kTrimState,
  kChangeVersionState,
  kChangeVersionStateInTrans,
  kAddStateLock,
  kDeleteStateLock,
  kRowidRangeFromPipe,
  kRowidRangeReturnToPipe,
  kAddObjectLock,
  kDelObjectLock,
  kLogfileDataDelete,
  kOpenState,
  kCloseState,
  kTouchLineage,
  kAutonomousCheckTlm,
  kDeleteStateList,
  kMaxRegistrationId,
  kGetModMvTablesScan,
  kGetModMvTablesByLogfileScan,
  kTemporaryUuidInserts,
  kSelectTagId,
  kGetServerStatus,
  kSelectMaxLayerId,
  kGetPinfoByServerId,
  kReadServerConfig,
  kDelMvmodBase,
  kDeleteAllLocksById,
  kDeletePinfo,
  kCheckInstanceTlm,
  kGetInstanceTlm,
  kStGeomAuthSrid,
  kCount
};

// A table's cached row count statement, made on first use.
struct OraRowCountStatement {
  std::u16string table;
  DB_CACHED_CURSOR cursor;
};

// Hits and misses of one cache, and what it holds.
struct OraCacheCounters {
  int32_t capacity = 0;
  int32_t used = 0;   // slots or entries bound to a key
  int32_t nodes = 0;  // statements held
  int32_t hits = 0;
  int32_t misses = 0;
};

// --- buffer pools: one set of a kind lent to one stream at a time -----------------
struct OraAttrEntry {
  int32_t size = 0;  // bytes; 0 until built
  std::unique_ptr<uint8_t[]> buffer;
  DB_STREAM* holder = nullptr;
};
struct OraFeatureArrays;
struct OraFeatureArraysFree {
  void operator()(OraFeatureArrays* arrays) const;
};
struct OraFeatureEntry {
  bool built = false;  // an entry whose building failed is never lent
  int32_t row_size = 0;
  std::vector<uint8_t> rows;
  // The feature fetch's per-row arrays, made for the first stream that fetches features
  // with this entry and made again when a later one's layout differs.
  std::unique_ptr<OraFeatureArrays, OraFeatureArraysFree> arrays;
  // An ST_Geometry layer query's batch values (inline points, counts, envelope, a
  // state's row items), carved again for each execution of the holder's query.
  std::vector<uint8_t> st_values;
  size_t st_carved = 0;
  DB_STREAM* holder = nullptr;
};
struct OraSpixEntry {
  int32_t size = 0;
  std::unique_ptr<uint8_t[]> buffer;
  DB_STREAM* holder = nullptr;
};

// Kinds a stream takes, as bits.
constexpr int32_t kPoolAttribute = 0x20;
constexpr int32_t kPoolFeature = 0x40;
constexpr int32_t kPoolSpatialIndex = 0x80;
constexpr int32_t kPoolFeatureAndIndex = 0x100;
constexpr int32_t kPoolSpatialObject = 0x200;
constexpr int32_t kPoolFeatureAlone = 0x400;

// --- query cursor caches ----------------------------------------------------------
// What a layer query's SQL text depends on, as the stream's query path gives it: a cached
// statement serves a query only when all of it agrees.
struct OraQueryShape {
  int32_t fetch_kind = 5;
  int32_t option_word = 0;
  int32_t version_kind = 0;
  int32_t extra_rowid = 0;
  int32_t shape_column = -1;
  std::u16string table;
  std::vector<std::u16string> columns;  // attribute and extra columns
  bool has_where = false;
  std::u16string where;
  int32_t executed = 0;     // set by query execution on the stream
  int32_t logfile_join = 0;
  int32_t query_value = 0;  // the query description's value
  int32_t grid_levels = 1;  // non-zero grid sizes of the layer
  std::u16string text;      // the query's SQL as prepared, when the query path gives it
};

struct DB_SPATIAL_CURSOR {
  int32_t hits = 0;
  OraQueryShape shape;
  std::u16string user;  // the connection's user when the node was made
  DB_VYA statement{};
  bool prepared = false;
  OraAttrEntry* attr = nullptr;
  OraFeatureEntry* feature = nullptr;
  OraSpixEntry* spix = nullptr;
  int32_t repoint = 0;
};
struct OraSpatialSlot {
  int32_t key = 0;  // layer id, 0 free
  int32_t hits = 0;
  // The first node lives as long as the table, also while the slot is free.
  std::vector<std::unique_ptr<DB_SPATIAL_CURSOR>> nodes;
};

// What a version-difference query's text depends on besides its layer.
struct OraDifferenceShape {
  int32_t selection_kind = 0;
  int32_t absent[4] = {};  // parts of the stream's version selection that are absent (1)
  int32_t same_id = 0;     // the selection's source and target name the same id
  std::vector<std::u16string> columns;
  bool join_condition = false;  // the table list carries a join condition of its own
  bool has_where = false;
  std::u16string where;
};

struct DB_DIFFERENCE_CURSOR {
  int32_t hits = 0;
  int32_t layer_id = 0;
  OraDifferenceShape shape;
  OraAttrEntry* attr = nullptr;
  OraFeatureEntry* feature = nullptr;
  OraSpixEntry* spix = nullptr;
  int32_t repoint = 0;
  DB_VYA statement{};
  bool prepared = false;
};
struct OraDifferenceSlot {
  int32_t key = 0;  // layer id, 0 free; never freed before close
  int32_t hits = 0;
  std::vector<std::unique_ptr<DB_DIFFERENCE_CURSOR>> nodes;
};

struct DB_GENERIC_CURSOR {
  int32_t query_type = 0;
  int32_t valid = 0;
  int32_t hits = 0;
  DB_VYA statement{};
  void* owned = nullptr;  // the user's block, freed with the node
};
struct OraGenericSlot {
  int32_t key = 0;  // table id, 0 free
  int32_t hits = 0;
  int32_t takes = 0;
  std::vector<std::unique_ptr<DB_GENERIC_CURSOR>> nodes;
};

struct OraPointsEntry {
  int32_t ready = 0;
  int32_t layer_id = 0;  // 0 free
  int32_t hits = 0;
  DB_VYA statements[2] = {};
  bool prepared[2] = {};
};

// A versioned read's statement kept for its first table's registration. The text is
// part of the key: a query of the same registration with another select list or
// condition never runs this one.
struct DB_STATE_CURSOR {
  int32_t hits = 0;
  std::u16string text;  // as prepared, markers rewritten
  DB_VYA statement{};
  bool prepared = false;
  DB_STREAM* holder = nullptr;  // the stream whose query runs in it, till its close
};
struct OraStateSlot {
  int32_t key = 0;  // registration id, 0 free
  int32_t hits = 0;
  std::vector<std::unique_ptr<DB_STATE_CURSOR>> nodes;
};

// Statements of the versioned-edit tables of one registration.
struct DB_VERSIONED_CURSORS {
  int32_t registration_id = 0;
  DB_CACHED_CURSOR adds_insert, deletes_insert;
  // The text adds_insert is prepared with, and the insert stream using it now (one at a
  // time: its binds point into that stream's buffers).
  std::u16string adds_insert_text;
  const void* adds_insert_holder = nullptr;
  // F-table insert, S-table insert, F-table and S-table deletes by log file; on demand.
  std::unique_ptr<DB_CACHED_CURSOR[]> block;
};

// Statements and row arrays of history archiving for one registration.
struct DB_ARCHIVE_CURSORS {
  int32_t registration_id = 0;
  DB_CACHED_CURSOR statements[5];
  int32_t capacity = 0;  // rows of the arrays below
  int32_t rows = 0;      // filled by the user
  std::vector<int64_t> object_ids, row_ids;
  std::vector<int16_t> indicators;
  std::vector<int16_t> lengths[4];  // 8, 8, 7 and 36 a row
  std::vector<uint8_t> open_end;    // the 7-byte DATE 9999-12-31 23:59:59 a row
};

struct OraCursorCaches {
  int32_t cursor_limit = 0;
  int32_t open_cached = 0;
  int32_t table_bits = 0;  // 2 spatial, 4 difference, 8 generic, 16 versioned reads
  int32_t pool_state = 0x1E;
  int32_t flush_pending = 0;
  std::u16string config_schema;
  OraCacheCounters spatial, difference, generic, points, state;
  std::vector<OraSpatialSlot> spatial_slots;
  std::vector<OraGenericSlot> generic_slots;
  std::vector<OraDifferenceSlot> difference_slots;
  std::vector<OraStateSlot> state_slots;
  std::vector<OraPointsEntry> points_entries;
  std::vector<std::unique_ptr<OraAttrEntry>> attr_pool;
  std::vector<std::unique_ptr<OraFeatureEntry>> feature_pool;
  std::vector<std::unique_ptr<OraSpixEntry>> spix_pool;
  std::vector<std::unique_ptr<DB_VERSIONED_CURSORS>> versioned;
  std::vector<std::unique_ptr<DB_ARCHIVE_CURSORS>> archive;
  DB_CACHED_CURSOR named[int32_t(OraNamedStatement::kCount)];
  std::vector<std::unique_ptr<OraRowCountStatement>> row_counts;  // by table, as made
};

// The budget: open_cursors through dbms_utility, else the server configuration's
// OPEN_CURSORS of at least 300, else 300; the limit is 80 % of it. Makes the caches,
// the pools' heads and the points-only table. 0 or -12.
int32_t SGA_Param(DB_INSTANCE* inst);
// The connection's caches, made by SGA_Param at its open; null on a connection not opened.
OraCursorCaches* db_caches(DB_INSTANCE* inst);
// An integer initialisation parameter of the DBMS: 0 or -51.
int32_t db_cache_get_dbms_parameter(DB_INSTANCE* inst, const VYRWCHAR* name, int32_t* value);
// 0 with the server configuration's OPEN_CURSORS of at least 300; -1 without such a row;
// -51.
int32_t S_check_server_config_for_open_cursors(DB_INSTANCE* inst, int32_t* value);

// A cached statement after its use: freed only when used once and the connection holds
// more cached statements than its limit.
void db_cache_stmt_release(DB_INSTANCE* inst, DB_CACHED_CURSOR* entry);
// Log-file statements are freed after every use while log-file cursors are switched off
// or a proxy session was ever used.
void db_cache_logfile_stmt_release(DB_INSTANCE* inst, DB_CACHED_CURSOR* entry);
// The release rule for a statement given by its parts.
void db_cache_stmt_release_parts(DB_INSTANCE* inst, DB_VYA* statement, int32_t* uses, int32_t* prepared);
// Every named statement unprepared, unused and without its buffer (the statements are
// the caller's to have freed).
void db_cache_clear_stmts(DB_INSTANCE* inst);
// The connection's entry of a named statement; null when the caches cannot be made.
DB_CACHED_CURSOR* db_cache_named_stmt(DB_INSTANCE* inst, OraNamedStatement which);
// The cached row-count statement of a table (SELECT COUNT(*) FROM it), made on first
// use; null when out of memory.
DB_CACHED_CURSOR* db_cache_row_count_stmt(DB_INSTANCE* inst, const VYRWCHAR* table);
// Counts a statement the caller has just prepared into the entry.
void db_cache_stmt_prepared(DB_INSTANCE* inst, DB_CACHED_CURSOR* entry);

// The schema the cached server-configuration read was first prepared for; kept once.
int32_t db_cache_remember_config_schema(DB_INSTANCE* inst, const VYRWCHAR* schema);
// The versioned-edit statements of a registration, made on first use; 0 or -12.
int32_t db_cache_versioned_cursors_get(DB_INSTANCE* inst, int32_t registration_id, DB_VERSIONED_CURSORS** out);
int32_t db_cache_versioned_cursors_add_block(DB_VERSIONED_CURSORS* entry);
// The archiving statements and arrays of a registration (1,000 rows at first); 0 or -12.
int32_t db_cache_archive_cursors_get(DB_INSTANCE* inst, int32_t registration_id, DB_ARCHIVE_CURSORS** out);
// Room for `count` rows: the smallest multiple of 1,000 not below it, the lengths and
// open-end dates of every row set again; 0 or -12.
int32_t db_cache_archive_cursors_grow(DB_ARCHIVE_CURSORS* entry, int32_t count);

// The versioned-edit statements, a line of uses a registration, and the archiving
// statements, freed (db_cache_free runs both before it lets the caches go).
void db_cache_versioned_cursors_free(DB_INSTANCE* inst);
void db_cache_archive_cursors_free(DB_INSTANCE* inst);
// The archive-difference classification's fetch arrays, made once for the connection
// and kept until db_cache_archive_cursors_free; 0 or -12.
int32_t db_cache_archive_diff_arrays_init(DB_INSTANCE* inst);
// Frees every cache, pool and statement, printing the statistics (at close).
void db_cache_free(DB_INSTANCE* inst);

}  // namespace vyr::ora

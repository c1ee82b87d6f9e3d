// The Oracle back-end's instance and stream records, as far as the statement layer and
// the error record reach into them: the common state (the extended error and the log
// among it), the connection's own session and the default error output. The
// connection code grows them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/oci/oci.h"
#include "vyr/logfile_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"
#include "vyr/types.h"

struct DB_STATE_SELECT;
struct DB_REGINFO;
struct DB_LOGFILE_INFO;
struct DB_STREAM;
struct DB_COLUMN_DEF;
struct DB_QUERYINFO;
struct DB_BLOB_VALUE;
struct QO_LAYER;

namespace vyr::common {
struct LogFileState;
class Cursor;
}

namespace vyr::ora {

struct OraRegistryCache;

// The last classification of archive differences (archive folder), which the difference
// query reads: the inserted, updated and deleted row ids and the window (UTC ms).
struct OraArchiveDifferences {
  std::vector<int64_t> ids[3];
  int64_t from = 0, to = 0;
  uint8_t moments[8][11] = {};  // :i1 to :i8 as bound
  // The classification's fetch arrays, made once for the connection
  // (db_cache_archive_diff_arrays_init): per fetched row its id, earliest from-date and
  // latest to-date (11-byte TIMESTAMPs), and an indicator array for each.
  bool arrays_made = false;
  std::vector<int64_t> fetched_ids;
  std::vector<uint8_t> least, greatest;
  std::vector<int16_t> indicators;
};
// Rows one fetch of the classification reads.
constexpr int32_t kArchiveDiffFetchRows = 1000;

// The connection's cursor budget, statement caches and buffer pools (stream folder).
struct OraCursorCaches;
struct OraSessionTrace;
struct OraSdoColumnFacts;
// The registration scan in progress (registry folder).
struct OraRegistrationScan;
// The rows of the instances table a scan hands out (instance folder).
struct OraInstanceScan;
// The state-tree statements, scans and lineage copy (versioning folder).
struct OraVersioning;

// A versioned read's grid join for the spatial search: the search's fetch kind (4 or
// 11), whether a filter reads every cell in cell order, and the cell placeholders the
// text asks.
struct OraGridJoin {
  int32_t fetch_kind = 4;
  bool envelope_order = false;
  int32_t markers = 0;
};

// What the installation read of one package or type it installs: the release the
// DBMS holds and whether the item is to be compiled again. Kept per connection, by item
// name: the exists tests fill it, the create operations of the same connection read it.
struct OraItemRun {
  std::string name;
  uint16_t installed = 0;
  int32_t recompile = 0;
};

// The installation's work flags (DB_INSTANCE::st_flags), set by the exists tests and
// cleared by the create operations as each part is done.
constexpr int32_t kInstallPackages = 0x2;        // the administration packages
constexpr int32_t kInstallStgeomUpgrade = 0x4;   // ST_Geometry upgraded in place
constexpr int32_t kInstallStgeom = 0x8;          // ST_Geometry installed
constexpr int32_t kInstallStgeomRemoveFirst = 0x10;  // an ST_Geometry too old to upgrade
constexpr int32_t kInstallMasterPackages = 0x20; // the packages of the master schema
constexpr int32_t kInstallCoordRefs = 0x40;      // ST_Geometry's coordinate references
constexpr int32_t kInstallStRaster = 0x80;
constexpr int32_t kInstallSridRepair = 0x100;    // the SRID metadata to repair

// One Oracle session of a connection: its handles, from one environment.
struct OraSession {
  OCIEnv* environment = nullptr;
  OCIError* error = nullptr;
  OCIServer* server = nullptr;
  OCISvcCtx* service = nullptr;
  OCISession* session = nullptr;
  uint32_t credentials = 0;      // OCI_CRED_RDBMS, OCI_CRED_EXT, OCI_CRED_PROXY
  std::u16string user;           // the connect user
  // The password in effect (the new one after a change): the one copy the connection
  // keeps, for a session begun again; wiped at disconnect.
  std::u16string password;
  std::u16string connect_string;
};

// A session's transaction state: the own session's in the instance, each proxy
// session's in its record.
struct OraTransState {
  int32_t user_transaction = 0;  // 1 between a user start and its commit or rollback
  int32_t autocommit = 0;        // inside a user transaction, commit every this many operations
  int32_t counter = 0;           // operations counted since the last automatic commit
};

// A proxy session: a session of another database user begun through the connection's
// own, kept until disconnect and used again for the same identification.
struct OraProxySession {
  uint32_t identification = 0;    // 22 by user name, 300 by distinguished name, 0 neither
  std::u16string user;            // double-quoted where it needs quoting
  std::u16string distinguished;
  std::vector<std::u16string> roles;
  std::u16string password;        // wiped at disconnect
  OCISession* session = nullptr;
  int32_t vyr_id = 0;
  OraTransState trans;
};

// An extra session of the connection for statements that run outside its main one:
// lent to one statement at a time and ended when it has been free for a long time.
struct OraPooledSession {
  OraSession session;
  int32_t in_use = 0;
  int64_t release_time = 0;  // seconds since the epoch, 0 while in use
};

}  // namespace vyr::ora

struct DB_INSTANCE {
  CommonInstanceState common{};        // the extended error and the instance's log
  vyr::ora::OraSession own;
  vyr::ora::OraTransState own_trans;
  std::vector<std::unique_ptr<vyr::ora::OraProxySession>> proxies;
  int32_t proxy_active = 0;       // 1 after the first switch to a proxy session
  int32_t current_proxy_id = -1;  // the proxy session in effect, -1 for the own session
  int32_t own_vyr_id = 0;
  int32_t vyr_id_in_effect = 0;
  int32_t next_proxy_id = 1;      // ids of proxy sessions, until the shared state gives them
  std::u16string current_user;    // the session in effect's user, quoted where needed
  VYR_ERRLOG* error_output = nullptr;  // the core library's default error output
  int64_t immediate_row_count = 0;     // rows of the last immediate statement
  int32_t transaction_ends = 0;        // end-of-transaction resets run
  // The streams of this session holding inserted tiles not yet sent: a tile query of any
  // stream sends them first, so that it reads what the session wrote.
  std::vector<struct DB_STREAM*> tile_writers;
  // The DBMS moment a user transaction's archiving edits share, read at its first one,
  // and the count of transaction ends then (-1: none read).
  int64_t archive_moment = 0;
  int32_t archive_moment_ends = -1;
  // While a state tree is compressed, every transaction uses this rollback segment.
  int32_t compress_mode = 0;
  // The compress-log row this connection's running compress opened, by its row id.
  std::u16string compress_log_rowid;
  int32_t compress_log_open = 0;
  std::u16string rollback_segment;
  // The reader of the DBTUNE parameter COMPRESS_ROLLBACK_SEGMENT (of the DEFAULTS
  // keyword) that the schema code installs: 0 with the segment, empty when none is
  // set, or its failure. Without one the compress mode cannot be turned on (-37).
  int32_t (*read_compress_config)(DB_INSTANCE* inst, std::u16string* segment) = nullptr;
  int32_t session_mode = 0;            // OCI_DEFAULT, or OCI_SYSDBA
  int32_t password_days = 0;           // days until the password expires (ORA-28002)
  int32_t connected = 0;
  int32_t connect_retry_ms = 3000;     // between connects to a database starting or stopping
  int32_t connect_tries = 25;
  // Waits of the engine's own (the conversion lock's release); tests shorten them.
  void (*sleep_ms)(DB_INSTANCE* inst, int32_t milliseconds) = nullptr;
  // The derived table a query reads for query table `index` of a versioned read, ending
  // with its alias (the versioning code's generator, set at the open; streams sit below
  // it). *binds_lineage tells which lineage values the text binds (the OraLineageBind
  // bits of stream/ora_versioned_read.h). Without it a versioned read answers -1008.
  // With `grid` the layer's table joins the grid index's candidates of the search window
  // in both branches; grid->markers gets the cell placeholders' count. With
  // `whole_objects` the layer's ST_Geometry values stay objects in the derived table.
  int32_t (*versioned_table_sql)(DB_INSTANCE* inst, const DB_STATE_SELECT* select, const QO_LAYER* layer,
                                 const VYRWCHAR* table, int32_t index, vyr::ora::OraGridJoin* grid,
                                 std::u16string* text, int32_t* binds_lineage, bool whole_objects) = nullptr;
  // The table that holds a log file's ids as a query joins it (the log-file code's name,
  // set at the open; streams sit below it). Without it a query takes the record's own
  // data table.
  std::u16string (*log_data_table)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info) = nullptr;
  // The ST_Geometry srid a layer's shapes are written with (the layers code's lookup,
  // set at the open; streams sit below it). Without it an ST_Geometry insert answers -1008.
  int (*stgeom_layer_srid)(DB_INSTANCE* inst, QO_LAYER* layer, int32_t* srid) = nullptr;
  // LONG RAW columns of versioned tables that a read in a state described though no
  // registration record marks them ("OWNER.TABLE", the column, whether it takes nulls):
  // the state's derived tables of this connection leave them out from then on.
  struct DescribedLongRaw {
    std::u16string table, column;
    bool nullable = true;
  };
  std::vector<DescribedLongRaw> described_long_raw;
  // The ST_Geometry index table of a table's geometry column (the layers code's lookup,
  // set at the open). Without it an ST_Geometry layer's grid rebuild and statistics
  // answer -1008.
  int (*stgeom_spix_table)(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                           std::u16string* out) = nullptr;
  // The reference of an ST_Geometry srid's spatial reference (the layers code's read, set
  // at the open), which a fetch of a table no layer registers takes from its first value.
  int (*stgeom_srid_coordref)(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) = nullptr;
  // The srid and properties an ST_Geometry column is listed with (the layers code's read,
  // set at the open), which an insert into a table no layer registers writes its values
  // with when the table's reference has no srid. Without it such an insert answers -1008.
  int (*stgeom_column_properties)(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                  const VYRWCHAR* column, int32_t* srid, int32_t* properties) = nullptr;
  // The Oracle Spatial metadata of an SDO_GEOMETRY column that streams write and query
  // with (the layers code's reads, set at the open), the index dimensions only when
  // asked. Without it a stream on an SDO_GEOMETRY layer answers -1008.
  int32_t (*sdo_column_facts)(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, bool index_dims, vyr::ora::OraSdoColumnFacts* out) = nullptr;
  // An Oracle srid checked against the layer's own system, its spatial reference taking
  // it as its authority (the spatial-reference code's, set at the open; layers sit
  // below it). Without it no layer is marked geodetic by its column's metadata.
  int (*sdo_validate_srid)(DB_INSTANCE* inst, QO_LAYER* layer, int32_t srid, int32_t* use) = nullptr;
  // The move of a LONG RAW attribute column to a BLOB (the registry code's, set at the
  // open; the export sits in the layers folder below it). Without it the export answers
  // -83.
  int (*attribute_binary_migrate)(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                  const VYRWCHAR* keyword) = nullptr;
  // The move of a raster column's storage (the raster code's, set at the open; the
  // export sits in the registry folder below it). Without it the export answers -83.
  int (*raster_storage_migrate)(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                const VYRWCHAR* keyword) = nullptr;
  // The binary conversions of a registered table's columns and of a layer (the instance
  // code's, set at the open; the exports sit in the catalog folder below it). Without
  // them the exports answer -83.
  int (*binary_table_convert)(DB_INSTANCE* inst, int32_t direction, const DB_REGINFO* registration) = nullptr;
  int (*binary_layer_convert)(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t direction, int32_t* storage_flag,
                              const DB_REGINFO* registration, int32_t* attributes_converted,
                              int32_t* features_converted) = nullptr;
  // Whether the connected user's tables belong in this instance's registry (the instance
  // code's, set at the open; the registration checks sit below it). Without it no
  // registration is refused for it.
  int (*registration_user_check)(DB_INSTANCE* inst) = nullptr;
  // A layer's move to ST_GEOMETRY along the entry's chosen path (the registry code's,
  // set at the open, like the attribute move). Without it those moves answer -83.
  int (*layer_stgeom_move)(DB_INSTANCE* inst, int32_t path, QO_LAYER* layer, const VYRWCHAR* keyword) = nullptr;
  // The common ancestors the last sublineage texts were cut at, the source state's part
  // (kinds 0 and 1) and the difference state's (kind 2): what a stream binds for
  // :source_common_ancestor and :diff_common_ancestor when it is set up in that pair.
  int64_t source_common_ancestor = 0;
  int64_t diff_common_ancestor = 0;
  // ROW EXCLUSIVE on a registration's deletes table once a transaction (the tables
  // code's, set at the open) for the versioned edits of streams, which sit below it.
  // Without it those edits answer -1008.
  int32_t (*lock_deletes_table)(DB_INSTANCE* inst, const DB_REGINFO* registration) = nullptr;
  // An ST_Raster column's trigger made on another table of its rows, a multiversioned
  // table's adds table (the raster code's, set at the open; versioning sits below it).
  // Without it such a table is not made multiversioned (-1008).
  int32_t (*raster_user_trigger)(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const VYRWCHAR* table) = nullptr;
  // Whether more than one row of a business table and its adds table names a raster kept
  // in block tables (the raster code's, set at the open). Without it the delete of a
  // state's own row of such a table answers -1008 before anything goes.
  int32_t (*raster_multiply_used)(DB_INSTANCE* inst, const VYRWCHAR* base_table, const VYRWCHAR* adds_table,
                                  const VYRWCHAR* rowid_column, const VYRWCHAR* raster_column, int32_t raster_id,
                                  bool* used) = nullptr;
  // The rasters of a block-table raster column that a stream's delete of rows left (those
  // the column's trigger marked), removed in the caller's transaction (the raster code's,
  // set at the open; streams sit below it). Without it such deletes answer -1008.
  int32_t (*raster_delete_orphans)(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) = nullptr;
  // A registered table's raster-id logs, made before the state-tree operations remove
  // rows (the adds rows of a list of states, of a state a row-id log lists, or of the
  // engine's own condition; with the base rows a lineage deleted), and
  // afterwards the logged rasters no base or adds row names any more, removed (the raster
  // code's, set at the open). Without them those operations on a table with a raster
  // column answer -1008 before anything changes.
  int32_t (*raster_log_states)(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* adds,
                               const VYRWCHAR* states, DB_LOGFILE_INFO* out) = nullptr;
  int32_t (*raster_log_state_rows)(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* adds,
                                   const DB_LOGFILE_INFO* row_ids, int64_t state_id, DB_LOGFILE_INFO* out) = nullptr;
  int32_t (*raster_log_where)(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* adds,
                              const VYRWCHAR* condition, DB_LOGFILE_INFO* out) = nullptr;
  int32_t (*raster_log_lineage)(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* adds,
                                const VYRWCHAR* deletes, const VYRWCHAR* deleted_at, const VYRWCHAR* states,
                                DB_LOGFILE_INFO* out) = nullptr;
  int32_t (*raster_delete_logged)(DB_INSTANCE* inst, const DB_REGINFO* registration, const DB_LOGFILE_INFO* log,
                                  int32_t commit) = nullptr;
  // The documents of a registered table's XML columns that no row refers to any more,
  // deleted in the caller's transaction (the XML code's, set at the open) after a
  // stream's delete of rows. Without it such deletes answer -1008.
  int32_t (*xml_delete_orphan_docs)(DB_INSTANCE* inst, const DB_REGINFO* registration) = nullptr;
  // A grant or revoke on a registered table with XML columns, which reaches the columns'
  // document and index tables (the XML code's, set at the open); the revoke is given the
  // grantee's privileges held on the table. Without them such grants answer -1008.
  int32_t (*xml_grant_access)(DB_INSTANCE* inst, const DB_REGINFO& registration, int32_t privileges,
                              int32_t with_grant_option, const VYRWCHAR* grantee) = nullptr;
  int32_t (*xml_revoke_access)(DB_INSTANCE* inst, const DB_REGINFO& registration, int32_t privileges,
                               const VYRWCHAR* grantee, int32_t held) = nullptr;
  // The documents of a stream's inserts into XML columns the engine stores (the XML
  // code's, set at the open): the set-up, which counts in *found the columns of `defs`
  // it writes; a row's documents, written before the row under new ids that land in
  // ids[column] (0 where the row has none); and the close, which synchronises buffered
  // text indexes and frees the stream's record. Without them such inserts answer -1008.
  int32_t (*xml_insert_init)(DB_STREAM* stream, const std::u16string& owner, const std::u16string& table,
                             int16_t count, const DB_COLUMN_DEF* defs, int32_t* found) = nullptr;
  int32_t (*xml_insert_docs)(DB_STREAM* stream, int32_t registration_id, const int16_t* indicators,
                             void* const* values, int32_t* ids) = nullptr;
  void (*xml_stream_close)(DB_STREAM* stream) = nullptr;
  // Likewise for the update of one row by its id: the set-up, and the row's documents
  // replaced, written new or deleted before the row, whose new ids land in ids[column]
  // (0 for NULL). Without them such updates answer -1008.
  int32_t (*xml_update_init)(DB_STREAM* stream, const std::u16string& owner, const std::u16string& table,
                             int16_t count, const DB_COLUMN_DEF* defs, int32_t* found) = nullptr;
  int32_t (*xml_update_docs)(DB_STREAM* stream, int32_t registration_id, const std::u16string& table,
                             const std::u16string& rowid_column, int64_t row_id, const int16_t* indicators,
                             void* const* values, int32_t* ids) = nullptr;
  // Likewise for a batch of the rows of an update by condition (the set-up is
  // xml_update_init's): held[stream column] the documents the rows hold; a new value
  // replaces them, or goes in under a new id for a row without one (added[stream
  // column][row], 0 elsewhere); a NULL deletes them. Without it such updates answer -1008.
  int32_t (*xml_update_rows_docs)(DB_STREAM* stream, int32_t registration_id,
                                  const std::vector<std::vector<int32_t>>& held, const int16_t* indicators,
                                  void* const* values, std::vector<std::vector<int32_t>>* added) = nullptr;
  // Likewise for one row of a versioned update (the set-up is xml_update_init's): the
  // row's documents written for the version the edit state writes, before it, their ids
  // in ids[column]; `row_state` is the state whose version the update read (0 the base
  // row). Without it such updates answer -1008.
  int32_t (*xml_update_state_docs)(DB_STREAM* stream, int32_t registration_id, const std::u16string& base_table,
                                   const std::u16string& adds_table, const std::u16string& rowid_column,
                                   int64_t row_id, int64_t row_state, int64_t edit_state, const int16_t* indicators,
                                   void* const* values, int32_t* ids) = nullptr;
  // The documents of a versioned delete's own adds rows (row id, state), before the rows
  // go: those no other row version holds are deleted (the XML code's, set at the open).
  // Without it such deletes answer -1008.
  int32_t (*xml_state_delete_docs)(DB_STREAM* stream, const DB_REGINFO& registration,
                                   const std::u16string& base_table, const std::u16string& adds_table,
                                   const std::u16string& rowid_column,
                                   const std::vector<std::pair<int64_t, int64_t>>& rows) = nullptr;
  // XML columns of a stream's query (the XML code's, set at the open): the set-up of the
  // stream's record from the query's XPath, log-file and property searches and its
  // selected XML columns (*found 0 when the query touches none); the FROM entries and
  // WHERE conditions of the searches for the query's tables (owner.table each, the
  // alias of a versioned one); 1 when the described column at `position` is one of the
  // record's XML columns; and the document of a fetched row's id in transfer form.
  // Without them such queries hand out the document ids and apply no search.
  int32_t (*xml_query_init)(DB_STREAM* stream, const DB_QUERYINFO* query, int32_t* found) = nullptr;
  int32_t (*xml_query_sql)(DB_STREAM* stream, const std::vector<std::u16string>& tables,
                           const std::vector<std::u16string>& aliases, std::u16string* from,
                           std::vector<std::u16string>* conditions) = nullptr;
  int32_t (*xml_query_column)(DB_STREAM* stream, const VYRWCHAR* column, int32_t position) = nullptr;
  int32_t (*xml_query_value)(DB_STREAM* stream, int32_t position, int32_t doc_id, DB_BLOB_VALUE* value) = nullptr;

  // What the open found and the init took.
  std::u16string admin_schema;         // owner of the engine's tables, upper case
  std::u16string schema_name;          // the instance schema
  int32_t admin_tables = 1;            // the admin schema's tables are there
  int32_t system_tables = 1;
  // Columns an older spatial_references table lacks (2 description, 4 object_flags,
  // 8 xycluster_tol), found by its exists test for the upgrade.
  int32_t sref_upgrade_flags = 0;
  int32_t read_only = 0;               // the database is open read-only (ORA-16000)
  // New tables' string columns take the generic string types (the client's property).
  int32_t generic_string_ddl = 0;
  int32_t dbms_release = 0;            // the release code
  uint16_t national_charset_id = 0;    // national texts' character set; 0 until set
  // The engine's release as DB_instance_get_release last read it (release -1 without
  // the engine's tables, 0 before the first read).
  RELEASE_RECORD release{};
  // The ST_Geometry type as its release read found it: the owner every ST_Geometry
  // statement names (empty when the type is not installed), the release and the flag
  // of an old release. Until the read, the admin schema stands for the owner.
  std::u16string st_owner;
  uint16_t st_release = 0;
  // The installation's work flags (the kInstall* bits above; 0x10 an old release).
  int32_t st_flags = 0;
  int32_t st_release_read = 0;
  // The packages and types the installation's tests read (OraItemRun above), and
  // whether the built-in packages' privileges were tested.
  std::vector<vyr::ora::OraItemRun> item_runs;
  int32_t builtin_privileges_tested = 0;
  int32_t st_partition_index = 0;      // the type's ST_PARTITION_INDEX table is there
  int32_t server_process = 0;          // opened by a server process the listener started
  int32_t opened_as_dba = 0;           // by the administration entry point
  int32_t instance_lock_off = 0;       // DB_instance_lock does nothing
  int32_t keep_rowid_index = 0;        // the I/O mode switches leave the row-id index alone
  int32_t allow_binary_storage = 1;    // off when QO_ALLOW_VYRBINARY_TYPE_CREATE is "FALSE"
  int32_t registry_conflict_check = 0; // other instances' tables: 0 not known yet, 1 skip, 2 check
  // The other instances' registered tables and stamps (shared_state/ora_registry_cache.h).
  std::shared_ptr<vyr::ora::OraRegistryCache> registry_cache;
  int32_t clock_offset = 0x7FFFFFFF;   // DBMS clock against the local one, unknown
  int32_t statecaching = 0;
  // The companions of a multiversioned table reference the STATES table.
  int32_t delta_ri = 0;
  // Extent statistics saved for identical requests (stream/ora_extent_stats.h).
  std::shared_ptr<void> extent_stats;
  // A layer's stored totals of features and points, of its base table (version 0) or of
  // one version (the layers code's read, set at the open; streams sit below it).
  // Without it the extent statistics that read them answer -1008.
  int32_t (*layer_stats_totals)(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, int64_t* features,
                                int64_t* points) = nullptr;
  // The srid a coordinate reference is stored under for a storage kind (the layers
  // code's search, set at the open; the export sits in the catalog folder below it).
  // Without it the export answers -1008.
  int32_t (*valid_srid)(DB_INSTANCE* inst, int32_t kind, KxCoordRef* ref, int32_t* srid) = nullptr;
  // The coordinate reference of a table's spatial column (the tables code's read, set at
  // the open; the export sits in the catalog folder below it). Without it the export
  // answers -1008.
  int32_t (*table_coordref)(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                            KxCoordRef* ref) = nullptr;
  int32_t trim_locking_type = 0;       // the server configuration's, once written
  // Registrations whose deletes table this transaction holds in ROW EXCLUSIVE mode;
  // emptied at every end of a transaction.
  std::vector<int32_t> locked_deletes;
  // Feature ids of binary layers drawn and not handed out yet: a NEXTVAL of the layer's
  // sequence (increment 10) gives its value and the nine after it. Layer id, next, left.
  struct FidBlock {
    int32_t layer_id;
    int64_t next, left;
  };
  std::vector<FidBlock> fid_blocks;
  // The compress's SHARE lock of a deletes table: tries this many times, this many
  // seconds apart, while editors hold it, then gives up.
  int32_t compress_lock_tries = 60;
  int32_t compress_lock_wait_seconds = 5;
  // The user's SELECT, UPDATE, INSERT and DELETE ANY TABLE as privilege bits, read once.
  int32_t global_privileges = 0;
  int32_t global_privileges_read = 0;
  int32_t all_layers_cached = 0;       // the layer cache holds every layer
  DB_SERVER_CONFIG* config = nullptr;  // the server's, not owned
  // The environment's switches, read at open.
  int32_t trace_level = -1;            // VYRSERVERTRACE: 0 to 2, -1 no session trace
  // The session trace's record while tracing (statement/ora_trace_record.h), else null.
  vyr::ora::OraSessionTrace* session_trace = nullptr;
  int32_t logfile_cursors_off = 0;     // VYRDISLOGCUR set
  int32_t spatial_cache_off = 0;       // DISABLE_SPATIAL_CACHE set
  uint16_t max_spatial_cursors = 10;   // MAX_SPATIAL_CURSORS_PER_LAYER, at most 250
  // DB_instance_check_dba_password: a salted hash of the password given to the
  // administration open, never the password; wiped at close.
  uint8_t dba_salt[16] = {};
  uint8_t dba_hash[32] = {};
  int32_t dba_hash_set = 0;
  // Made by the first cache use, freed at close.
  vyr::ora::OraCursorCaches* caches = nullptr;
  // Temporary text slots (numbered from 1), wide and narrow.
  std::vector<std::u16string> temp_wide;
  std::vector<std::string> temp_narrow;
  // The extra sessions, ended at close.
  std::vector<std::unique_ptr<vyr::ora::OraPooledSession>> session_pool;
  // Log files: the connection's state from DB_log_init to DB_log_end (logfile folder),
  // the number of its last standalone table and the owners whose catalogue it found.
  vyr::common::LogFileState* log_state = nullptr;
  int32_t log_standalone_number = 0;
  std::vector<std::u16string> log_catalogues;
  // The connection's keyset table (tables folder): its qualified name, empty while there
  // is none; the ids handed out and not deleted; the next id; made by keyset_util.
  std::u16string keyset_table;
  std::vector<int32_t> keyset_ids;
  int32_t keyset_next = 0;
  int32_t keyset_by_package = 0;
  // Made by the first registration scan, freed at close.
  vyr::ora::OraRegistrationScan* registration_scan = nullptr;
  // Made by the first scan of the instances table, freed at close.
  vyr::ora::OraInstanceScan* instance_scan = nullptr;
  // The metadata scan between DB_metadata_first and its end (stream folder).
  vyr::common::Cursor* metadata_scan = nullptr;
  // Made by the first state or version read, freed at close.
  vyr::ora::OraVersioning* versioning = nullptr;
  // When each registration's row-id pipe was last found empty (seconds), by registration id.
  std::vector<std::pair<int32_t, int64_t>> rowid_pipe_empty;
  vyr::ora::OraArchiveDifferences archive_differences;
};

// The stream record is the stream folder's (stream/ora_stream.h).
struct DB_STREAM;

namespace vyr::ora {
// The tiles the session's streams buffer (tile_writers). The raster folder writes them
// and its calls are registered once by the root (instance/ora_services.cpp); without them
// no stream buffers a tile, and both calls do nothing.
struct OraSessionTiles {
  int (*send)(DB_INSTANCE* inst);
  void (*drop)(DB_INSTANCE* inst);
};
struct OraSessionTilesRegistration {
  explicit OraSessionTilesRegistration(const OraSessionTiles& calls);
};
// Sends them, so that a band's tiles are changed, saved or restored, or a transaction
// committed, with them in place; each stream's buffer is emptied even when its batch
// fails, and the first failure is answered.
int db_raster_send_session_tiles(DB_INSTANCE* inst);
// Drops them unsent: the work they belong to is rolled back.
void db_raster_drop_session_tiles(DB_INSTANCE* inst);
}  // namespace vyr::ora

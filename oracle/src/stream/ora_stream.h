// The Oracle stream record: one channel of row traffic of a client connection (a query
// with its fetch state, or an insert, update or delete), private to this back-end. It is
// grouped into sub-records by what they serve; the operations that fill them belong to
// the stream subsystems. DB_stream_init makes it, DB_stream_close ends an operation and
// resets it for the next, DB_stream_free releases what it holds, and the server frees the
// record itself with free(): every member is plain data, owned pointers released by the
// close.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "connection/ora_instance.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_select_layout.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/common/state.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"

namespace vyr::ora {

struct OraAttrEntry;
struct OraChangeStream;
struct OraDescribed;
struct OraFeatureArrays;
struct OraFeatureEntry;
struct OraInsertStream;
struct OraXmlStreamIo;
struct OraXmlStreamValues;
struct OraLongColumns;
struct OraQueryInfo;
struct OraRowLockState;
struct OraSdoStream;
struct OraStgeomFilter;
struct OraSearchState;
struct OraSpixEntry;
struct OraStateEdit;
struct OraSqlFetch;
struct OraStreamVersioned;

constexpr int kStreamNameBytes = 24;     // "<connection>_<stream>" and its NUL
constexpr int32_t kMaxRowsPerArray = 250;
constexpr int kColumnMapEntries = 500;
constexpr int32_t kDefaultFetchKind = 5;
// Starting values of the running envelope of written shapes.
constexpr double kEditMinXy = 9223372036854775808.0;
constexpr double kEditMinZm = 9.999e35;
constexpr double kEditMaxZm = -9.999e35;

// Who the stream is and what it is doing.
struct OraStreamIdentity {
  int32_t state = 0;
  int32_t operation = 0;
  const VYRWCHAR* user = nullptr;  // the caller's, not owned
  char name[kStreamNameBytes] = {};
  int32_t operation_mode = 0;      // 0 none, 1 insert, 2 update, 3 query
};

// Characters of a client's table alias the stream keeps (an Oracle name and its end).
constexpr int32_t kQueryAliasUnits = 129;

// The query: its text and the spatial query builder's texts, the described select list,
// the table the query is on.
struct OraStreamQueryText {
  VYRWCHAR* sql = nullptr;
  VYRWCHAR* builder_texts[3] = {};
  int32_t filter_count = 0;
  int16_t column_count = 0;
  DB_COLUMN_DEF* columns = nullptr;  // whoever described them owns them
  int32_t uses_layer = 0;
  VYRWCHAR table[QO_LAYER_TABLE_LEN] = {};
  VYRWCHAR owner[QO_LAYER_NAME_LEN] = {};
  VYRWCHAR spatial_column[QO_LAYER_NAME_LEN] = {};
  int32_t select_positions[2] = {-1, -1};
  int32_t* object_column_info = nullptr;  // one per select-list column: 3 ST_Geometry, 4 SDO_GEOMETRY
  OraQueryInfo* info = nullptr;       // the stream's copy of the client's description
  int16_t shape_column = -1;          // position of the shape column in the select list
  // 1: a topology layer's table in a query of several tables, aliased by its own name:
  // the client's join and WHERE texts name it so, and its column's methods need an alias.
  int32_t layer_named_by_table = 0;
  // The alias the client gave the layer's table, empty when none: it hides the table's
  // own name, so the query's items and conditions on that table are written on it.
  VYRWCHAR layer_alias[kQueryAliasUnits] = {};
  // 1: a topology layer's one table, named "tg" in the FROM list: the client's items and
  // conditions qualified by the table's name are written on tg, which hides that name.
  int32_t layer_named_tg = 0;
};

// Fetching: the query's statements, the array fetch, the kinds of fetch and query.
struct OraStreamFetchBatch {
  int32_t query_words[4] = {};
  DB_VYA query[3] = {};
  int32_t array_fetch_enabled = 1;
  DB_VYA array_fetch = {};
  int32_t row_index = -1;
  int32_t query_kind = 0;    // nonzero while the stream holds a layer query
  int32_t fetch_kind = kDefaultFetchKind;
  int32_t requested_fetch_kind = 0;  // the client's, above 0 when it asks for one
  int32_t storage = 0;               // storage kind of the stream's SQL query
  int32_t st_shape = 0;              // 1: the query fetches an ST_Geometry shape
  // 1: a registered ST_Geometry layer's query fetches its values whole, their points
  // inline behind the client's columns (its WHERE text names the column).
  int32_t st_whole_object = 0;
  int32_t geometry_counters[2] = {};
  int32_t flags = 0;
  int64_t cursor_cache_values[3] = {};
  int32_t feature_table_joined = 0;
  int32_t long_columns = 0;
  int32_t layer_query_prepared = 0;
  DB_VYA* current = nullptr;  // the statement the query runs in: its own or a cached one
  // The pooled buffer sets the stream holds, one of each kind at most.
  OraAttrEntry* attr_entry = nullptr;
  OraFeatureEntry* feature_entry = nullptr;
  OraSpixEntry* spix_entry = nullptr;
  int32_t uses_attr_buffers = 0;
  uint8_t* attr_buffer = nullptr;  // the attribute entry's
  int32_t attr_size = 0;
  int32_t rows_per_fetch = 0;
};

// Bit of the fetch flags: the current query is not to be cached.
constexpr int32_t kCacheBypass = 0x10;

// The per-column arrays of fetches and edits.
struct OraStreamFeatureArrays {
  int32_t column_maps[2][kColumnMapEntries];  // non-registered inserts, all -1 when idle
  int32_t blob_column = -1;
  int16_t annotation_column = -1;       // QO_ANNO_CAD_DATA in the select list
  int16_t annotation_text_column = -1;  // QO_ANNO_TEXT
  int32_t edit_positions[3] = {-1, -1, -1};
  OraStreamFeatureArrays() { reset_maps(); }
  void reset_maps() {
    for (auto& map : column_maps)
      for (int32_t& entry : map) entry = -1;
  }
};

// Long values: the returning-row-id set of LOB inserts and the LOB lists.
struct OraStreamLongValues {
  DB_VYA rowid_statements[2] = {};  // initialised by the code that uses them
  int32_t rowid_count = 0;
  int32_t lob_count = 0;
  const OCIType* xmltype = nullptr;  // SYS.XMLTYPE, looked up once; the session's, not owned
};

// Edits: their statements, the running envelope of the shapes written, deletes.
struct OraStreamEditBuffers {
  DB_VYA insert_update = {}, single_update = {}, describe = {};
  int64_t value = -1;
  int32_t word = 1;
  double min_x = kEditMinXy, min_y = kEditMinXy, max_x = 0, max_y = 0;
  double min_z = kEditMinZm, min_m = kEditMinZm, max_z = kEditMaxZm, max_m = kEditMaxZm;
  DB_VYA remove = {};
  int32_t delete_counts[2] = {};
  int64_t delete_by_ids[2] = {};
  int32_t delete_by_ids_count = 0;
  int32_t delete_update_state = 0;
  int32_t invalid_shape_mode = 0;
  void reset_extent() {
    min_x = min_y = kEditMinXy;
    max_x = max_y = 0;
    min_z = min_m = kEditMinZm;
    max_z = max_m = kEditMaxZm;
  }
};

// Archiving and automatic logging.
struct OraStreamArchive {
  int64_t archive_time = 0;   // kept until a close that releases columns
  // An archive import: failed rows are recorded (common's list, freed with the stream).
  int32_t import_edit = 0;
  void* import_errors = nullptr;
  int32_t auto_log = 0;
  int32_t auto_log_count = 0;
  DB_LOGFILE_INFO auto_log_file = {};
  int32_t logfile_id = -1;    // the geometry writers' log file, kept by a close
  // The open end of current versions as bound to :max_date, and the moments of a
  // historical query's parameters bound to :i1 and on (a query of more is refused).
  uint8_t max_date[7] = {};
  int16_t max_date_ind = -1;
  uint16_t max_date_len = 0;
  static constexpr int32_t kMomentSlots = 8;
  uint8_t moments[kMomentSlots][11] = {};
};

// A fixed summary query of a registered table prepared on the stream: its kind and
// registration (the archive-differences query keys its cached statement by the pair),
// and whether the query asks for named binds.
struct OraStreamPredefined {
  int32_t flag = 0;
  int32_t registration_id = 0;
  int32_t kind = 0;
  int32_t named_binds = 0;
};

// The spatial filters and the search envelope (integer system units).
struct OraStreamFilterSet {
  SPATIAL_FILTER_GROUP group = {};  // the common in-memory tests read it
  int64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  DB_VYA spatial_index[2] = {};
  int32_t search_pending = 0;  // the next execution runs the spatial search
};

// Row locks, the versioned edit and edits of tables without registration.
struct OraStreamStateEdits {
  DB_VYA lock = {};
  int64_t lock_value = -1;
  int32_t schema_edit_mode = 0;
  int32_t noreg_insert_mode = 0;
  int32_t noreg_dml_mode = 0;
  int32_t insert_state = 0;
  int64_t last_autoincrement_id = -1;
  VYRWCHAR key_column[QO_LAYER_NAME_LEN] = {};
};

struct OraStRasterValues;
struct OraGeoRasterValues;
struct OraTileStream;

// The raster column the stream works on.
struct OraStreamRaster {
  VYRWCHAR owner[QO_LAYER_NAME_LEN] = {};
  VYRWCHAR table[QO_LAYER_TABLE_LEN] = {};
  VYRWCHAR column[QO_LAYER_NAME_LEN] = {};
  int32_t column_id = 0;
  int32_t position = -1;
  int32_t kind = 0;        // the column's storage kind when the stream stores values (2, 3)
  int32_t model_type = 0;  // the client library's data-model type of the column
  int32_t version_write = 0;  // the rows written are new versions in a state (write mark 0)
  int64_t uncommitted_tile_bytes = 0;
  int64_t tile_commit_interval = 4194304;  // tile bytes between commits outside a user transaction
  DB_VYA statements[7] = {};  // the first five initialised by init
};

// A client's SQL text: its parameters (the caller's arrays, kept by reference), the
// placeholder scan, and the select list as described (the stream's own fetch types).
struct OraStreamSqlText {
  int16_t param_count = 0;
  DB_INPUT_DESC* param_defs = nullptr;   // the caller's
  void* param_values = nullptr;          // the caller's DB_PARAM_VALUE array
  uint8_t (*param_dates)[7] = nullptr;   // owned: date parameters in Oracle's form
  int32_t placeholders_scanned = 0;
  int32_t placeholder_count = 0;
  int32_t described_count = 0;
  int32_t* define_types = nullptr;       // owned, one per select item
  int32_t* define_sizes = nullptr;       // owned
  OraSqlFetch* fetch = nullptr;          // owned: the batch of an executed select list
  OraSelectLayout layout;                // the engine's items behind the client's columns
  int32_t lf_data_id_bound = 0;          // the query binds :lf_data_id with lf_data_id
  int32_t lf_data_id = 0;
  int32_t keyset_bound = 0;              // the query binds :keyset_id with keyset_value
  int32_t keyset_value = 0;
  int32_t lock_user_bound = 0;           // the query binds :lock_user with the row locks' user
  int32_t max_date_bound = 0;            // the query binds :max_date with max_date
  // An archive-difference query binds its moments and the instance's id lists, held
  // here as collections until the next binding or the close.
  int32_t difference_bound = 0;
  void* difference_lists[3] = {};
  uint8_t max_date[7] = {};              // the open end of current versions, Oracle's DATE
  int32_t executed = 0;                  // a later execute re-binds only
  OraLongColumns* long_columns = nullptr;  // owned: LONG RAW values read by their row's key
  OraFeatureArrays* features = nullptr;    // owned: a binary layer's features of a batch
  OraSearchState* search = nullptr;        // owned: the layer query's grid search (ora_spatial_search.h)
  OraStreamVersioned* versioned = nullptr;  // owned: the query's versioned tables (ora_versioned_read.h)
  // owned: the select list a layer query took from the describe cache's entry, given by
  // the describe in place of the DBMS's (ora_describe.h); a prepare of another text ends it.
  OraDescribed* entry_described = nullptr;
};

}  // namespace vyr::ora

struct DB_STREAM {
  CommonStreamState common{};  // instance, extended error, current layer, describe entry, filters
  vyr::ora::OraStreamIdentity identity;
  vyr::ora::OraStreamQueryText query;
  vyr::ora::OraStreamFetchBatch fetch;
  vyr::ora::OraStreamFeatureArrays arrays;
  vyr::ora::OraStreamLongValues long_values;
  vyr::ora::OraStreamEditBuffers edit;
  vyr::ora::OraStreamArchive archive;
  vyr::ora::OraStreamFilterSet filters;
  vyr::ora::OraStreamPredefined predefined;
  vyr::ora::OraStreamStateEdits state_edits;
  vyr::ora::OraStreamRaster raster;
  DB_STREAM_OPTIONS settings{};
  vyr::ora::DB_VYA setting_statements[2] = {};
  int32_t dbms_release = 0;
  int32_t keyset_id = -1;
  int32_t keyset_position = -1;
  const void* keyset = nullptr;  // the caller's, not owned
  int32_t desc_lookup = 0;
  KxCoordRef* coordref = nullptr;
  // The row locking of the stream (ora_row_locks.h): made on first use, its pending ids
  // written and the state released by the close.
  vyr::ora::OraRowLockState* row_locks = nullptr;
  vyr::ora::OraStreamSqlText sql_text;
  // The open insert (ora_insert_stream.h), freed by the close.
  vyr::ora::OraInsertStream* insert = nullptr;
  // The open update or delete (ora_change_stream.h), freed by the close.
  vyr::ora::OraChangeStream* change = nullptr;
  // The documents of its XML columns (the XML code's record), freed by the close
  // through the instance's xml_stream_close.
  vyr::ora::OraXmlStreamIo* xml_io = nullptr;
  // The native XMLTYPE values of its columns (the XML code's record, ora_xml_values.h),
  // freed by the close after the statements that bind or define them.
  vyr::ora::OraXmlStreamValues* xml_values = nullptr;
  // The versioned edit in a state (ora_state_edit.h), freed by the close.
  vyr::ora::OraStateEdit* state_edit = nullptr;
  // The SDO_GEOMETRY objects, window and shape of the stream (ora_sdo_stream.h), made on
  // first use and freed by the close.
  vyr::ora::OraSdoStream* sdo = nullptr;
  // A plain query's ST_Geometry search shape (ora_stgeom_write.h), freed by the close.
  vyr::ora::OraStgeomFilter* st_filter = nullptr;
  // The ST_Raster values of its rows (ora_st_raster_values.h), made on first use and
  // freed by the close.
  vyr::ora::OraStRasterValues* st_raster = nullptr;
  // Its GeoRaster value (ora_geor_values.h), likewise.
  vyr::ora::OraGeoRasterValues* geor = nullptr;
  // Its tile query, pixel reads and tile writes (ora_tile_stream.h), likewise.
  vyr::ora::OraTileStream* tiles = nullptr;
};

namespace vyr::ora {

// Logs the DBMS error to the stream's instance and makes it the stream's extended error
// (-51 with the Oracle code and text).
void db_stream_set_dbms_error(DB_STREAM* stream, const DB_OCI_ERROR* error);
// A failed statement: logs `what` (a format taking the Oracle code) as an error, makes
// the statement's DBMS error the stream's and returns -51. The statement stays as it is.
int32_t db_stream_statement_failure(DB_STREAM* stream, DB_VYA* vya, const char* what);
// A failed statement without a log line: the statement's DBMS error made the stream's
// (and copied to *kept when given); an Oracle code `rc` (positive) as its product code,
// a product code as it came, 0 as -51.
int32_t db_stream_statement_error(DB_STREAM* stream, DB_VYA* vya, int32_t rc, DB_OCI_ERROR* kept = nullptr);
// The row-id column the registration of the stream's layer table names: its name in
// *name (empty without a layer, a registration or such a column) and in *int64 whether
// it holds 64-bit ids. Whether there is one.
bool db_stream_layer_rowid_column(const DB_STREAM* stream, std::u16string* name, bool* int64 = nullptr);
// A prepare that reports into the stream: 0 and -2 as they are; the prepare's result
// for 904, 920, 942, 955, 1031 and 1453; else -51. The statement's error becomes the
// stream's extended error.
int32_t db_stream_prepare_stmt(DB_STREAM* stream, DB_VYA* vya, const VYRWCHAR* sql);
// Whether a (possibly qualified) column name designates the stream's spatial or raster
// column: the column agrees, and a qualified name's owner and table are the stream's.
bool db_stream_is_spatial_column(DB_STREAM* stream, const VYRWCHAR* name);
// The next feature id of the stream's layer from the server's hook, with count ids taken
// (0 asks without taking one); -1 without a hook or a layer.
int64_t db_stream_get_next_fid(DB_STREAM* stream, int32_t count);
// A client's XML value of stream column i: a document of at least one byte, else null
// (a NULL indicator, no data or an empty one).
inline const DB_BLOB_VALUE* db_stream_xml_document(const int16_t* indicators, void* const* values, int32_t i) {
  const auto* b = indicators[i] == DB_IND_NULL ? nullptr : static_cast<const DB_BLOB_VALUE*>(values[i]);
  return b && b->data && b->length > 0 ? b : nullptr;
}

// An XML value bound as a SYS.XMLTYPE object, or select-list column n + 1 defined as one;
// the type is looked up once a stream. A failed define is the stream's extended error.
// Native XMLTYPE columns of a stream's insert, update and query (the XML code's,
// ora_xml_values.cpp). Whether an XML column is held as XMLTYPE: a table registered
// with native XML columns, or a column described as an object.
bool db_column_is_native_xml(const DB_REGINFO* registration, const DB_COLUMN_DEF& column, uint16_t dbms_type);
// A new record of the stream with a bind slot for each column marked native; *found
// their count. 0, -12, -51.
int32_t db_xml_native_binds_init(DB_STREAM* stream, int16_t count, const VYRWCHAR* const* names,
                                 const std::vector<bool>& native, int32_t* found);
// Whether the stream column is bound as XMLTYPE; its bind as that object.
bool db_xml_native_bound(const DB_STREAM* stream, int32_t column);
int32_t db_bind_native_xml_column(DB_STREAM* stream, DB_VYA* vya, const char* name, int32_t column);
// The row's documents (DB_BLOB_VALUE a column) loaded into their bind slots: NULL for
// none; -51 with the parser's refusal in the stream for one that is not well-formed.
int32_t db_xml_copy_native_values(DB_STREAM* stream, const int16_t* indicators, void* const* values);
// A query's select position (0-based) defined as XMLTYPE into a new fetch slot of
// `rows` documents; a first call for the statement drops the slots of the last one.
int32_t db_xml_native_define(DB_STREAM* stream, DB_VYA* vya, int32_t position, int32_t column_count, int32_t rows,
                             bool first);
// The fetched row's document of the position for the client, behind its header;
// *null when the row has none. -51, -12.
int32_t db_xml_native_fetch(DB_STREAM* stream, int32_t position, int32_t row, DB_BLOB_VALUE* value, bool* null);
// A query's XPath searches on XMLTYPE columns (column and path each) as one condition
// of XMLEXISTS terms joined by AND, kept in a new record of the stream; none leaves the
// stream without one. -66 for a path not starting with "/" or a column that is no
// plain name, -12.
int32_t db_xml_native_query_init(DB_STREAM* stream,
                                 const std::vector<std::pair<std::u16string, std::u16string>>& searches);
// The condition, or null when the query has none.
const std::u16string* db_xml_native_query_condition(const DB_STREAM* stream);
// Whether the stream's XML set-up searches, joining its document tables and log files to
// the query's FROM list.
bool db_xml_stream_joins_tables(const DB_STREAM* stream);
// Which select positions the describe's marking takes for the engine's XML columns, as
// db_xml_stream_query_column would in select order: `asked` names the column at each
// position the marking asks about (null where it does not), and each of the record's
// columns is taken once. The stream's record is not changed. 0, -12.
int32_t db_xml_stream_marked_columns(const DB_STREAM* stream, const std::vector<const VYRWCHAR*>& asked,
                                     std::vector<char>* marked);
// Frees the stream's record: its documents, its context.
void db_xml_stream_values_release(DB_STREAM* stream);
int32_t db_stream_bind_xmltype(DB_STREAM* stream, DB_VYA* vya, const char* name, void** value, void** ind);
int32_t db_stream_define_xmltype(DB_STREAM* stream, DB_VYA* vya, int32_t n, void** value, void** ind);
bool db_stream_is_raster_column(DB_STREAM* stream, const VYRWCHAR* name);
// Which raster column of its tables the stream reads or writes (privilege 2 queries, 4
// updates, 8 inserts): -25 without the privilege, -247 for the raster columns of two
// tables named. Built by the raster folder.
int db_stream_resolve_raster_column(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                                    int32_t table_count, const VYRWCHAR* const* tables, int32_t privilege);
// Releases what the SQL-text record owns and clears its scan (the caller's arrays stay
// the caller's); a close calls it.
void db_stream_sql_text_release(DB_STREAM* stream);

}  // namespace vyr::ora

static_assert(std::is_trivially_destructible_v<DB_STREAM>, "the server frees a stream with free()");

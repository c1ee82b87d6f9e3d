// Layer queries on a stream: the client's query description, the versioned read that
// goes with it, the row values a fetch fills, and the query, describe and fetch exports.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;
struct COMPRESSED_FEATURE;

// Join kinds and item kinds of a join entry.
#define DB_JOIN_INNER 1
#define DB_JOIN_LEFT_OUTER 2
#define DB_JOIN_RIGHT_OUTER 3
#define DB_JOIN_FULL_OUTER 4
#define DB_JOIN_CROSS 5
#define DB_JOIN_ITEM_NONE 0
#define DB_JOIN_ITEM_LITERAL 1  // put into the statement as given (a subquery with its alias)
#define DB_JOIN_ITEM_TABLE 2

typedef struct DB_QUERY_JOIN {
  int32_t left_kind;
  const VYRWCHAR* left;
  int32_t join_kind;
  const VYRWCHAR* hint;       // between the kind words and JOIN; may be null
  const VYRWCHAR* condition;  // complete, with its ON
  int32_t right_kind;
  const VYRWCHAR* right;
} DB_QUERY_JOIN;

// Query kinds the back-ends react to.
#define DB_QUERY_KIND_ARCHIVE_CURRENT 6
#define DB_QUERY_KIND_ARCHIVE_MOMENT 8
#define DB_QUERY_KIND_ARCHIVE_DIFFERENCES 9

// One statement parameter: its client column type and byte size.
typedef struct DB_INPUT_DESC {
  int32_t type;
  int32_t size;
} DB_INPUT_DESC;

// Tables and where clause of a search (statistics, envelopes, views).
typedef struct DB_SQL_CONSTRUCT {
  int32_t table_count;
  VYRWCHAR** tables;
  VYRWCHAR* where;  // may be null
} DB_SQL_CONSTRUCT;

// A keyset restricting a query: the rows of `table` whose `column` is among the
// `value_column` values of keyset `keyset_id` in the connection's keyset table.
typedef struct DB_KEYSET_RESTRICTION {
  int32_t keyset_id;
  const VYRWCHAR* value_column;
  const VYRWCHAR* table;   // one of the query's tables, as the query writes it
  const VYRWCHAR* column;  // may be qualified; its last part is the column
} DB_KEYSET_RESTRICTION;

// An XPath search on an XML column of one of the query's tables: only the rows whose
// document matches the expression are read.
typedef struct DB_XPATH_SEARCH {
  const VYRWCHAR* table;   // as the query's table list writes it (owner optional)
  const VYRWCHAR* column;  // the XML column
  const VYRWCHAR* xpath;
} DB_XPATH_SEARCH;

// A log file of document ids restricting an XML column of one of the query's tables:
// only the rows whose document id the log file lists are read.
typedef struct DB_XML_LOG_SEARCH {
  const VYRWCHAR* table;    // as the query's table list writes it (owner optional)
  const VYRWCHAR* column;   // the XML column
  const VYRWCHAR* logfile;  // the log file's name
} DB_XML_LOG_SEARCH;

// A document property an XML column's document must have (0 clean, 1 a tag value that
// did not fit its index tag's type); a row meets the query's property searches when it
// meets one of them.
typedef struct DB_XML_PROPERTY_SEARCH {
  const VYRWCHAR* table;
  const VYRWCHAR* column;
  int32_t property;
} DB_XML_PROPERTY_SEARCH;

// The client's query description. Every text is the caller's; the stream copies what
// it keeps.
typedef struct DB_QUERYINFO {
  int32_t table_count;
  const VYRWCHAR* const* tables;  // plain, owner.table or database.owner.table
  const VYRWCHAR* where;          // may be null or empty
  int32_t column_count;
  const VYRWCHAR* const* columns;
  const VYRWCHAR* prefix;   // right after "select "
  const VYRWCHAR* postfix;  // at the end, after a blank (ordering, grouping, LIMIT ? OFFSET ?)
  const VYRWCHAR* order;    // used by spatial search statements only
  int32_t join_count;
  const DB_QUERY_JOIN* joins;
  int32_t paginate;  // the postfix carries the two markers of LIMIT ? OFFSET ?
  int64_t row_limit;
  int64_t row_offset;
  int32_t query_kind;
  int32_t xpath_count;  // XPath searches, all of which a row must meet
  const DB_XPATH_SEARCH* xpath_searches;
  int32_t xml_log_count;  // log files of document ids, all of which a row must meet
  const DB_XML_LOG_SEARCH* xml_log_searches;
  int32_t property_count;  // document properties, one of which a row must meet
  const DB_XML_PROPERTY_SEARCH* property_searches;
  // What the server takes from the client's description besides the statement parts;
  // the back-ends do not read these.
  int16_t param_count;
  const DB_INPUT_DESC* params;
  const VYRWCHAR* logfile;  // selection set restricting the query, may be null
  const DB_KEYSET_RESTRICTION* keyset;  // may be null
} DB_QUERYINFO;

#define DB_STATE_SELECT_ALIAS_LEN 33

// One table of a versioned read: registration id 0 reads the table plainly.
typedef struct DB_STATE_SELECT_TABLE {
  int32_t registration_id;
  VYRWCHAR alias[DB_STATE_SELECT_ALIAS_LEN];
  VYRWCHAR rowid_column[DB_STATE_SELECT_ALIAS_LEN];  // the registered row-id column
  int16_t column_count;                               // the selected columns, in order
  const VYRWCHAR* const* columns;
} DB_STATE_SELECT_TABLE;

// A versioned read: the state whose view of the tables a query sees.
typedef struct DB_STATE_SELECT {
  int32_t filter_type;
  int64_t lineage_name;
  int64_t state_id;
  const VYRWCHAR* lineage_text;
  int32_t table_count;  // one entry per table of the query's table list
  DB_STATE_SELECT_TABLE* tables;
  int32_t layer_table_index;
  int32_t layer_table_found;
  // Difference reads compare the state with a second one. Lineage texts are complete
  // subqueries of state ids; the parts after the common ancestor are null when empty.
  int64_t difference_state_id;
  int64_t difference_lineage_name;
  const VYRWCHAR* difference_lineage_text;
  const VYRWCHAR* source_only_text;
  const VYRWCHAR* difference_only_text;
  const VYRWCHAR* past_text;  // between the common ancestor and a past state
  const struct DB_LOGFILE_INFO* log;  // a selection set restricting the rows, or null
} DB_STATE_SELECT;

// Indicators of a fetched column.
#define DB_IND_NULL 1
#define DB_IND_VALUE 2

// Long values come with their row up to this many bytes; the rest by segments.
#define DB_LONG_VALUE_PIECE 60000

// A binary or text large object of a row: `capacity` bytes at `data` are the caller's;
// a fetch writes at most min(capacity, DB_LONG_VALUE_PIECE) bytes and their count.
typedef struct DB_BLOB_VALUE {
  int32_t length;
  int32_t capacity;
  uint8_t* data;
} DB_BLOB_VALUE;

// A date column: the nine fields of a broken-down time.
typedef struct DB_DATE_VALUE {
  int32_t tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
} DB_DATE_VALUE;

// One statement parameter value (DB_stream_set_parameter_info's values point to an array
// of these, in marker order): indicator DB_IND_NULL sends NULL.
typedef struct DB_PARAM_VALUE {
  void* value;
  int16_t indicator;
} DB_PARAM_VALUE;

extern "C" {
// A layer query: checks the tables, log file and spatial filters against the layer,
// builds the statement and prepares it (or leaves the prepare to execution).
VYR_EXPORT int DB_stream_init_query_layer(DB_STREAM* stream, const DB_QUERYINFO* query,
                                          const DB_STATE_SELECT* state_select,
                                          const DB_LOGFILE_INFO* log, const QO_LAYER* layer);
// The reported columns of the stream's statement. defs and layers are malloc'ed for the
// caller (either may be null when not wanted); spatial_kinds stays the stream's.
VYR_EXPORT int DB_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO* registration,
                                      int16_t* count, DB_COLUMN_DEF** defs, QO_LAYER*** layers,
                                      int32_t** spatial_kinds);
// The next accepted row into the caller's values (per column type: int16_t, int32_t,
// float, double, VYRWCHAR[size + 1], DB_BLOB_VALUE, DB_DATE_VALUE, COMPRESSED_FEATURE,
// QO_RASTERATTR (the raster id, and the bands of a storage that keeps them in the value),
// int64_t). -4 after the last row.
VYR_EXPORT int DB_stream_fetch_row(DB_STREAM* stream, int32_t add_to_log, void** values,
                                   int16_t* indicators, int32_t* filter_results, int64_t* row_id);
// The statement's parameters: descriptions (the back-end may settle their sizes) and
// one DB_PARAM_VALUE per parameter, both kept by the caller while the statement lives.
VYR_EXPORT void DB_stream_set_parameter_info(DB_STREAM* stream, int16_t count, DB_INPUT_DESC* defs,
                                             void* values);
// The next piece of a long column (0-based) of the current row: at most size bytes.
VYR_EXPORT int DB_stream_get_blob_segment(DB_STREAM* stream, int16_t column, int32_t size,
                                          int32_t* length, void* buffer);

// A search shape of the stream's own, as the client sends it: the filter's storage kind,
// search method and SRID (-999 none), the coordinate-system kind, layer flags and one
// value of the storage set-up, the x/y envelope (four values as sent), the z/m envelope
// (minimum z, minimum m, maximum z, maximum m) and the shape with its coordinate
// reference. A back-end takes what its filter needs; the caller keeps the shape.
VYR_EXPORT int DB_stream_set_spatial_filter_shape(DB_STREAM* stream, int32_t kind, int32_t method, int32_t srid,
                                                  int32_t cs_kind, int32_t layer_flags, int32_t storage_value,
                                                  const double* envelope, const double* zm_envelope,
                                                  COMPRESSED_FEATURE* shape);
// Fixed answers: no grid spatial index on this road.
VYR_EXPORT int DB_stream_get_last_aincr_id(DB_STREAM* stream, int64_t* id);
VYR_EXPORT void DB_reset_search_query(DB_STREAM* stream);
VYR_EXPORT int DB_layer_generate_spix(DB_STREAM* stream, QO_LAYER* layer);
// The grid index statistics of a layer, read on the instance's connection.
VYR_EXPORT int DB_layer_sp_stats(DB_INSTANCE* instance, QO_LAYER* layer, void* stats);
VYR_EXPORT int DB_layer_calculate_grid_sizes(DB_STREAM* stream, QO_LAYER* layer, double* grid1,
                                             double* grid2, double* grid3);
}

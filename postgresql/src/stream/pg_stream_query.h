// Layer queries and SELECTs on a stream: set-up, prepare with typed markers, binding in
// marker order, description, rowset sizing and row fetch with shapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "connection/pg_instance.h"

struct COMPRESSED_FEATURE;
#include "versioning/pg_query_sql.h"
#include "vyr/common/spatial_filter.h"

namespace vyr::pg {

struct PgStreamQuery {
  PgQuery q;
  bool layer_query = false;  // built by DB_stream_init_query_layer
  QO_LAYER layer_copy{};     // the caller's layer record when the stream took it

  // Every column of the statement; the first `reported` are the caller's.
  std::vector<DB_COLUMN_DEF> defs;
  std::vector<int32_t> sizes;
  std::vector<int64_t> oids;
  std::vector<int32_t> spatial_kinds;  // 7 ST_Geometry, 8 PostGIS, 0 other; kept for the caller
  int16_t reported = 0;
  int32_t shape_pos = -1, rowid_pos = -1, logid_pos = -1, geomattr_pos = -1, extra_shape_pos = -1;

  // Rowset sizing.
  std::vector<int32_t> row_sizes, row_types;
  int32_t rowset = 1, computed_rowset = 1, fetch_count = 0;
  int32_t exec_flags[2] = {0, 0};
  bool executed_once = false;

  PgBytes shape_bytes{0, nullptr};  // EWKB of the current row's shape
  int32_t shape_srid = -1;          // SRID of the current row's shape (-1 none given)
  int32_t srid_filter = -1;         // rows of a pseudo layer: -1 every SRID passes

  // The automatic log file attached at execution (its own copy).
  bool log_attached = false;
  int32_t log_descriptor = 0;
  DB_LOGFILE_INFO attached_log{};

  int32_t shape_columns = 0;     // reported shape columns (one at most with a pseudo layer)
  bool cache_deferred = false;   // a cached description deferred the prepare to execution
  bool roles_marked = false;     // join columns marked from the cached description once
  bool rowid_64 = true;          // the registration's row ids are 64-bit
  // What the statement's versioned reads were built for: another state of the same kind
  // is only bound again, anything else builds the statement again.
  int32_t built_filter_type = 0;
  int64_t built_state_id = 0, built_lineage_name = 0, built_diff_state_id = 0, built_diff_lineage_name = 0;
  // Whether each deletes table is read by lookup, asked once for all the builds of the
  // statement before its next execution (a describe and an execution build it twice).
  std::vector<std::pair<std::u16string, bool>> deletes_probed;
  std::vector<std::u16string> xpath_logs;  // log files of the query's XPath searches
  COMPRESSED_FEATURE* own_shape = nullptr;  // shape record the stream allocated
  int32_t row_shape_ind = DB_IND_NULL;      // the current row's shape: NULL or a value
  // The record this row's shape was last converted into: its arrays and its transfer form
  // say the same, so the in-memory filter need not decode it again.
  const COMPRESSED_FEATURE* converted_shape = nullptr;
};

PgStreamQuery* db_stream_query_get(DB_STREAM* stream, bool create);
// The registration of a query table, through the server's cache or the registry.
int db_stream_query_registration(DB_INSTANCE* inst, const std::u16string& table, DB_REGINFO* out);
void db_stream_query_free(DB_STREAM* stream);

// Prepares text with one declaration per marker of the query's parameter list; the
// number of markers in the text must equal the list (-66 otherwise).
// Whether the query holds text of the caller's beyond its column names (a WHERE text,
// a prefix or postfix, an order, joins): text the DBMS may refuse at its parse.
bool db_query_has_caller_text(const PgQuery& q);
// With `declare_at_execution`, the cursor's parses, description and DECLARE go with the
// execution's round trip (the stream holds the statement's description already).
int db_stream_prepare_query(DB_STREAM* stream, const VYRWCHAR* text, bool savepoint, bool declare_at_execution = false);
// Caller's declarations only (an SQL text with "?" markers).
int db_stream_prepare_caller_params(DB_STREAM* stream, const VYRWCHAR* text);
int db_stream_bind_query_parameters(DB_STREAM* stream);
// The caller's values from marker `first` on (DB_stream_set_parameter_info's), in order;
// *next gets the first marker after them.
int db_stream_set_parameter_values(DB_STREAM* stream, int first, int* next);
// Hidden columns and rowset size, before the first fetch of an execution.
int db_stream_execute_select(DB_STREAM* stream);
int db_stream_set_rowset_size(DB_STREAM* stream);
int db_stream_fetch_step(DB_STREAM* stream);

// Execution: the reset of a stream executed before, and the automatic log file.
int db_stream_execute_reset(DB_STREAM* stream, int32_t log_descriptor);
int db_stream_attach_log(DB_STREAM* stream, int32_t log_descriptor);

// Description from the describe cache's entry of the stream (stream->common.desc_entry).
int db_stream_describe_from_cache(DB_STREAM* stream, const DB_REGINFO* registration, bool layers_wanted);
// Shape, raster and XML columns of a join marked from the cached types, once.
void db_stream_mark_column_roles(DB_STREAM* stream);

// One row: every reported column into the caller's values, the hidden shape, the row id.
int db_fetch_attr_row(DB_STREAM* stream, void** values, int16_t* indicators, int64_t* row_id);
// The shape of the stream's shape column into its shape record; -196 for a storage kind
// other than ST_Geometry or PostGIS geometry.
int db_stream_copy_feature(DB_STREAM* stream, int* ind, int32_t* srid);
// The shape of result column `col` (1-based) into the caller's feature; *ind 1 for NULL.
int db_stream_fetch_shape(DB_STREAM* stream, int col, COMPRESSED_FEATURE* feature, int* ind);

// Layer query set-up and the rebuilds other steps ask for.
int db_stream_build_layer_query(DB_STREAM* stream, const DB_STATE_SELECT* state_select, const DB_LOGFILE_INFO* log);
int db_stream_check_filter_layers(DB_STREAM* stream, int16_t count, const QO_FILTER* filters);
int db_stream_check_layer_table(DB_STREAM* stream, const QO_LAYER* layer);
// The layer becomes the stream's: its names, and the layer the statement's build reads.
void db_stream_take_layer(DB_STREAM* stream, QO_LAYER* layer);
int db_stream_add_shape_column(DB_STREAM* stream, bool prepare_now);
int db_stream_add_log_id_column(DB_STREAM* stream, bool* rebuilt);
// An execution reads the state select it is handed: the statement binds a state's
// lineage, so a new state of the same kind of read is bound at execution; a new kind of
// read or a new difference, whose texts the statement holds, builds it again.
int db_stream_follow_state(DB_STREAM* stream, const DB_STATE_SELECT* state_select);

// Row width and rowset size from column sizes and DBMS type ids (pure).
int32_t db_rowset_size_for(const std::vector<int32_t>& sizes, const std::vector<int32_t>& types, int32_t budget,
                           int32_t maximum, int32_t previous, bool* variable_length);

}  // namespace vyr::pg

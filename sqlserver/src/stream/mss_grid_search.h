// The grid-index search of a binary layer's stream: the candidates of the filter
// envelope's cells on every grid level, plus the overflow rows, each feature once, with
// the feature table (or, for points-only layers, the index row alone) for the shape; each
// candidate is then tested in process against the stream's filters, envelope first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_stream.h"
#include "stream/mss_grid_index.h"
#include "stream/mss_layer_sql.h"
#include "stream/mss_query_info.h"

namespace vyr::sqlserver {

// Fetch kinds of a grid search.
constexpr int32_t kGridKindFeature = 3;         // index and feature tables
constexpr int32_t kGridKindBusiness = 4;        // index, feature and business tables
constexpr int32_t kGridKindPoints = 10;         // index table only
constexpr int32_t kGridKindPointsBusiness = 11; // index and business tables

// Layer flags that keep a layer from the points-only kinds.
constexpr int32_t kGridNotPointsOnly = 0x86D001D;

// What the search statement is built from.
struct MssGridSearchQuery {
  int32_t kind = kGridKindFeature;  // the stream's kind, before the statement's adjustments
  bool view_layer = false;          // base layer id above 0
  bool annotation = false;
  int32_t levels = 1;               // 1..3
  std::u16string spatial_column;
  std::u16string index_table, feature_table;
  std::u16string layer_table;          // the layer's table as the query writes it
  std::vector<std::u16string> tables;  // the query's tables
  std::vector<std::u16string> columns; // the query's select list
  std::u16string log_column;           // read behind the select list for a log file
  std::u16string where, order;         // the client's condition and order-by texts
  std::vector<MssQueryJoin> joins;     // the query's join list, when it has one
  std::u16string prefix;               // the select list's prefix: not written, its markers counted
  // The layer's table read in a version (layer_table its alias): the FROM list's tables
  // as written there, its own read joining the index's candidates in each branch, and
  // the envelope markers those hold.
  bool versioned = false;
  std::vector<std::u16string> from_tables;
  int32_t from_envelope_markers = 0;
  int32_t from_grid_table = -1;  // the entry of from_tables that holds the envelope markers
  // The layer's table read plainly beside versioned ones: the candidate table S_ (which
  // holds the envelope markers) stands first in the FROM list, joined to the layer's
  // table, which layer_table names as it is in scope.
  bool layer_plain = false;
  std::u16string candidates;
  // A log file restricting the query: its data table (as LF_), whether its rows carry
  // the log file's data id (a marker), and the column its ids match.
  bool log = false, log_keyed = false;
  std::u16string log_table, log_id;
};

// A marker of the search statement: an envelope value, or the caller's parameter.
constexpr int32_t kGridMarkerEnvelope = -1;
// The data id of the log file restricting the query.
constexpr int32_t kGridMarkerLogData = -2;

// The statement and the 64-bit envelope placeholders it wrote (12, 20 or 28).
struct MssGridStatement {
  std::u16string sql;
  int32_t envelope_markers = 0;
  int32_t statement_kind = 0;  // the kind its parts follow
  // Where the readers find what the text put in the row: the query's columns ahead of
  // the grid columns (0 of them when the grid columns come first), and the 1-based
  // column of the first grid column.
  int32_t business_columns = 0;
  int32_t first_grid_column = 1;
  // Every "?" of the text in order: kGridMarkerEnvelope, kGridMarkerLogData, or the caller's parameter
  // number (the caller numbers its markers as the layer query writes them: select list,
  // joins, condition, order-by).
  std::vector<int32_t> markers;
};

// The fetch kind of a grid search: 4 with the business table, else 3; the points-only
// kinds 10 and 11 unless full shapes are asked for or the layer may hold other shapes.
int32_t db_grid_search_fetch_kind(int32_t eflags, bool business_table_needed, bool full_shape_fetch);

// The candidate index rows of the filter envelope's cells on `levels` grid levels (plus
// the overflow rows) as the derived table " (...) SS_ "; *markers gets its count of
// envelope markers (12, 20 or 28), bound as db_grid_search_values orders them.
std::u16string db_grid_search_cells_sql(const std::u16string& index_table, int32_t levels, int32_t* markers);

// The search statement of a query.
MssGridStatement db_grid_search_statement(const MssGridSearchQuery& query);

// The order-by of a kind-3 search: the shape column not followed by a dot orders by its
// feature id (matched without case, outside quotes; the text keeps its own case).
std::u16string db_grid_search_order_by(std::u16string_view order, std::u16string_view spatial_column);

// The values of the envelope placeholders in the statement's order: per level the cell
// range (min and max column, min and max row) and the filter envelope (max x, max y, min
// x, min y); after level 1 the overflow rows' envelope test.
std::vector<int64_t> db_grid_search_values(const int64_t grid[kGridLevels], const int64_t envelope[4]);

// Whether a versioned query reads the layer's table plainly beside its versioned tables
// (each of which has its read written): the search joins the candidates to that table.
bool db_layer_sql_layer_table_plain(const MssLayerSql& query);

// The execution step of a stream with grid_search set: decides business_table_needed,
// builds, prepares and binds the search. 0 or an error code (-196 for a layer that is
// not in binary storage).
int db_stream_run_grid_search(DB_STREAM* stream);
int db_grid_search_prepare(DB_STREAM* stream);
// The next candidate that passes every filter: its shape in the stream's shape record,
// one relation result per filter in `result` (when given), its id. -4 at the end.
int db_grid_search_fetch(DB_STREAM* stream, int32_t* result, int64_t* feature_id);

}  // namespace vyr::sqlserver

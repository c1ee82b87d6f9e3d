// A stream's layer query: its assembly, the layers of its spatial filters, the exact test
// of each fetched row against the filters, and the roles of a joined query's columns.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/mss_cli_profile.h"
#include "connection/mss_stream.h"
#include "stream/mss_layer_sql.h"
#include "vyr/shape/shape.h"

struct DESC_CACHE_ENTRY;

namespace vyr::sqlserver {

// The stream's layer-query assembly; null for a stream without one.
MssLayerSql* db_stream_layer_sql(DB_STREAM* stream);
// Prepares the assembled statement on the stream's statement (kind 6) with one (client
// type, size) pair per marker, described at once.
int db_stream_prepare_query(DB_STREAM* stream, const MssLayerSql& q);
// The shape of a filter envelope (system units) that the native primary filter binds: a
// point or a two-point line when the envelope has no width or height, else a rectangle,
// or for a geography layer a ring whose long edges are cut into steps of about 25 km.
// 0, -1 when a geography layer's reference has no spheroid, or the mapped shape error.
int db_filter_shape_make(const QO_LAYER* layer, const int64_t envelope[4], KxShape shape);
// That shape as a filter marker takes it: SQL Server's own serialisation of the layer's
// type under `srid` (the layer's SRID in SQL Server), or WKB for the older geography form
// (with the SRID in a marker of its own).
int db_filter_shape_value(const QO_LAYER* layer, const int64_t envelope[4], bool wkb, int32_t srid,
                          std::vector<uint8_t>* out);
// Binds every marker of the layer query's statement from its record, in text order.
int db_stream_bind_layer_params(DB_STREAM* stream, vyr::odbc::CliCursor* cursor);
// Whether the layer query reads a table in a version.
bool db_layer_sql_versioned(const MssLayerSql& q);
// Whether the execution and fetch take the grid-index search: a binary layer's filter
// envelope asked for it, and any table read in a version is the layer's own, whose read
// joins the index (grid_version_reads).
bool db_stream_uses_grid_search(DB_STREAM* stream);
// The grid-index search of a binary layer with a filter envelope, run by the execution
// in place of the layer query's own statement.
int db_stream_grid_search(DB_STREAM* stream);
// The next row of that search into the caller's buffers: 0, -4 at the end, or an error.
int db_stream_grid_fetch_row(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* filter_results,
                             int64_t* row_id);
// Whether the layer serves the stream's layer query (one of its tables is the layer's):
// 0, or -24.
int db_stream_check_layer(DB_STREAM* stream, const QO_LAYER* layer);
// The layer's database, owner, table, spatial column and feature table become the
// stream's names.
void db_stream_set_layer_names(DB_STREAM* stream, const QO_LAYER* layer);
// Every filter naming a table must be on the stream's layer (which a first filter gives a
// stream without one): 0, -24, -17 or the failed look-up's code.
int db_stream_check_filter_layers(DB_STREAM* stream, int16_t count, QO_FILTER* filters);
// The search records of the stream's filters, once per filter set: 0, -12, -119.
int db_spatial_filter_work_init(DB_STREAM* stream);
// The in-process test of the current row's shape (the stream's shape record, *indicator
// 1 for NULL): 0 passes, -1 does not, or the error of the test; `result`, when given,
// gets one relation result per filter.
int db_stream_filter_row(DB_STREAM* stream, COMPRESSED_FEATURE* shape, int16_t indicator, int32_t* result);
// The feature-table columns of a binary layer's row from 1-based result column `first`
// into the feature record; *indicator 1 for a row without a feature.
int db_stream_read_feature_columns(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t first, COMPRESSED_FEATURE* feature,
                                   int16_t* indicator);
// The layer's shape of the current row (0-based statement column `shape_column` for
// shapes kept in the business table) into the feature record.
int db_stream_read_layer_shape(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t shape_column, COMPRESSED_FEATURE* feature,
                                int16_t* indicator);
// Builds the layer query again in its last mode and prepares it (with the layer's shape
// as a hidden column when asked).
int db_stream_rebuild_layer_query(DB_STREAM* stream, MssLayerSql& q, bool append_shape);
// The stream's state record at an execution: a query of versioned tables written for
// another state or difference than the record's has its reads written again and its
// statement built again, to be prepared by the execution. 0, or the failing step's code
// (-1008 for XML searches in a difference read).
int db_stream_follow_state(DB_STREAM* stream, const DB_STATE_SELECT* state_select);
// Filters on a query whose select list lacks the layer's shape: the statement is built
// again with the shape as a hidden column, so that every row can be tested.
int db_stream_append_filter_shape(DB_STREAM* stream);
// The 0-based statement column of that hidden shape; -1 without one.
int16_t db_stream_appended_shape_column(const DB_STREAM* stream, const MssLayerSql& q);
// Marks the described columns of a layer query that are the layer's shape, the raster
// column or an XML column, once per cached description (`entry` may be null).
int db_stream_mark_column_roles(DB_STREAM* stream, int16_t count, void** values, DESC_CACHE_ENTRY* entry,
                                DB_COLUMN_DEF* defs);

}  // namespace vyr::sqlserver

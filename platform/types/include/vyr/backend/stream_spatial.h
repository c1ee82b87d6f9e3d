// Spatial filters, SRID filter, row ids by global id and extent statistics of a stream.
#pragma once

#include <cstdint>

#include "vyr/backend/stream_query.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_STREAM;
struct QO_FILTER;
struct KxCoordRef;

// One requested area of the extent statistics: an envelope (minimum above maximum: the
// whole layer) divided into nx by ny cells.
typedef struct DB_EXTENT_REQUEST {
  double minx, miny, maxx, maxy;
  int32_t nx, ny;
} DB_EXTENT_REQUEST;

// One cell of the answer: its bounds, its features and their points.
typedef struct DB_EXTENT_CELL {
  double minx, miny, maxx, maxy;
  int64_t features;
  int64_t points;
} DB_EXTENT_CELL;

#define DB_EXTENT_STATS_WHOLE_LAYER 1
#define DB_EXTENT_STATS_ESTIMATE 2
#define DB_EXTENT_STATS_CACHE 8

extern "C" {

// Keeps the filters (the caller's array) and their common search envelope (system units
// of the layer: minimum x, minimum y, maximum x, maximum y) for the next execution.
VYR_EXPORT int DB_stream_set_spatial_constraints(DB_STREAM* stream, int16_t count, QO_FILTER* filters,
                                                 const int64_t* envelope, int32_t option);
// Rows of a statement without a registered layer whose SRID differs are skipped (-1: none).
VYR_EXPORT int DB_stream_set_srid_filter(DB_STREAM* stream, int32_t srid);
// The coordinate reference of a shape column of the stream's statement (-53 when the
// column is not a shape column).
VYR_EXPORT int DB_stream_set_coordref(DB_STREAM* stream, int16_t column, KxCoordRef* coordref);
// Adds dimension flags (z, measures) to a shape column's layer flags (-53 when the
// column is not a shape column).
VYR_EXPORT int DB_stream_set_shape_dimension(DB_STREAM* stream, int16_t column, int32_t flags);
// Cursor kinds of a stream's statement.
VYR_EXPORT int DB_stream_set_cursor_type(DB_STREAM* stream, int32_t type);

// Row ids of the rows whose `uuid_column` holds one of `uuids`: into a new log file
// (missing ones marked in `missing`, one bit per position) or into `row_ids` (0 missing).
VYR_EXPORT int DB_stream_query_rowid_by_uuid(DB_STREAM* stream, const DB_REGINFO* registration, void* unused,
                                             const VYRWCHAR* uuid_column, const VYRWCHAR* const* uuids,
                                             int32_t count, uint32_t* missing, DB_LOGFILE_INFO* log);
VYR_EXPORT int DB_stream_query_rowid_by_uuid_array(DB_STREAM* stream, const DB_REGINFO* registration, void* unused,
                                                   const VYRWCHAR* uuid_column, const VYRWCHAR* const* uuids,
                                                   int32_t count, int64_t* row_ids);

// Features and points of a layer query per cell of each requested extent; *cells is
// allocated for the caller (free()).
VYR_EXPORT int DB_stream_calculate_extent_stats(DB_STREAM* stream, const DB_QUERYINFO* query,
                                                const DB_STATE_SELECT* state_select, int32_t flags,
                                                int32_t extent_count, const DB_EXTENT_REQUEST* extents,
                                                int32_t* cell_count, DB_EXTENT_CELL** cells);

}  // extern "C"

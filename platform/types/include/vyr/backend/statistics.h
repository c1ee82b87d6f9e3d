// Envelopes, layer and column statistics, and the upkeep of a table's DBMS statistics
// and indexes.
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;
struct QO_LAYER;
struct DB_REGINFO;
struct DB_LOGFILE_INFO;
struct DB_QUERYINFO;
struct DB_STATE_SELECT;
struct COMPRESSED_FEATURE;

// An envelope side or range is empty when its minimum is above its maximum; the empty
// values are these two.
#define DB_ENVELOPE_EMPTY_MIN 9.999e35
#define DB_ENVELOPE_EMPTY_MAX (-9.999e35)

// Shapes of a layer, by type. An empty layer keeps xmin and ymin 0 and xmax and ymax at
// minus the largest double (the stored form older clients read).
typedef struct DB_LAYER_STATS {
  int32_t layer_id;
  int64_t generic_count;
  int64_t point_count, multipoint_count, line_count, multiline_count;
  int64_t simple_line_count, multi_simple_line_count;  // none on a back-end without simple lines
  int64_t polygon_count, multipolygon_count;
  int64_t total_count;
  double xmin, ymin, xmax, ymax;
  int64_t stats_date;  // 0 from the back-ends; the server gives it the layer's creation date
  int64_t min_row_id, max_row_id;
  int64_t min_points, max_points;
  double min_area, max_area;
  double min_length, max_length;
  double avg_points, avg_area, avg_length;  // over every row read
} DB_LAYER_STATS;

#define QO_SI_STATS_TABLE_LEN 226
#define QO_SI_STATS_LEVELS 3
#define QO_SI_STATS_VALUES 13
#define QO_SI_STATS_COLUMN_LEN 32

// Statistics of a grid spatial index, one block per grid level (only `levels` travel):
// features counted, rows, features with < 5 cells, >= 5, > 10, > 25, > 50, > 100, > 250,
// > 500 cells, the most rows in one cell, distinct cells, features with exactly 1 cell.
typedef struct QO_SI_STATS {
  VYRWCHAR table[QO_SI_STATS_TABLE_LEN];  // database.owner.table
  VYRWCHAR column[QO_SI_STATS_COLUMN_LEN];
  int32_t levels;                         // 1..3
  int64_t level[QO_SI_STATS_LEVELS][QO_SI_STATS_VALUES];
} QO_SI_STATS;

// Column statistics request bits.
#define DB_STATS_MIN 0x1
#define DB_STATS_AVG 0x2
#define DB_STATS_MAX 0x4
#define DB_STATS_STDDEV 0x8
#define DB_STATS_COUNT 0x10
#define DB_STATS_DISTINCT 0x20

// Value kinds of distinct values.
#define DB_DISTINCT_INTEGER 2
#define DB_DISTINCT_DOUBLE 4
#define DB_DISTINCT_STRING 5
#define DB_DISTINCT_DATE 7

typedef struct DB_DISTINCT_DATE_VALUE {
  int32_t tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
} DB_DISTINCT_DATE_VALUE;

typedef struct DB_DISTINCT_ENTRY {
  int32_t count;
  union {
    int32_t integer;
    double number;
    VYRWCHAR* text;  // malloc'ed
    DB_DISTINCT_DATE_VALUE date;
  } value;
} DB_DISTINCT_ENTRY;

// Ascending by value.
typedef struct DB_DISTINCT_VALUES {
  int32_t count;
  int32_t kind;
  DB_DISTINCT_ENTRY* entries;  // malloc'ed
} DB_DISTINCT_VALUES;

typedef struct DB_COLUMN_STATS {
  int64_t row_count;
  double minimum, average, maximum, stddev;  // 0 when not asked or NULL
  DB_DISTINCT_VALUES* distinct;              // only for DB_STATS_DISTINCT; free with DB_column_stats_free
} DB_COLUMN_STATS;

extern "C" {
// Extents computed by the DBMS over the layer's tables (the query's tables and filter).
VYR_EXPORT int DB_layer_calculate_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                           const DB_STATE_SELECT* state, int32_t unused, double envelope[4],
                                           double* zmin, double* zmax);
// The filter of `tables` holds one parameter marker bound to *row_id.
VYR_EXPORT int DB_layer_calculate_row_envelope(DB_STREAM* stream, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                               int32_t unused, double envelope[4], double* zmin, double* zmax,
                                               const int64_t* row_id);
// The extent (system units) of the layer's shapes in the base-table rows of `row_ids`;
// minima at the largest 64-bit value and maxima 0 when none has a shape.
VYR_EXPORT int DB_envelope_get_id_list(DB_STREAM* stream, const DB_REGINFO* registration, const QO_LAYER* layer,
                                       const int64_t* row_ids, int32_t count, int64_t envelope[4]);
VYR_EXPORT int DB_envelope_get_by_logfile(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_LOGFILE_INFO* log,
                                          const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                                          double envelope[4], double* zmin, double* zmax);
// The envelope of the rows an update stream is about to change, widened by the new
// shape (system units).
VYR_EXPORT int DB_envelope_get_update(DB_STREAM* stream, const int16_t* indicators, void* const* values,
                                      int64_t envelope[4], int32_t* layer_id);
VYR_EXPORT int DB_envelope_get_rows_update(DB_STREAM* stream, int32_t unused, double envelope[4], int32_t unused2,
                                           const int64_t* const* row_id, const VYRWCHAR* rowid_column,
                                           int32_t* layer_id);
// -22 when the row has no shape.
VYR_EXPORT int DB_envelope_get_delete_by_id(DB_STREAM* stream, const DB_REGINFO* registration, int64_t row_id,
                                            int64_t envelope[4], int32_t* layer_id);
VYR_EXPORT int DB_envelope_get_by_fids(DB_STREAM* stream, const QO_LAYER* layer, int32_t count,
                                       const int64_t* fids, int64_t envelope[4]);

VYR_EXPORT int DB_layer_get_stats(DB_INSTANCE* inst, int32_t layer_id, DB_LAYER_STATS* stats);
VYR_EXPORT int DB_layer_get_stats_by_logfile(DB_INSTANCE* inst, int32_t layer_id, const DB_QUERYINFO* tables,
                                             const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log,
                                             DB_LAYER_STATS* stats);
// Sets the layer's spatial column to NULL in committed batches (only rows matching the
// filter when one is given).
VYR_EXPORT int DB_layer_null_spatial_column(DB_INSTANCE* inst, const QO_LAYER* layer,
                                            const DB_REGINFO* registration, const VYRWCHAR* filter);

// Statistics of one column (plain or table-qualified) over the query's tables and
// filter; -1003 keeps the first max_distinct distinct values.
VYR_EXPORT int DB_table_calculate_stats(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t mask,
                                        const DB_QUERYINFO* tables, int32_t max_distinct, int32_t* column_size,
                                        DB_COLUMN_STATS* stats);
VYR_EXPORT int DB_table_calculate_stats_by_logfile(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t mask,
                                                   const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                                                   const DB_LOGFILE_INFO* log, int32_t max_distinct,
                                                   int32_t* column_size, DB_COLUMN_STATS* stats);
VYR_EXPORT void DB_column_stats_free(DB_COLUMN_STATS* stats);
VYR_EXPORT void DB_distinct_values_free(DB_DISTINCT_VALUES* values);

// ANALYZE (optionally VACUUM) of a table and its engine-kept tables; mask 246 passes
// over the missing ones.
VYR_EXPORT int DB_table_update_dbms_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                          const VYRWCHAR* options, int32_t mask);
VYR_EXPORT int DB_table_rebuild_index(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask,
                                      const DB_REGINFO* registration);
}

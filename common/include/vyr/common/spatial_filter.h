// In-memory spatial tests of fetched rows against a stream's spatial filters: an envelope
// stage over grid-index rows and a shape stage over features.
#pragma once

#include <vyr/shape/layer.h>
#include <vyr/shape/relation.h>
#include <vyr/types.h>

struct QO_LAYER;

// Result value of the envelope stage: the envelope alone proves the relation.
#define DB_SPATIAL_ENVELOPE_PROVEN 0x9080

// QO_FILTER is the shape library's record (vyr/shape/layer.h): the channel, the server and
// the back-ends share one layout.

// One per filter: the search shape, the shape library's prepared data and working area.
typedef KxSearchRecord SPATIAL_SEARCH_RECORD;

// A stream's filters.
typedef struct SPATIAL_FILTER_GROUP {
  int16_t count;
  QO_FILTER* filters;              // the caller's array, not owned
  int32_t relation_detail;         // 1: record the relation matrix of every feature
  SPATIAL_SEARCH_RECORD* records;  // from db_spatial_filters_make
} SPATIAL_FILTER_GROUP;

// One zero-filled record per filter holding its shape. 0; -119 for a filter that is not a
// shape filter (the records made stay in *out for db_spatial_filters_free); -12.
int32_t db_spatial_filters_make(int16_t count, const QO_FILTER* filters, SPATIAL_SEARCH_RECORD** out);
void db_spatial_filters_free(int16_t count, const QO_FILTER* filters, SPATIAL_SEARCH_RECORD* records);

// Candidates are seven int64 each: feature id, grid x, grid y, min x, min y, max x, max y
// (system units). Keeps those whose envelopes pass every filter: ids[k] and, when
// `results` is given, results[k][j] (0 or DB_SPATIAL_ENVELOPE_PROVEN) for kept candidate k
// and filter j. 0 or the mapped shape-library error (kept counts the rows before it).
int32_t db_spatial_test_envelopes(int32_t row_count, const int64_t* candidates, SPATIAL_FILTER_GROUP* group,
                                  int32_t** results, int32_t* kept, int64_t* ids);

// Keeps the features whose shapes pass every filter. With `uncompress` each feature needed
// is uncompressed once (layer gives the coordinate reference), its curves densified and its
// envelope taken from `envelopes` (four int64 per row) or computed. results[i] is row i's
// array from the envelope stage (or null). 0 or an error; with either truth flag a failed
// comparison ends the stage with its code.
int32_t db_spatial_test_shapes(int32_t row_count, COMPRESSED_FEATURE** shapes, const int64_t* envelopes,
                               int32_t uncompress, const QO_LAYER* layer, SPATIAL_FILTER_GROUP* group,
                               int32_t** results, int32_t* kept, int64_t* ids);

// Query streams: the query a stream defines, its result rows in stream buffers, its
// spatial filters and the statistics over its rows.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include <vyr/backend/stream_query.h>
#include <vyr/backend/statistics.h>
#include <vyr/backend/stream_spatial.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/layer_record.h>
#include <vyr/logfile_record.h>
#include <vyr/shape/layer.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

#define SVR_LONG_PIECE 60000  // long values move in pieces of this size

// The columns a versioned table's view passes (copied names) and whether a BLOB column
// is among them.
struct SVR_MV_TABLE {
  int16_t column_count;
  VYRWCHAR** columns;
  int32_t has_blob;
};

// What a stream keeps of its query (one per stream, made on first use).
struct SVR_QUERY {
  // Column block: described columns, their layers and per-column values of the last row.
  int16_t column_count;
  DB_COLUMN_DEF* columns;
  QO_LAYER** layers;          // per column, set for shape columns (the back-end's)
  int32_t* describe_extra;    // per column, or null
  void** values;              // MUB_allocate_row_pointers form
  int16_t* indicators;
  int16_t param_count;
  DB_INPUT_DESC* params;
  DB_PARAM_VALUE* param_values;
  // Lifecycle.
  int32_t defined;            // a query is set up
  int32_t executed;           // the defined query ran once
  int32_t params_internal;    // the server bound the parameters itself
  int32_t rows_ended;         // the back-end gave its last row
  int32_t carry_row;          // the last fetched row did not fit: it starts the next buffer
  int32_t blobs_pending;      // long values of the current row still to be fetched
  int64_t row_id;             // of the last row fetched
  // Spatial filters (request 55).
  int16_t filter_count;
  QO_FILTER* filters;
  int32_t filter_results_wanted;
  int32_t* filter_results;    // one per filter, from the first execute
  int64_t filter_envelope[4];
  int32_t filters_exclude_all;
  // Settings.
  int32_t auto_log_only;      // request 58: rows go to the auto log only
  int32_t lock_only;          // request 164: rows are only locked
  int32_t invalid_shape_mode; // request 245
  int32_t schema_edit_mode;   // request 317
  // Versioned read and log file of the query.
  DB_STATE_SELECT state;
  DB_STATE_SELECT_TABLE* state_tables;
  DB_LOGFILE_INFO* logfile_record;
  // The current row as the stream buffer takes it (per column).
  void** sb_values;
  int32_t* sb_lengths;
  struct tm* sb_dates;
  // Versioned read (stream_versioned.cpp): the query kind handed to the back-end (0 no
  // versioned table, 1 versioned tables but no state, 2 the state's view, 6 to 16
  // differences, 17 a difference that cannot differ), the state records it was built
  // from, their lineage texts and the view entries of the versioned tables.
  int32_t version_kind;
  DB_STATE_INFO state_record, diff_state_record;
  VYRWCHAR* lineage_sql;
  VYRWCHAR* diff_lineage_sql;
  VYRWCHAR* sublineage_sql;
  VYRWCHAR* diff_sublineage_sql;
  VYRWCHAR* past_sublineage_sql;
  int32_t extra_bind_count;
  int64_t lineage_state_id, lineage_name, diff_lineage_state_id, diff_lineage_name;
  int32_t lineage_registration;  // the registration the lineage texts were built for
  int32_t lineage_diff_kind;     // the difference kind they compare (0 none)
  SVR_MV_TABLE* mv_tables;  // one per query table; only versioned tables are filled
  int32_t mv_table_count;
  // The common ancestors the sublineage texts were cut at (state's, difference state's,
  // past segment's), kept with the texts.
  int64_t extra_values[3];
};

// The stream's query record, made when missing (null when memory runs out).
SVR_QUERY* stream_query(SVR_STREAM* s);
// Frees the column block, parameters and versioned-read set-up; with `all` also the
// filters and settings (the stream goes away or takes a new query from scratch).
void query_columns_free(SVR_QUERY* q);
void stream_query_release(SVR_STREAM* s, int32_t all);
// Columns that do not come from a described statement (a plug-in's): the stream takes
// the malloc'd definitions and makes its row holders and buffers for them.
int32_t stream_query_columns_set(SVR_STREAM* s, int16_t count, DB_COLUMN_DEF* defs);

// Client SQL: one statement, no comment openers outside quotes, quotes balanced (-42).
int32_t client_sql_check(const VYRWCHAR* text);

// The versioned-read set-up of a query: one entry per table; a versioned table read in
// the stream's state gets the state's view, the others are read plainly. With
// `ignore_difference` a difference state is not compared.
int32_t stream_version_setup(SVR_STREAM* s, const DB_QUERYINFO* query, int32_t ignore_difference = 0);
// Before a query runs again: when the stream's state (or difference state) is no longer
// the one its lineage texts were built for (request 119 chose another one, or DEFAULT
// moved while the stream follows it), the state is refreshed and the texts rebuilt, so
// the back-end reads the new state. A failure frees the set-up.
int32_t stream_version_follow(SVR_STREAM* s);
// Frees the set-up and releases the stream's automatic state locks.
void stream_version_free(SVR_STREAM* s);
// The stream's state records (and the difference state's), read again or from the
// connection's records while their lineage is unchanged.
int32_t stream_state_load(SVR_STREAM* s);
// The stream's state view of one versioned table, for a read outside the stream's query
// (a filter naming a row reads that row as the stream's state sees it): alias "VV".
struct FeatureStateSelect {
  DB_STATE_SELECT select{};
  DB_STATE_SELECT_TABLE table{};
  VYRWCHAR* lineage = nullptr;
  FeatureStateSelect() = default;
  FeatureStateSelect(const FeatureStateSelect&) = delete;
  FeatureStateSelect& operator=(const FeatureStateSelect&) = delete;
  ~FeatureStateSelect();
};
// Refreshes and loads the stream's state; `*used` stays false when the stream reads no
// state (the base row is read then).
int32_t stream_feature_state_select(SVR_STREAM* s, const DB_REGINFO& reg, int16_t column_count,
                                    const VYRWCHAR* const* columns, FeatureStateSelect* out, bool* used);
// The columns the view of query table `index` passes: every non-BLOB column, the CAD
// annotation column and the BLOB columns the query names.
int32_t mv_table_columns(SVR_STREAM* s, const DB_QUERYINFO* query, int32_t index, SVR_MV_TABLE* record);

// Workers.
int32_t stream_prepare_sql(SVR_STREAM* s, const VYRWCHAR* sql);
int32_t stream_query_setup(SVR_STREAM* s, const DB_QUERYINFO* query, const DB_LOGFILE_INFO* log,
                           const QO_LAYER* layer);
// The tables a query's joins name (left before right, in join order); names of
// SVR_JOIN_TABLE_LEN characters or more are refused (-56).
#define SVR_JOIN_TABLE_LEN 259
int32_t query_join_tables(const DB_QUERYINFO* query, std::vector<const VYRWCHAR*>* tables);
// The layer query of requests 53 and 214: the stream's own state selection, no log
// file; the column descriptions stay the server's.
int32_t stream_query_layer_own_columns(SVR_STREAM* s, const DB_QUERYINFO* query);
int32_t stream_query_logfile(SVR_STREAM* s, const DB_QUERYINFO* query);
// Sends the return code itself at the moment the protocol needs it.
int32_t stream_execute(SVR_HANDLE* h, SVR_STREAM* s);
int32_t load_buffer(SVR_HANDLE* h, SVR_STREAM* s, int32_t first);
int32_t stream_send_buffer(SVR_HANDLE* h, SVR_STREAM* s);
int32_t stream_get_blob(SVR_HANDLE* h, SVR_STREAM* s, int16_t column);
int32_t stream_fetch_row_by_id(SVR_STREAM* s, const VYRWCHAR* table, int64_t row_id, int16_t count,
                               const VYRWCHAR* const* columns);
// The current row out of band unless it went only to the auto log or was only locked.
int32_t write_out_of_band_row_gated(SVR_HANDLE* h, SVR_STREAM* s);
int32_t QO_stream_set_spatial_constraints(SVR_STREAM* s, int16_t search_order, int16_t count,
                                          QO_FILTER* filters);
void filters_free(SVR_QUERY* q);

// Column information after a definition: SQL form (request 49) or layer form (53, 214;
// `raster_ids` 1) and log-file form (56, 57; `raster_ids` 0).
int32_t write_column_info_sql(SVR_HANDLE* h, const SVR_QUERY* q);
int32_t write_column_info_layer(SVR_HANDLE* h, SVR_STREAM* s, int32_t raster_ids);

// Statistics over a query's rows (the stream's statement is closed afterwards by the
// handler).
int32_t stream_calculate_envelope(SVR_STREAM* s, const DB_QUERYINFO* query, double extent[6]);
int32_t stream_calculate_layer_stats(SVR_STREAM* s, const DB_QUERYINFO* query, DB_LAYER_STATS* stats);
int32_t stream_calculate_table_stats(SVR_STREAM* s, const VYRWCHAR* column, int32_t mask,
                                     const DB_QUERYINFO* query, int32_t max_distinct, int32_t* column_size,
                                     DB_COLUMN_STATS* stats);
int32_t stream_calculate_extent_stats(SVR_STREAM* s, const DB_QUERYINFO* query, int32_t options, int32_t count,
                                      const DB_EXTENT_REQUEST* extents, int32_t* result_count,
                                      DB_EXTENT_CELL** results);
int32_t stream_set_auto_log(SVR_STREAM* s, int32_t descriptor, int32_t only);
// Request 164: the stream's row-locking mode.
int32_t stream_set_row_locking(SVR_STREAM* s, int32_t mode);

// A query stream's rows can pass through the stream's plug-in library. The plug-in
// streams (plugin/) sit above this folder and register how, once; with none registered a
// stream's rows are the back-end's.
struct SvrQueryRowSource {
  // The stream's plug-in makes the query's rows itself (a query plug-in stream).
  bool (*makes_rows)(const SVR_STREAM* s);
  // The plug-in starts again with the query's first row (before every execute).
  void (*restart)(SVR_STREAM* s);
  // Executes a stream whose plug-in makes the rows.
  int32_t (*execute)(SVR_STREAM* s);
  // The next row of the query into its values: from the back-end, from the plug-in, or
  // from the plug-in fed with the back-end's rows; -4 after the last.
  int32_t (*next_row)(SVR_STREAM* s);
};
struct SvrQueryRowSourceRegistration {
  explicit SvrQueryRowSourceRegistration(const SvrQueryRowSource& source);
};

// The query-stream requests (query/query_requests.cpp).
extern const SvrRequestEntry svr_query_requests[];
extern const int32_t svr_query_request_count;
// The statistics requests of query streams (query/query_stats.cpp).
extern const SvrRequestEntry svr_query_stats_requests[];
extern const int32_t svr_query_stats_request_count;
// Stream settings, predefined queries and extent statistics (query/stream_settings.cpp).
extern const SvrRequestEntry svr_stream_setting_requests[];
extern const int32_t svr_stream_setting_request_count;

// The DBMS-neutral head of a CLI build's stream record: the build's DB_STREAM derives
// from it, so the shared stream code reads these fields by name and leaves the rest of
// the record to the build. The record is zero-filled by its maker and freed with free():
// every field here is plain data.
#pragma once

#include <cstdint>

#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/common/state.h"
#include "vyr/logfile_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace vyr::cli {

struct ArchiveErrors;

// Name buffers of the stream's target: one name part, and a table name as written.
constexpr int32_t kStreamNameChars = 33;
constexpr int32_t kStreamTableChars = 161;

struct StreamRecord {
  CommonStreamState common;  // instance, extended error, layer, describe entry, filters

  // Target table and layer.
  VYRWCHAR table_name[kStreamTableChars];
  VYRWCHAR table_owner[kStreamNameChars];
  VYRWCHAR table_database[kStreamNameChars];
  VYRWCHAR spatial_column[kStreamNameChars];
  VYRWCHAR feature_table_name[kStreamTableChars];
  DB_COLUMN_DEF* columns;  // the caller's
  int16_t column_count;
  // The columns the statement describes (the caller's, without what the build appends).
  int16_t described_count;
  // A grid search must read the business table (for the logged id, say).
  int32_t business_table_needed;

  // The automatic log file (vyr/cli/stream/auto_log.h): on or off, its descriptor and
  // record, the 0-based statement column of each row's id (-1: the feature id read with
  // the shape) and whether the execution appended that column behind the caller's.
  int32_t auto_log;
  int32_t auto_log_file;
  DB_LOGFILE_INFO auto_log_info;
  int16_t log_column;
  int16_t log_column_appended;

  // Identity and settings.
  const VYRWCHAR* owner_name;  // the server's
  char stream_id[16];
  DB_STREAM_OPTIONS settings;
  int32_t array_size;  // MAXARRAYSIZE, at most 250

  // Modes.
  int32_t operation_mode;
  int32_t fetch_kind;
  int32_t schema_edit_mode;
  int32_t noreg_insert_mode;
  int32_t noreg_dml_mode;
  VYRWCHAR noreg_key_column[kStreamNameChars];
  int32_t cursor_type;  // -1 default; 1, 2, 3
  int32_t row_lock_flags;  // DB_stream_set_rowlocking's, kept for DB_stream_get_rowlocking
  int32_t archive_time[4];

  // Spatial filters.
  int16_t filter_count;
  QO_FILTER* filters;  // the caller's
  SPATIAL_SEARCH_RECORD* filter_searches;
  void* filter_shapes;
  void* filter_aux;
  void** filter_candidates;  // array_size entries
  int64_t filter_envelope[4];
  int32_t srid_filter;
  KxCoordRef* coordref;

  // Statements (the build's own slots are its part of the record).
  int32_t row_envelope_prepared;
  VYRWCHAR cad_temp_table[kStreamTableChars];

  // Buffers and texts.
  COMPRESSED_FEATURE* feature;
  int32_t feature_owned;
  int32_t filter_in_process;
  int32_t native_filter;
  int16_t shape_position;
  int32_t fetch_pending;
  VYRWCHAR* feature_fetch_sql;
  int32_t feature_fetch_ids;
  int32_t feature_buffer_size;
  int32_t feature_fetch_flags[2];
  uint8_t* wkb_buffer;
  int32_t wkb_size;
  void** input_buffers;
  int32_t input_count;
  DB_COLUMN_DEF* described_defs;
  int32_t* described_types;
  int32_t array_insert;  // the array insert owns the described arrays
  int32_t array_fetch_counters[3];
  int16_t parameter_count;
  DB_INPUT_DESC* parameter_types;  // the caller's
  void* parameter_values;          // the caller's
  int32_t column_buffers_set;
  void** column_value_buffers;  // column_count entries
  void** column_value_ptrs;
  int32_t selection_id;
  int32_t state_select_counters[2];
  int64_t keyset_id;
  int32_t keyset_counters[7];
  int64_t update_row_id;
  int32_t log_state[4];
  double insert_envelope[4];
  double update_envelope[4];
  int32_t operation_flags[3];
  // Set by the feature-stream code: the archive columns are bound by the statement
  // itself; the layer keeps geometry attributes, in the column at that position.
  int32_t archive_columns;
  int32_t geometry_attributes;
  int16_t geometry_attribute_position;

  // The statement of a client's SQL text: the text kept when it must run directly, the
  // described columns' ODBC sizes, types and spatial kinds (0, 1 geography, 2 geometry),
  // and the fetch state: the statement runs at the fetch that finds fetch_count 0.
  VYRWCHAR* statement_text;
  int32_t statement_direct;
  int32_t executed;
  int32_t fetch_count;
  int32_t rowset_size;
  int16_t shape_column;  // -1 none
  int16_t raster_column;  // the described raster column, -1 none
  VYRWCHAR raster_column_name[DB_COLUMN_NAME_LEN];  // its name: the caller owns the described list
  int32_t* column_sizes;
  int32_t* column_sql_types;
  int32_t* column_spatial_types;
  COMPRESSED_FEATURE* shape_record;  // the caller's, for the current row's shape

  // Feature rows of a binary layer written by the editing streams: the batch of inserts
  // (system-unit envelope, rows, rows per batch), the ids the update is prepared for, the
  // edit extent in layer coordinates (x/y envelope, z and measure ranges), the CAD
  // statements' state, the version state the edits go to (-1 none), archiving, and the
  // switch that keeps the area lock off.
  int64_t batch_envelope[4];
  int32_t batch_rows;
  int32_t batch_size;
  int32_t update_ids_prepared;
  double edit_extent[4];
  double edit_z[2];
  double edit_m[2];
  int32_t cad_insert_rows;  // rows the CAD insert is prepared for, 0 not yet
  int32_t cad_batch_rows;
  int32_t cad_remove_prepared;  // how the one-row CAD delete and update are prepared
  int64_t edit_state_id;
  int32_t archiving;
  int32_t area_lock_off;
  uint32_t cad_work_tables;  // work tables this stream made, for their names

  // A query of a binary layer that asks for the shapes alone reads them straight from the
  // feature table (set by the layer query): rows per fetch, the business table joined,
  // and what the next fetch must do first.
  int32_t shape_only;
  int32_t array_business_join;
  int32_t array_rows;
  int32_t array_prepare_pending;
  int32_t array_execute_pending;

  // The grid index: rows buffered in the index insert, the grid search's row-array
  // size and two counters of it; the ids of the prepared index delete.
  int32_t spix_counters[4];
  int32_t spix_delete_ids;
  // The grid search's statement reads full shapes (no points-only kinds).
  int32_t full_shape_fetch;
  // The grid search: its statement's envelope placeholders, whether it ran, and the
  // stream's shape record while it fills it.
  int32_t grid_envelope_markers;
  // Where the search statement put the query's columns (their count) and the first grid
  // column (1-based), as its text was written: the row readers take them from here.
  int32_t grid_business_columns;
  int32_t grid_first_column;
  int32_t grid_executed;

  // Spatial filters: the next execution searches the grid index instead of the query's
  // own statement (binary storage with an index and a filter envelope).
  int32_t grid_search;
  int32_t filter_option;  // the server's search option, for the in-process tests

  // Archive imports: failed rows are recorded instead of ending the import while on; the
  // 1-based positions among the column values of the row id and of the name (0 none); the
  // errors recorded (vyr/cli/stream/archive_errors.h), freed with the stream.
  int32_t archive_import;
  int16_t archive_id_column;
  int16_t archive_name_column;
  ArchiveErrors* archive_errors;
};

}  // namespace vyr::cli

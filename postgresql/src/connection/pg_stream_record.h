// The per-statement state of a PostgreSQL stream (embedded in DB_STREAM as `rec`):
// set up by DB_stream_init, released by DB_stream_close so the stream can take the
// next statement. Every pointer here is owned by the stream unless marked otherwise;
// each is cleared once freed, so a second close finds nothing to free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/types.h"

struct KxCoordRef;
struct COMPRESSED_FEATURE;

namespace vyr::pg {
class DBCursor;
struct PgStreamQuery;
struct PgStreamRaster;
}

#define PG_STREAM_NAME_LEN 16
#define PG_STREAM_TABLE_LEN 160
#define PG_STREAM_PART_LEN 32
#define PG_STREAM_MAX_ARRAY 250
#define PG_STREAM_TABLE_BUFFERS 5
#define PG_EMPTY_EXTENT_MIN 9.999e35
#define PG_EMPTY_EXTENT_MAX (-9.999e35)

// A statement parameter as DB_stream_set_parameter_info records it.
using PgParamInfo = DB_INPUT_DESC;

// Something the stream owns whose layout belongs to another module: freed through the
// release function stored with it (plain free() when none).
struct PgOwned {
  void* data = nullptr;
  void (*release)(void* data) = nullptr;
};

// A byte buffer reused from row to row; it only grows.
struct PgRaw {
  uint8_t* data = nullptr;
  int32_t capacity = 0;
};

struct PgExtent {
  double minx = PG_EMPTY_EXTENT_MIN, miny = PG_EMPTY_EXTENT_MIN;
  double maxx = PG_EMPTY_EXTENT_MAX, maxy = PG_EMPTY_EXTENT_MAX;
  int32_t flags = 0;
};

struct PgStreamRecord {
  // Survive every close.
  const VYRWCHAR* user = nullptr;      // caller's user name, not owned
  char name[PG_STREAM_NAME_LEN] = {};  // "<connection>_<stream>"
  int32_t settings[10] = {};           // the server's stream options; [3] the array size
  int32_t fetch_rule_count = 0;
  int32_t shape_storage = 0;           // 0x4000000 ST_Geometry, 0x8000000 PostGIS

  // The current layer is common.layer: the stream's own record (layer id -1) is freed
  // on close, a cached one only forgotten.
  int32_t layer_query = 0;    // query on a registered spatial column
  int32_t shape_owned = 0;    // the stream allocated the shape buffer
  int32_t operation_mode = 0; // 1 and 2: the shape buffer's points belong to the stream
  COMPRESSED_FEATURE* shape = nullptr;
  int16_t shape_column = -1;
  int32_t spatial_column = 0; // the select list holds a spatial column
  int32_t start_flags[2] = {1, 1};

  // Statements (made on first use).
  vyr::pg::DBCursor* stmt = nullptr;
  vyr::pg::DBCursor* query_stmt = nullptr;
  vyr::pg::DBCursor* other_stmt = nullptr;

  // Row and value buffers.
  void* row_buffer = nullptr;
  int32_t row_buffer_size = 0;
  int64_t row_count = 0;
  void** values = nullptr;
  void** values2 = nullptr;  // may be the same block as `values`
  void* value_buffers[3] = {};
  int32_t* column_storage = nullptr;  // per select-list column: 7 ST_Geometry, 8 PostGIS

  // Queried table.
  int32_t query_table = 0;
  VYRWCHAR table[PG_STREAM_TABLE_LEN] = {};
  VYRWCHAR owner[PG_STREAM_PART_LEN] = {};
  VYRWCHAR database[PG_STREAM_PART_LEN] = {};
  VYRWCHAR spatial_column_name[PG_STREAM_PART_LEN] = {};
  int32_t stmt_index[6] = {0, 0, -1, -1, 0, -1};
  int32_t table_list_count = 0;
  VYRWCHAR** table_list = nullptr;
  PgOwned query_info;  // copy of the client's query description

  // A client's SQL text (DB_stream_prepare_sql): the kept copy, run directly when the
  // DBMS could not prepare it; executed once; rows changed by its last execution.
  VYRWCHAR* sql_text = nullptr;
  int32_t prepare_deferred = 0;
  int32_t executed = 0;
  int32_t returns_rows = 0;  // the prepared statement has result columns
  int64_t rows_affected = 0;

  // Parameters of a prepared SQL text.
  void* param_buffer = nullptr;
  int64_t param_value = 0;
  int32_t param_count = 0;
  PgParamInfo* param_defs = nullptr;  // caller's, not owned
  void* param_values = nullptr;       // caller's, not owned

  // Coordinate reference, row ids and bounds.
  int32_t coordref_id = -1;
  KxCoordRef* coordref = nullptr;
  int32_t rowid_column = -1;
  int32_t rowid_flag = 0;
  int64_t bounds[2] = {0, 0};
  int32_t log_flags = 0;
  int64_t log_id = 0;

  // Array fetch.
  int32_t array_fetch = 0;
  int64_t* array_rowids = nullptr;
  int16_t* array_indicators = nullptr;
  int32_t array_rows = 0;
  int32_t array_pos = 0;
  void** array_row_buffers = nullptr;  // one per row of the array size

  // Raster query state.
  int32_t rastercolumn_id = -1;
  VYRWCHAR raster_column_name[PG_STREAM_PART_LEN] = {};  // the raster column a query reads
  VYRWCHAR raster_owner[PG_STREAM_PART_LEN] = {};
  VYRWCHAR raster_table[PG_STREAM_TABLE_LEN] = {};
  int64_t raster_id = 0;
  int32_t band_count = 0;
  vyr::pg::PgStreamRaster* raster = nullptr;  // raster column, cursors and tile buffer; freed at close

  // Spatial filters (kept over a close unless the release-filters flag is set).
  int16_t filter_count = 0;
  void* filter_buffers[2] = {};

  // Registration and edits.
  VYRWCHAR table_names[PG_STREAM_TABLE_BUFFERS][PG_STREAM_TABLE_LEN] = {};
  int64_t registration_id = -1;
  void* registration_data = nullptr;
  int32_t rowlock_counters[6] = {};  // [5]: buffered row locks
  PgOwned edit_state;
  PgOwned xml_io;
  // Names of the temporary log files that XPath searches of the stream's queries made:
  // emptying one waits for the locks a query's transaction holds on it, so they go once
  // the close has committed (heap-allocated, kept across queries until then).
  std::vector<std::u16string>* xpath_logs = nullptr;

  // Extents, counters and modes.
  PgExtent extents[2];
  int32_t counters[3] = {0, 0, -1};
  int32_t fetch_kind = 5;
  int32_t rowid_first = -1;
  int64_t* rowid_list = nullptr;
  int32_t rowid_pos = -1;
  int32_t rowid_count = 0;
  int32_t first_close = 0;
  void** fetch_buffers[2] = {};  // one buffer per described column in each
  int32_t fetch_buffer_count = 0;
  int32_t schema_edit_mode = 0;
  int32_t noreg_insert_mode = 0;
  int32_t noreg_dml_mode = 0;
  VYRWCHAR noreg_column[PG_STREAM_PART_LEN + 1] = {};

  // Archive and global ids.
  int64_t archive_time = 0;
  int32_t archive_from_param = -1;
  int32_t archive_to_param = -1;
  int32_t archive_import = 0;
  void* archive_import_errors = nullptr;
  int32_t archive_import_count = 0;
  int32_t globalid_column = -1;
  VYRWCHAR globalid[40] = {};
  int16_t trailing = 0;

  // Shape values converted for the DBMS (inserts, search shapes); kept over a close.
  PgRaw feature_buffer;
  // Search envelope of the spatial filters (system units) and whether the query carries
  // the envelope prefilter.
  int64_t search_envelope[4] = {1, 1, 0, 0};
  int32_t prefilter_active = 0;
  // Insert statement and its row state (pg_stream_insert.cpp); freed on close.
  PgOwned insert_state;

  // Layer query, description and fetch state (pg_stream_query.h); freed on close.
  vyr::pg::PgStreamQuery* query = nullptr;
};

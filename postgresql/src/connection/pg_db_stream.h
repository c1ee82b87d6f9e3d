// The PostgreSQL back-end's stream record (DB_STREAM), private to this back-end like the
// connection record it belongs to.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "connection/pg_stream_record.h"
#include "vyr/column_def.h"
#include "vyr/common/state.h"

struct DB_STREAM {
  CommonStreamState common = {};  // instance, extended error, layer
  int64_t shape_type_oid = 0;
  int64_t raster_type_oid = 0;
  int32_t raster_storage = 0;        // 3 = ST_Raster
  int32_t layer_storage_flags = 0;   // 0x4000000 ST_Geometry, 0x8000000 PostGIS
  DB_COLUMN_DEF* columns = nullptr;  // the stream's own column definitions
  int32_t column_count = 0;
  int32_t bound_values = 0;          // count of bound query values
  int32_t query_kind = 0;            // kind of the stream's query information
  int32_t history_mode = 0;

  PgStreamRecord rec;  // query, edit and fetch state released by DB_stream_close
};

// The stream record that every light build keeps alike: its creation, the release of
// what a statement made, the failure path of a statement and the fetch of rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "vyr/common/free_and_clear.h"
#include "vyr/common/input_desc_sizes.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_instance.h"
#include "vyr/shape/coordref.h"

namespace vyr::light {

// Hands out the pointer the record holds, not a copy; a null stream gives a null name.
const VYRWCHAR* db_stream_get_user(const DB_STREAM* stream) { return stream ? stream->user : nullptr; }

// The layer id tells whose layer it is. A stream without a layer owns none, but the stream itself
// must not be null.
bool db_stream_owns_layer(const DB_STREAM* stream) {
  return stream->common.layer && stream->common.layer->layer_id == LIGHT_STREAM_OWN_LAYER_ID;
}

// The diagnostics belong to the statement, so they are read into e before the cursor is freed; the
// other order would lose them. The stream keeps the details in its extended error, the caller gets
// the mapped code, and the statement has to be prepared again.
int db_stream_fail(DB_STREAM* stream, SQLRETURN rc) {
  DB_INSTANCE* inst = stream->common.instance;
  DB_CLI_ERROR e = odbc_cursor_error(inst, stream->sql.cursor, rc);
  db_xerr_set(&stream->common.xerr, QO_DB_IO_ERROR, e.native_error, e.message, e.sqlstate);
  db_cli_free_cursor(&stream->sql.cursor);
  return db_cli_error_code(inst, e);
}

vyr::odbc::CliCursor& db_statement(LIGHT_STREAM_SQL& q) {
  // Never prepared: its calls change nothing, so every stream may share it.
  static vyr::odbc::CliCursor none;
  return q.cursor ? *q.cursor : none;
}

// The record comes zeroed from calloc, so db_stream_record_init sets only what must start at
// something else. Both caller and options may be null.
int db_stream_create(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                     const DB_STREAM_OPTIONS* options) {
  constexpr int32_t kMaxRowsPerFetch = 250;
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  auto* s = static_cast<DB_STREAM*>(std::calloc(1, sizeof(DB_STREAM)));
  if (!s) return QO_OUT_OF_MEMORY;
  *out = s;
  db_stream_record_init(s, inst, caller, options);
  // Has to follow the init, which copies the caller's options over the record: a request for 1000
  // rows becomes 250, one for 100 stays 100.
  if (s->options.maxarraysize > kMaxRowsPerFetch) s->options.maxarraysize = kMaxRowsPerFetch;
  return 0;
}

// Brings the statement part back to the state db_stream_record_init gives it, with
// first_param_number 1 and srid_filter -1. The row buffers themselves (array_buffer, long_buffers,
// date_buffers) are left to db_release_array_buffers.
void db_stream_release_sql(DB_STREAM* stream) {
  LIGHT_STREAM_SQL& q = stream->sql;
  vyr::common::db_free_and_clear(q.column_data);
  vyr::common::db_free_and_clear(q.row_lengths);
  vyr::common::db_free_and_clear(q.long_lengths);
  vyr::common::db_free_and_clear(q.long_offsets);
  vyr::common::db_free_and_clear(q.buffer_lengths);
  vyr::common::db_free_and_clear(q.c_types);
  vyr::common::db_free_and_clear(q.column_storage_kinds);
  q.table[0] = q.owner[0] = q.database[0] = q.spatial_column[0] = 0;
  // Runs to param_slots and not to param_count: a shorter statement leaves the timestamps of an
  // earlier, longer one in the upper slots. It must come before param_slots is zeroed below, or
  // they would leak.
  for (int32_t i = 0; q.param_timestamps && i < q.param_slots; ++i) std::free(q.param_timestamps[i]);
  vyr::common::db_free_and_clear(q.param_timestamps);
  vyr::common::db_free_and_clear(q.param_indicators);
  q.param_slots = 0;
  q.param_count = 0;
  // Definitions and values are the caller's, so they are forgotten here and not freed.
  q.param_defs = nullptr;
  q.param_values = nullptr;
  q.first_param_number = 1;
  vyr::common::db_free_and_clear(q.server_name_param);
  vyr::common::db_free_and_clear(q.array_buffer_start);
  db_cli_free_cursor(&q.cursor);
  q.column_count = 0;
  q.wide_lengths_doubled = 0;
  q.srid_filter = -1;
  q.limit_offset_shift = 0;
  // The text was allocated with malloc by db_stream_keep_coordref. It is freed and cleared first,
  // so that KxCoordRefFree meets a record without a text.
  if (q.coordref) {
    std::free(q.coordref->description);
    q.coordref->description = nullptr;
    KxCoordRefFree(q.coordref);
    q.coordref = nullptr;
  }
  q.columns = nullptr;  // the caller's
}

// The end of the rows is an answer and not a failure: SQL_NO_DATA leaves the cursor alone, while
// any other bad code goes through db_stream_fail, which frees it.
int db_stream_fetch_rows(DB_STREAM* stream, int32_t rows, SQLULEN* fetched) {
  SQLRETURN rc = db_statement(stream->sql).fetchBlock(rows, fetched);
  if (db_cli_ok(rc)) return 0;
  if (rc == SQL_NO_DATA) return QO_NO_MORE_ROWS;
  return db_stream_fail(stream, rc);
}

// Every pointer is cleared and both counts are zeroed, so a second call finds nothing to free. It
// also drops buffer_lengths and c_types, which the describe step filled; a later execute needs
// them described again.
int db_release_array_buffers(LIGHT_STREAM_SQL* statement, int32_t /*array_insert*/, int16_t /*shape_column*/) {
  LIGHT_STREAM_SQL& q = *statement;
  std::free(q.array_buffer);
  q.array_buffer = nullptr;
  // The caller may have freed its column definitions by now: the counts say what was made.
  for (int l = 0; q.long_buffers && l < q.long_count; ++l) std::free(q.long_buffers[l]);
  std::free(q.long_buffers);
  std::free(q.long_buffer_sizes);
  q.long_buffers = nullptr;
  q.long_buffer_sizes = nullptr;
  q.long_count = 0;
  for (int d = 0; q.date_buffers && d < q.date_count; ++d) std::free(q.date_buffers[d]);
  std::free(q.date_buffers);
  q.date_buffers = nullptr;
  q.date_count = 0;
  std::free(q.lengths);
  std::free(q.long_row_lengths);
  q.lengths = nullptr;
  q.long_row_lengths = nullptr;
  std::free(q.buffer_lengths);
  std::free(q.c_types);
  q.buffer_lengths = nullptr;
  q.c_types = nullptr;
  q.array_buffer_size = -1;
  q.rows_per_fetch = 0;
  return 0;
}

// Expects a zeroed record. The value -1 marks an index, size or SRID not yet known, since 0 would
// be a real column index.
void db_stream_record_init(DB_STREAM* s, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                           const DB_STREAM_OPTIONS* options) {
  db_common_stream_state_init(&s->common, inst);
  // The caller's name wins, then the instance's current user, then none. Only the pointer is kept,
  // so the name has to outlive the stream.
  s->user = caller && caller->user ? caller->user : (inst ? inst->current_user : nullptr);
  s->spatial_column_index = -1;
  s->shape_buffer_size = -1;
  s->srid = -1;
  s->sql.array_buffer_size = -1;
  s->sql.srid_filter = -1;
  s->sql.first_param_number = 1;
  if (options) s->options = *options;
}

// Makes the stream ready for another statement while its user and options stay as they were.
void db_stream_record_reset(DB_STREAM* stream, int32_t free_all) {
  if (free_all) stream->shape_buffer_size = 0;
  // The shape pointer was taken from the caller's values, so it is dropped and not freed. The
  // index is tested before it is set back to -1 on the next step.
  if (stream->spatial_column_index >= 0) stream->spatial_shape = nullptr;
  stream->spatial_column_index = -1;
  db_stream_release_sql(stream);
  light_stream_layer_free(stream->common.layer);
  stream->common.layer = nullptr;
  stream->noreg_insert_mode = 0;
  stream->operation_mode = 0;
  stream->srid = -1;
  stream->noreg_dml_mode = 0;
  stream->rowid_column[0] = 0;
  std::free(stream->wkt_buffer);
  stream->wkt_buffer = nullptr;
  stream->wkt_buffer_size = 0;
  std::free(stream->dml_sql);
  stream->dml_sql = nullptr;
  stream->array_insert = 0;
  stream->update_prepared = 0;
  stream->delete_prepared = 0;
}

}  // namespace vyr::light

#define LIGHT_FAMILY "dbmisc_io"

extern "C" {

void DB_stream_set_parameter_info(DB_STREAM* stream, int16_t count, DB_INPUT_DESC* defs, void* values) {
  if (!stream) return;
  LIGHT_STREAM_SQL& q = stream->sql;
  // A negative count asks for no slots.
  const int32_t n = count > 0 ? count : 0;
  // One indicator slot and one timestamp slot per parameter, grown when a statement has
  // more parameters than the last.
  if (n > q.param_slots) {
    auto* ind = static_cast<SQLLEN*>(std::realloc(q.param_indicators, sizeof(SQLLEN) * size_t(n)));
    // Each array is stored as soon as it has grown, because realloc has already given up the old
    // block. The slot count rises only when both have grown, so it does not exceed the length of
    // either.
    if (ind) q.param_indicators = ind;
    auto* ts = static_cast<SQL_TIMESTAMP_STRUCT**>(
        std::realloc(q.param_timestamps, sizeof(SQL_TIMESTAMP_STRUCT*) * size_t(n)));
    if (ts) q.param_timestamps = ts;
    if (ind && ts) {
      // Only the new slots are cleared: going from 2 to 5 parameters clears slots 2 to 4, and
      // slots 0 and 1 keep the timestamps they own.
      for (int32_t i = q.param_slots; i < n; ++i) ind[i] = 0, ts[i] = nullptr;
      q.param_slots = n;
    }
  }
  q.param_defs = defs;
  q.param_values = values;
  q.param_count = count;
  for (int32_t i = 0; defs && i < n && i < q.param_slots; ++i) {
    // Writes into the caller's definitions: a type with a size of its own gets it, and where the
    // answer is 0 the caller's size stands.
    if (int32_t size = vyr::common::db_input_desc_size(defs[i].type, {16, 16})) defs[i].size = size;
    if (defs[i].type == DB_CT_DATE && !q.param_timestamps[i])
      q.param_timestamps[i] = static_cast<SQL_TIMESTAMP_STRUCT*>(std::calloc(1, sizeof(SQL_TIMESTAMP_STRUCT)));
  }
  if (stream->common.instance) LIGHT_EXIT_VOID(stream->common.instance);
}

int DB_stream_set_noreg_insert_mode(DB_STREAM* stream, int32_t mode) {
  if (!stream) return 0;
  stream->noreg_insert_mode = mode;
  return stream->common.instance ? LIGHT_EXIT(stream->common.instance, 0) : 0;
}

int DB_stream_set_operation_mode(DB_STREAM* stream, int32_t mode) {
  if (!stream) return QO_INVALID_POINTER;
  int rc = 0;
  // The unsigned cast lets one test refuse both ends: -1 becomes 4294967295, which is above 3. Of
  // the rest, 2 is refused as unsupported and 0, 1 and 3 are stored. A refused mode leaves the
  // earlier one in place.
  if (static_cast<uint32_t>(mode) > 3)
    rc = QO_INVALID_PARAM_VALUE;
  else if (mode == 2)
    rc = QO_FUNCTION_NOT_SUPPORTED;
  else
    stream->operation_mode = mode;
  return stream->common.instance ? LIGHT_EXIT(stream->common.instance, rc) : rc;
}

}  // extern "C"

#undef LIGHT_FAMILY  // the trace family of this file only

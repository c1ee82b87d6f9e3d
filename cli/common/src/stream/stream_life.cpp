// The stream record's life: set-up, the close of an operation and the full release.
#include "vyr/cli/stream/stream_life.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/archive_errors.h"
#include "vyr/common/free_and_clear.h"
#include "vyr/common/input_desc_sizes.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::cli {

namespace {

void set_empty_envelope(double* envelope) {
  envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
  envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
}

using vyr::common::db_free_and_clear;

bool layer_native(const QO_LAYER* layer, int32_t native_storage) {
  return layer && (layer->eflags & native_storage) != 0;
}

// Whether the stream made `feature` itself rather than pointing into a fetch buffer.
bool feature_owned(const StreamRecord* s, int32_t native_storage) {
  return (s->feature_owned && s->filter_in_process) || (s->shape_position < 0 && s->native_filter) ||
         (layer_native(s->common.layer, native_storage) && s->filter_in_process);
}

void release_feature(StreamRecord* s, int32_t native_storage) {
  s->feature_table_name[0] = 0;
  // Modes 1 and 2 give the stream a plain buffer of its own.
  if (s->feature && (feature_owned(s, native_storage) || s->operation_mode == 1 || s->operation_mode == 2)) {
    MUB_comp_feature_free(s->feature);
    std::free(s->feature);
  }
  s->feature = nullptr;
}

void release_column_buffers(StreamRecord* s) {
  if (s->column_value_buffers)
    for (int16_t i = 0; i < s->column_count; ++i) std::free(s->column_value_buffers[i]);
  db_free_and_clear(s->column_value_buffers);
  db_free_and_clear(s->column_value_ptrs);
  s->column_buffers_set = 0;
}

void release_filters(StreamRecord* s) {
  db_free_and_clear(s->filter_shapes);
  db_free_and_clear(s->filter_aux);
  if (s->filter_candidates)
    for (int32_t i = 0; i < s->array_size; ++i) std::free(s->filter_candidates[i]);
  db_free_and_clear(s->filter_candidates);
  if (s->filter_searches) db_spatial_filters_free(s->filter_count, s->filters, s->filter_searches);
  s->filter_searches = nullptr;
  s->filters = nullptr;
  s->filter_count = 0;
}

}  // namespace

int db_array_reset(StreamRecord* s) {
  // The shape buffer must hold 8 bytes for each row of an array.
  const int64_t rows = s->array_size > 0 ? s->array_size : 1;
  if (int64_t(s->settings.shapeptsbufsize) < 8 * rows) return QO_ARRAY_BUFFER_TOO_SMALL;
  s->array_rows = 0;
  s->array_prepare_pending = 1;
  s->array_execute_pending = 1;
  return 0;
}

void db_array_close(StreamRecord* s) {
  s->array_rows = 0;
  s->array_prepare_pending = 1;
  s->array_execute_pending = 1;
  std::memset(s->array_fetch_counters, 0, sizeof s->array_fetch_counters);
}

int db_array_fetch(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* filter_results,
                   const ArrayFetchCalls& calls) {
  StreamRecord* s = calls.record(stream);
  int rc = 0;
  if (s->shape_only && s->array_prepare_pending) {
    if ((rc = calls.prepare(stream)) != 0) return rc;
    rc = calls.statement(stream)->executeRowset(s->array_rows);
    s->array_execute_pending = 0;
  } else if (s->array_execute_pending) {
    vyr::odbc::CliCursor* c = calls.statement(stream);
    if (!c) return QO_INVALID_POINTER;
    rc = c->executeRowset(s->array_rows);
    s->array_execute_pending = 0;
  } else {
    vyr::odbc::CliCursor* c = calls.statement(stream);
    if (!c) return QO_INVALID_POINTER;
    rc = c->fetch();
  }
  for (; rc == 0; rc = calls.statement(stream)->fetch()) {
    rc = calls.read_row(stream, 1, filter_results);
    // Each shape passes the stream's spatial filters before it is handed out.
    if (rc == 0) rc = calls.filter_row(stream, s->shape_record, DB_IND_VALUE, filter_results);
    if (rc == -1) continue;
    if (rc != 0) return rc;
    if (values && values[0]) std::memcpy(values[0], &s->shape_record->fid, sizeof(int64_t));
    if (indicators) indicators[0] = DB_IND_VALUE;
    return 0;
  }
  return rc;
}

void db_stream_set_initial_values(StreamRecord* s, const StreamLifeCalls& calls) {
  s->fetch_kind = calls.default_fetch_kind;
  s->cursor_type = -1;
  s->filter_envelope[0] = s->filter_envelope[1] = std::numeric_limits<int64_t>::max();
  s->filter_envelope[2] = s->filter_envelope[3] = 0;
  s->srid_filter = -1;
  s->shape_position = -1;
  s->feature_buffer_size = -1;
  s->feature_fetch_flags[0] = s->feature_fetch_flags[1] = 1;
  s->selection_id = -1;
  s->state_select_counters[0] = s->state_select_counters[1] = -1;
  s->keyset_id = -1;
  s->update_row_id = -1;
  s->log_state[0] = 0;
  s->log_state[1] = -1;
  s->log_state[2] = 0;
  s->log_state[3] = -1;
  s->shape_column = -1;
  s->raster_column = -1;
  set_empty_envelope(s->insert_envelope);
  set_empty_envelope(s->update_envelope);
  s->batch_envelope[0] = s->batch_envelope[1] = std::numeric_limits<int32_t>::max();
  s->batch_envelope[2] = s->batch_envelope[3] = 0;
  set_empty_envelope(s->edit_extent);
  s->edit_z[0] = s->edit_m[0] = DB_ENVELOPE_EMPTY_MIN;
  s->edit_z[1] = s->edit_m[1] = DB_ENVELOPE_EMPTY_MAX;
  s->edit_state_id = -1;
  db_array_close(s);
}

int db_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller, const DB_STREAM_OPTIONS* options,
                   const StreamLifeCalls& calls) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  // The server frees the block with free() after DB_stream_free.
  void* mem = std::calloc(1, calls.record_size);
  if (!mem) return QO_OUT_OF_MEMORY;
  auto* stream = static_cast<DB_STREAM*>(mem);
  StreamRecord* s = calls.record(stream);
  db_common_stream_state_init(&s->common, inst);
  if (caller) {
    s->owner_name = caller->user;
    if (caller->name) {
      size_t n = std::strlen(caller->name);
      if (n >= sizeof s->stream_id) n = sizeof s->stream_id - 1;  // "<connection>_<stream>" fits
      std::memcpy(s->stream_id, caller->name, n);
    }
  }
  if (options) s->settings = *options;
  if (s->settings.maxarraysize > calls.max_array_size) s->settings.maxarraysize = calls.max_array_size;
  s->array_size = s->settings.maxarraysize;
  db_stream_set_initial_values(s, calls);
  *out = stream;
  return 0;
}

int db_stream_close(DB_STREAM* stream, int32_t release_filters_flag, int32_t release_all, const StreamLifeCalls& calls) {
  if (!stream) return 0;
  StreamRecord* s = calls.record(stream);
  DB_INSTANCE* inst = s->common.instance;
  // The statements stay for the next operation; the rest of the close has none of its own.
  calls.statements(stream, StreamStatements::kResetOperation);
  // What those statements were prepared for goes with them.
  s->update_ids_prepared = 0;
  s->cad_insert_rows = s->cad_batch_rows = 0;
  s->cad_remove_prepared = 0;
  calls.statements(stream, StreamStatements::kResetArray);
  db_array_close(s);
  s->shape_only = s->array_business_join = 0;
  if (s->column_buffers_set) release_column_buffers(s);
  if (s->array_insert == 1) {
    db_free_and_clear(s->described_defs);
    db_free_and_clear(s->described_types);
    std::memset(s->array_fetch_counters, 0, sizeof s->array_fetch_counters);
  }
  s->feature_fetch_flags[0] = s->feature_fetch_flags[1] = 1;
  s->feature_fetch_ids = 0;
  s->array_insert = 0;
  if (release_all) s->feature_buffer_size = -1;
  release_feature(s, calls.native_storage);
  s->operation_mode = 0;
  s->state_select_counters[0] = s->state_select_counters[1] = 0;
  s->shape_position = -1;
  s->feature_owned = 0;
  s->fetch_pending = 0;

  db_free_and_clear(s->wkb_buffer);
  s->wkb_size = 0;
  db_free_and_clear(s->feature_fetch_sql);
  if (s->input_count > 0) {
    for (int32_t i = 0; i < s->input_count; ++i) std::free(s->input_buffers[i]);
    db_free_and_clear(s->input_buffers);
    s->input_count = 0;
  }
  calls.release_texts(stream);
  db_free_and_clear(s->described_defs);
  db_free_and_clear(s->described_types);
  s->table_name[0] = s->table_owner[0] = s->table_database[0] = s->spatial_column[0] = 0;
  s->log_state[0] = 0;
  s->log_state[1] = -1;
  s->log_state[2] = 0;
  s->log_state[3] = -1;
  s->filter_in_process = 0;
  s->parameter_count = 0;  // the arrays are the caller's
  s->parameter_types = nullptr;
  s->parameter_values = nullptr;
  s->columns = nullptr;
  calls.release_query(stream);

  s->srid_filter = -1;
  if (s->coordref) KxCoordRefFree(s->coordref);
  s->coordref = nullptr;
  s->native_filter = 0;
  s->filter_envelope[0] = s->filter_envelope[1] = std::numeric_limits<int64_t>::max();
  s->filter_envelope[2] = s->filter_envelope[3] = 0;
  s->fetch_kind = calls.default_fetch_kind;
  if (release_filters_flag) release_filters(s);
  // The index statements were reset above: nothing stays buffered or prepared for them.
  std::memset(s->spix_counters, 0, sizeof s->spix_counters);
  s->spix_delete_ids = 0;
  s->business_table_needed = s->full_shape_fetch = 0;
  s->grid_envelope_markers = s->grid_executed = 0;

  s->keyset_id = -1;
  std::memset(s->keyset_counters, 0, sizeof s->keyset_counters);
  s->update_row_id = -1;
  if (s->cad_temp_table[0] && inst) calls.drop_work_table(inst, s->cad_temp_table);
  s->cad_temp_table[0] = 0;
  // A layer record the stream made for an unregistered table is its own; a cached one
  // belongs to the layer cache.
  if (QO_LAYER* layer = s->common.layer; layer && layer->layer_id == -1) {
    // Its definition text is its own too (made when it took a value's SRID).
    if (layer->coordref) std::free(layer->coordref->description), KxCoordRefFree(layer->coordref);
    std::free(layer);
  }
  s->common.layer = nullptr;
  std::memset(s->operation_flags, 0, sizeof s->operation_flags);
  calls.statements(stream, StreamStatements::kResetRowEnvelope);
  s->row_envelope_prepared = 0;

  release_column_buffers(s);
  s->column_count = 0;
  s->common.desc_entry = nullptr;
  // Commits unless a user transaction is open; its result is not the close's.
  if (inst && !calls.keep_transaction) DB_trans_def_commit(inst);

  set_empty_envelope(s->insert_envelope);
  set_empty_envelope(s->update_envelope);
  s->schema_edit_mode = s->noreg_insert_mode = s->noreg_dml_mode = 0;
  s->noreg_key_column[0] = 0;
  calls.statements(stream, StreamStatements::kResetArchive);
  if (release_all) {
    std::memset(s->archive_time, 0, sizeof s->archive_time);
    calls.statements(stream, StreamStatements::kDelete);
  }
  s->cursor_type = -1;
  calls.release_parts(stream);
  if (release_all) {
    db_stream_archive_errors_free(s);
    s->archive_import = 0;
  }
  return 0;
}

int db_stream_set_cursor_type(StreamRecord* stream, int32_t type) {
  if (!stream) return QO_INVALID_POINTER;
  stream->cursor_type = type;
  return 0;
}

int db_stream_set_noreg_dml_mode(StreamRecord* stream, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  if (!stream) return QO_INVALID_POINTER;
  stream->noreg_dml_mode = mode;
  if (table) {
    int rc = DB_table_parse_name(stream->common.instance, table, stream->table_database, stream->table_owner,
                                 stream->table_name);
    if (rc != 0) return rc;
  }
  vyr::core::wcopy(stream->noreg_key_column, kStreamNameChars, vyr::core::wstr(column));
  return 0;
}

int db_stream_set_operation_mode(StreamRecord* stream, int32_t mode) {
  if (!stream) return QO_INVALID_POINTER;
  if (mode < 0 || mode > 3) return QO_INVALID_PARAM_VALUE;
  stream->operation_mode = mode;
  return 0;
}

int db_stream_set_schema_edit_mode(StreamRecord* stream, int32_t mode) {
  if (stream) stream->schema_edit_mode = mode;
  return 0;
}

int db_stream_set_noreg_insert_mode(StreamRecord* stream, int32_t mode) {
  if (stream) stream->noreg_insert_mode = mode;
  return 0;
}

int db_stream_set_srid_filter(StreamRecord* stream, int32_t srid) {
  if (!stream) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.xerr);
  stream->srid_filter = srid;
  return 0;
}

int db_stream_set_rowlocking(StreamRecord* stream, int32_t flags, int32_t* report) {
  if (report) *report = 0;
  if (!stream) return QO_INVALID_POINTER;
  stream->row_lock_flags = flags;
  return 0;
}

int db_stream_get_rowlocking(const StreamRecord* stream, int32_t* flags) {
  if (flags) *flags = 0;
  if (!stream) return QO_INVALID_POINTER;
  if (flags) *flags = stream->row_lock_flags;
  return 0;
}

void db_stream_set_parameter_info(StreamRecord* stream, int16_t count, DB_INPUT_DESC* defs, void* values) {
  if (!stream) return;
  stream->parameter_count = count;
  stream->parameter_types = defs;
  stream->parameter_values = values;
  vyr::common::db_input_desc_set_sizes(defs, count, {2147483647, 16});
}

}  // namespace vyr::cli

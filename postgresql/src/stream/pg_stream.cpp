#include "stream/pg_stream.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "statement/pg_cursor.h"
#include "connection/pg_db_stream.h"
#include "statement/pg_names.h"
#include "raster_store/pg_raster_stream.h"
#include "stream/pg_stream_insert.h"
#include "stream/pg_stream_query.h"
#include "stream/pg_stream_xpath.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/free_and_clear.h"
#include "vyr/common/number_type_bytes.h"
#include "vyr/errors.h"
#include "vyr/common/input_desc_sizes.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::pg {

using vyr::common::db_free_and_clear;

namespace {

void drop_cursor(DBCursor*& cur) {
  delete cur;  // its destructor closes the statement
  cur = nullptr;
}

void release_owned(PgOwned& o) {
  if (o.data) {
    if (o.release)
      o.release(o.data);
    else
      std::free(o.data);
  }
  o = PgOwned();
}

// Only a shape record the stream made is freed here: a caller's record lent for a
// statement stays the caller's, and a query's own record goes with the query.
void release_shape(PgStreamRecord& r) {
  COMPRESSED_FEATURE* f = r.shape;
  if (f && r.query && f == r.query->own_shape) f = nullptr;
  // Whatever the operation mode, a record the stream did not make is not its to free.
  if (f && r.shape_owned == 1) {
    std::free(f->data);
    std::free(f);
    f = nullptr;
  }
  r.shape = nullptr;
  r.shape_owned = 0;
  r.operation_mode = 0;
  r.shape_column = -1;
}

void release_fetch_buffers(PgStreamRecord& r) {
  for (void**& column_buffers : r.fetch_buffers) {
    if (!column_buffers) continue;
    for (int32_t i = 0; i < r.fetch_buffer_count; ++i) std::free(column_buffers[i]);
    db_free_and_clear(column_buffers);
  }
  r.fetch_buffer_count = 0;
}

void release_array_rows(PgStreamRecord& r) {
  if (!r.array_row_buffers) return;
  for (int32_t i = 0; i < r.settings[3]; ++i) std::free(r.array_row_buffers[i]);
  db_free_and_clear(r.array_row_buffers);
}

void release_filters(DB_STREAM* s) {
  PgStreamRecord& r = s->rec;
  for (void*& b : r.filter_buffers) db_free_and_clear(b);
  release_array_rows(r);
  if (SPATIAL_FILTER_GROUP* g = s->common.spatial_filters) {
    db_spatial_filters_free(g->count, g->filters, g->records);
    std::free(g);
    s->common.spatial_filters = nullptr;
  }
  r.filter_count = 0;
  r.prefilter_active = 0;
}

void reset_extents(PgStreamRecord& r) {
  r.extents[0] = PgExtent();
  r.extents[1] = PgExtent();
}

}  // namespace

int db_stream_end_array_fetch(DB_STREAM* stream) {
  if (!stream) return 0;
  PgStreamRecord& r = stream->rec;
  if (r.array_fetch) {
    db_free_and_clear(r.array_rowids);
    db_free_and_clear(r.array_indicators);
    r.array_rows = 0;
    r.array_pos = 0;
  }
  return 0;
}

void db_stream_reset_fetch_flags(DB_STREAM* stream) {
  if (!stream) return;
  stream->rec.start_flags[0] = stream->rec.start_flags[1] = 1;
  stream->rec.array_fetch = 0;
}

void db_stream_raster_reset(DB_STREAM* stream) {
  if (!stream) return;
  stream->rec.rastercolumn_id = -1;
  stream->rec.raster_id = 0;
  stream->rec.raster = nullptr;
  stream->rec.band_count = 0;
}

void db_stream_raster_release(DB_STREAM* stream) {
  if (!stream) return;
  db_stream_release_raster(stream, 1);
  db_stream_raster_reset(stream);
}

void db_make_row_lock_table_name(int64_t, const VYRWCHAR*, VYRWCHAR*) {}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                   const DB_STREAM_OPTIONS* options) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  // The server frees the record with free() after DB_stream_free.
  void* mem = std::calloc(1, sizeof(DB_STREAM));
  if (!mem) return QO_OUT_OF_MEMORY;
  auto* s = new (mem) DB_STREAM();
  db_common_stream_state_init(&s->common, inst);
  PgStreamRecord& r = s->rec;
  if (caller) {
    r.user = caller->user;
    if (caller->name) {
      size_t n = std::strlen(caller->name);
      if (n >= sizeof r.name) n = sizeof r.name - 1;  // "<connection>_<stream>" fits
      std::memcpy(r.name, caller->name, n);
    }
  }
  static_assert(sizeof(DB_STREAM_OPTIONS) == sizeof r.settings, "the 40-byte stream settings");
  if (options) std::memcpy(r.settings, options, sizeof r.settings);
  if (r.settings[3] > PG_STREAM_MAX_ARRAY) r.settings[3] = PG_STREAM_MAX_ARRAY;
  db_stream_raster_reset(s);
  *out = s;
  return 0;
}

int DB_stream_close(DB_STREAM* stream, int32_t release_filters_flag, int32_t release_all) {
  if (!stream) return 0;
  PgStreamRecord& r = stream->rec;
  DB_INSTANCE* inst = stream->common.instance;

  // Rows an insert gathered and nobody flushed are sent, not dropped: a failure takes
  // the transaction back (the rows ran without savepoints) and is this call's answer.
  const int flushed = S_flush_buffered_rows(stream);
  if (flushed != 0) log_print(inst, 1, "DB_stream_close: VYR Error (%d).\n", flushed);

  if (r.rowlock_counters[5] > 0) {
    int rc = DB_row_lock_flush(stream);
    if (rc != 0) log_print(inst, 1, "DB_stream_close: VYR Error (%d).\n", rc);
  }
  r.first_close = 0;
  drop_cursor(r.query_stmt);
  drop_cursor(r.other_stmt);

  db_stream_end_array_fetch(stream);
  r.start_flags[0] = r.start_flags[1] = 1;

  release_shape(r);

  db_free_and_clear(r.row_buffer);
  r.row_buffer_size = 0;
  if (r.values2 == r.values) r.values2 = nullptr;
  db_free_and_clear(r.values);
  db_free_and_clear(r.values2);
  for (void*& b : r.value_buffers) db_free_and_clear(b);
  if (r.table_list) {
    for (int32_t i = 0; i < r.table_list_count; ++i) std::free(r.table_list[i]);
    db_free_and_clear(r.table_list);
  }
  r.table_list_count = 0;
  db_free_and_clear(r.param_buffer);
  db_free_and_clear(r.sql_text);
  r.prepare_deferred = r.executed = r.returns_rows = 0;
  r.rows_affected = 0;
  db_free_and_clear(r.column_storage);
  r.query_table = 0;
  r.table[0] = r.owner[0] = r.database[0] = r.spatial_column_name[0] = 0;
  r.param_value = 0;
  r.param_count = 0;
  stream->columns = nullptr;  // the describe cache's, not the stream's
  stream->column_count = 0;
  const int32_t indexes[6] = {0, 0, -1, -1, 0, -1};
  std::memcpy(r.stmt_index, indexes, sizeof indexes);
  r.rowid_column = -1;

  release_owned(r.query_info);

  if (r.coordref) KxCoordRefFree(r.coordref);
  r.coordref = nullptr;
  r.coordref_id = -1;
  r.spatial_column = 0;
  r.bounds[0] = r.bounds[1] = INT64_MAX;
  r.fetch_kind = 5;

  if (release_filters_flag) release_filters(stream);

  // A layer record the stream made itself; a cached one belongs to the layer cache.
  if (QO_LAYER* layer = stream->common.layer) {
    if (layer->layer_id == -1) {
      if (layer->coordref) KxCoordRefFree(layer->coordref);
      std::free(layer);
    }
    stream->common.layer = nullptr;
  }

  release_fetch_buffers(r);
  stream->column_count = 0;
  r.array_fetch = 0;

  drop_cursor(r.stmt);
  db_stream_query_free(stream);
  r.row_count = 0;
  r.log_flags = 0;
  r.log_id = 0;
  r.counters[0] = r.counters[1] = 0;
  r.counters[2] = -1;

  release_owned(r.edit_state);
  release_owned(r.insert_state);
  if (release_all) {
    std::free(r.feature_buffer.data);
    r.feature_buffer = PgRaw();
  }

  for (auto& name : r.table_names) name[0] = 0;
  r.registration_id = -1;
  db_free_and_clear(r.registration_data);
  std::memset(r.rowlock_counters, 0, sizeof r.rowlock_counters);

  db_stream_raster_release(stream);
  release_owned(r.xml_io);

  if (inst) DB_trans_def_commit(inst);
  db_stream_xpath_logs_delete(stream, release_all != 0);

  reset_extents(r);
  r.rowid_first = -1;
  db_free_and_clear(r.rowid_list);
  r.rowid_pos = -1;
  r.rowid_count = 0;
  r.schema_edit_mode = r.noreg_insert_mode = r.noreg_dml_mode = 0;
  r.noreg_column[0] = 0;
  r.trailing = 0;

  if (release_all) {
    r.archive_time = 0;
    if (r.archive_import) {
      db_free_and_clear(r.archive_import_errors);
      r.archive_import_count = 0;
      r.archive_import = 0;
    }
    r.archive_from_param = r.archive_to_param = -1;
  }
  r.globalid_column = -1;
  return flushed;
}

void DB_stream_set_parameter_info(DB_STREAM* stream, int16_t count, PgParamInfo* defs, void* values) {
  if (!stream) return;
  PgStreamRecord& r = stream->rec;
  r.param_count = count;
  r.param_defs = defs;
  r.param_values = values;
  vyr::common::db_input_desc_set_sizes(defs, count, {16, 36});
}

// 0 none, 1 insert, 2 update, 3 query; the mode is taken unsigned, so a negative one is
// above 3 too.
int DB_stream_set_operation_mode(DB_STREAM* stream, int32_t mode) {
  if (!stream) return QO_INVALID_POINTER;
  if (static_cast<uint32_t>(mode) > 3) return QO_INVALID_PARAM_VALUE;
  stream->rec.operation_mode = mode;
  return 0;
}

int DB_stream_set_schema_edit_mode(DB_STREAM* stream, int32_t mode) {
  if (stream) stream->rec.schema_edit_mode = mode;
  return 0;
}

int DB_stream_set_noreg_insert_mode(DB_STREAM* stream, int32_t mode) {
  if (stream) stream->rec.noreg_insert_mode = mode;
  return 0;
}

int DB_stream_set_noreg_dml_mode(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  if (!stream) return 0;
  PgStreamRecord& r = stream->rec;
  r.noreg_dml_mode = mode;
  DB_INSTANCE* inst = stream->common.instance;
  const VYRWCHAR* user = inst ? inst->user_name : u"";
  VYRWCHAR owner[PG_OWNER_PART_LEN], tab[PG_TABLE_PART_LEN], col[PG_COLUMN_PART_LEN];
  int rc = db_parse_table_name(inst, table, user, nullptr, owner, tab);
  if (rc != 0) return rc;
  wcopy(r.table, PG_STREAM_TABLE_LEN, tab);
  wcopy(r.owner, PG_STREAM_PART_LEN, owner);
  VYRWCHAR o2[PG_OWNER_PART_LEN], t2[PG_TABLE_PART_LEN];
  rc = db_parse_column_name_with_owner(inst, column, user, nullptr, o2, t2, col);
  if (rc != 0) return rc;
  if (wlen(col) >= sizeof r.noreg_column / sizeof(VYRWCHAR)) return QO_INVALID_NAME;
  wcopy(r.noreg_column, sizeof r.noreg_column / sizeof(VYRWCHAR), col);
  return 0;
}

// Row locks are not kept by this back-end (DB_row_lock_is_enable answers -1008, so
// callers never rely on them): these entry points succeed without doing anything, as do
// the ones written once in common/exports/no_row_locks and no_lock_tables.
int DB_row_lock_conflict_by_query(DB_STREAM*, int32_t*) { return 0; }
int DB_row_lock_conflict_by_ids(DB_STREAM*, int32_t, const int64_t*, int32_t*) { return 0; }

}  // extern "C"

#include "stream/ora_stream.h"
#include "stream/ora_stgeom_write.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "catalog/ora_names.h"
#include "statement/ora_objects.h"
#include "stream/ora_buffer_pools.h"
#include "stream/ora_change_stream.h"
#include "stream/ora_state_edit.h"
#include "stream/ora_insert_stream.h"
#include "stream/ora_query_cursors.h"
#include "stream/ora_query_info.h"
#include "stream/ora_row_locks.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_st_raster_values.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/free_and_clear.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

namespace {

constexpr int32_t kHighestOperationMode = 3;

void statement_free(DB_VYA& vya, DB_INSTANCE* inst) {
  db_vya_free(&vya);
  db_vya_init(inst, &vya);
}

// The statements init makes ready; the others wait for the code that uses them.
template <typename F>
void each_ready_statement(DB_STREAM* s, F f) {
  for (DB_VYA& v : s->fetch.query) f(v);
  f(s->fetch.array_fetch);
  f(s->edit.insert_update);
  f(s->edit.single_update);
  f(s->edit.describe);
  for (DB_VYA& v : s->filters.spatial_index) f(v);
  for (int k = 0; k < 5; ++k) f(s->raster.statements[k]);
  f(s->state_edits.lock);
  for (DB_VYA& v : s->setting_statements) f(v);
  f(s->edit.remove);
}

// The instance's shared SQL builders, empty and growable again.
void reset_shared_builders(DB_INSTANCE* inst) {
  if (!inst) return;
  for (SQL_STRING* builder : inst->common.shared_sql) {
    if (!builder) continue;
    if (builder->growable) std::free(builder->text);
    db_sql_string_init(builder);
  }
}

void release_own_layer(DB_STREAM* s) {
  QO_LAYER* layer = s->common.layer;
  // A record of the layer cache belongs to the cache; one the stream made is its own.
  if (layer && layer->layer_id == -1) {
    if (layer->coordref) {
      std::free(layer->coordref->description);
      KxCoordRefFree(layer->coordref);
    }
    std::free(layer);
  }
  s->common.layer = nullptr;
}

void release_filters(DB_STREAM* s) {
  SPATIAL_FILTER_GROUP& g = s->filters.group;
  if (g.records) db_spatial_filters_free(g.count, g.filters, g.records);
  g = SPATIAL_FILTER_GROUP{};
}

void release_query_text(DB_STREAM* s) {
  OraStreamQueryText& q = s->query;
  // Two of the builder's texts may share one buffer: it is freed once.
  for (int k = 0; k < 3; ++k) {
    for (int j = k + 1; j < 3; ++j)
      if (q.builder_texts[j] == q.builder_texts[k]) q.builder_texts[j] = nullptr;
    vyr::common::db_free_and_clear(q.builder_texts[k]);
  }
  vyr::common::db_free_and_clear(q.sql);
  db_stream_free_query_info(s);
  q.table[0] = q.owner[0] = q.spatial_column[0] = 0;
  q.uses_layer = 0;
  q.filter_count = 0;
  q.select_positions[0] = q.select_positions[1] = -1;
  q.columns = nullptr;  // the describer's
  q.column_count = 0;
  vyr::common::db_free_and_clear(q.object_column_info);
  q.shape_column = -1;
}

// The name's parts against a column of the stream's: the column always, owner and table
// when the name gives them.
bool designates(DB_STREAM* s, const VYRWCHAR* name, const VYRWCHAR* owner, const VYRWCHAR* table,
                const VYRWCHAR* column) {
  if (!s || !name || !column || !column[0]) return false;
  OraColumnName parts;
  const std::u16string user = s->identity.user && s->identity.user[0] ? std::u16string(s->identity.user)
                                                                      : db_connected_user(s->common.instance);
  if (db_parse_column_name(name, user, &parts) != 0) return false;
  if (parts.column != column) return false;
  return parts.table.empty() || (parts.table == table && parts.owner == owner);
}

}  // namespace

void db_stream_set_dbms_error(DB_STREAM* stream, const DB_OCI_ERROR* error) {
  if (!stream || !error) return;
  DB_INSTANCE* inst = stream->common.instance;
  MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_DIAG, "VYR_Oracle Error: %d  %U\n", error->code,
                   error->message);
  db_xerr_set(&stream->common.xerr, QO_DB_IO_ERROR, error->code, error->message, nullptr);
}

int32_t db_stream_statement_failure(DB_STREAM* stream, DB_VYA* vya, const char* what) {
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  DB_INSTANCE* inst = stream->common.instance;
  MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_ERROR, what, e.code);
  db_stream_set_dbms_error(stream, &e);
  return QO_DB_IO_ERROR;
}

int32_t db_stream_statement_error(DB_STREAM* stream, DB_VYA* vya, int32_t rc, DB_OCI_ERROR* kept) {
  DB_OCI_ERROR e{};
  db_vya_get_error(&e, vya);
  db_stream_set_dbms_error(stream, &e);
  if (kept) *kept = e;
  // The statement layer maps its failures itself; a positive code is Oracle's own, and
  // 0 on a failure path still answers a failure.
  return rc > 0 ? db_map_execute_error(stream->common.instance, rc) : rc < 0 ? rc : QO_DB_IO_ERROR;
}

bool db_stream_layer_rowid_column(const DB_STREAM* stream, std::u16string* name, bool* int64) {
  if (name) name->clear();
  if (int64) *int64 = false;
  const QO_LAYER* l = stream ? stream->common.layer : nullptr;
  if (!l || !name || !stream->common.instance) return false;
  const DB_INSTANCE_HOOKS& hooks = stream->common.instance->common.hooks;
  const std::u16string table = std::u16string(l->owner) + u"." + l->table_name;
  DB_REGINFO reg{};
  if (!hooks.registration_by_name_hook ||
      hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg) != 0 ||
      !(reg.object_flags & DB_REG_ROWID_COLUMN) || !reg.rowid_column[0])
    return false;
  *name = reg.rowid_column;
  if (int64) *int64 = (reg.object_flags & DB_REG_ROWID_INT64) != 0;
  return true;
}

int32_t db_stream_prepare_stmt(DB_STREAM* stream, DB_VYA* vya, const VYRWCHAR* sql) {
  const int32_t rc = db_vya_prepare_stmt(vya, sql);
  if (rc == 0 || rc == OCI_INVALID_HANDLE) return rc;
  const std::u16string shown = ora_redact_sql(sql ? std::u16string_view(sql) : std::u16string_view());
  DB_INSTANCE* inst = stream ? stream->common.instance : nullptr;
  if (stream) {
    MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_ERROR,
                     "db_stream_prepare_stmt::db_vya_prepare_stmt: Error parsing SQL statement: %U.\n", shown.c_str());
  } else {
    MUB_print_vyrerr((vya && vya->instance ? vya->instance->error_output : nullptr), VYR_LOG_ERROR,
                     "db_stream_prepare_stmt:: db_vya_prepare_stmt: Error parsing SQL statement: %U.\n",
                     shown.c_str());
  }
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  db_stream_set_dbms_error(stream, &e);
  switch (e.code) {
    case 904: case 920: case 942: case 955: case 1031: case 1453: return rc;
  }
  MUB_print_vyrerr(inst ? inst->common.log : (vya && vya->instance ? vya->instance->error_output : nullptr), VYR_LOG_ERROR,
                   "db_stream_prepare_stmt::db_vya_prepare_stmt: OCIStmtPrepare Error (%d).\n", e.code);
  return QO_DB_IO_ERROR;
}

namespace {

int32_t xmltype_of(DB_STREAM* s, DB_VYA* vya) {
  if (s->long_values.xmltype) return 0;
  OCIType* tdo = nullptr;
  if (int32_t rc = db_type_by_name(s->common.instance, vya, "SYS", "XMLTYPE", &tdo)) return rc;
  s->long_values.xmltype = tdo;
  return 0;
}

}  // namespace

int64_t db_stream_get_next_fid(DB_STREAM* s, int32_t count) {
  DB_INSTANCE* inst = s ? s->common.instance : nullptr;
  if (!inst || !inst->common.hooks.layer_id_range_get || !s->common.layer) return -1;
  return inst->common.hooks.layer_id_range_get(inst->common.hooks.server_context, s->common.layer->layer_id, count,
                                               inst);
}

int32_t db_stream_bind_xmltype(DB_STREAM* s, DB_VYA* vya, const char* name, void** value, void** ind) {
  if (!s || !vya || !name || !value) return QO_INVALID_POINTER;
  if (int32_t rc = xmltype_of(s, vya)) return rc;
  return db_vya_bind_object(vya, name, s->long_values.xmltype, value, SQLT_NTY, ind);
}

int32_t db_stream_define_xmltype(DB_STREAM* s, DB_VYA* vya, int32_t n, void** value, void** ind) {
  if (!s || !vya || !value) return QO_INVALID_POINTER;
  int32_t rc = xmltype_of(s, vya);
  if (rc == 0) rc = db_vya_define_object(vya, n + 1, s->long_values.xmltype, value, SQLT_NTY, ind);
  if (rc != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, vya);
    db_stream_set_dbms_error(s, &e);
  }
  return rc;
}

bool db_stream_is_spatial_column(DB_STREAM* s, const VYRWCHAR* name) {
  return s && designates(s, name, s->query.owner, s->query.table, s->query.spatial_column);
}

bool db_stream_is_raster_column(DB_STREAM* s, const VYRWCHAR* name) {
  return s && designates(s, name, s->raster.owner, s->raster.table, s->raster.column);
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                   const DB_STREAM_OPTIONS* options) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  // The server frees the record with free() after DB_stream_free.
  void* memory = std::calloc(1, sizeof(DB_STREAM));
  if (!memory) return QO_OUT_OF_MEMORY;
  DB_STREAM* s = new (memory) DB_STREAM();
  db_common_stream_state_init(&s->common, inst);
  s->common.spatial_filters = &s->filters.group;
  if (caller) {
    s->identity.user = caller->user;
    // A longer name than the record holds is cut at its end: it is a display text.
    if (caller->name) std::strncpy(s->identity.name, caller->name, kStreamNameBytes - 1);
  }
  s->dbms_release = inst ? inst->dbms_release : 0;
  if (options) s->settings = *options;
  if (s->settings.maxarraysize > kMaxRowsPerArray) s->settings.maxarraysize = kMaxRowsPerArray;
  each_ready_statement(s, [&](DB_VYA& v) { db_vya_init(inst, &v); });
  vyr::ora::db_sqltype_stream_reset(s);
  reset_shared_builders(inst);
  *out = s;
  return 0;
}

int DB_stream_close(DB_STREAM* s, int32_t release_filters_flag, int32_t release_columns_flag) {
  if (!s) return 0;
  DB_INSTANCE* inst = s->common.instance;
  // Pending row locks are written while the operation's mode is still known.
  vyr::ora::db_row_locks_close(s);
  vyr::ora::db_insert_stream_free(s);
  vyr::ora::db_change_stream_free(s);
  vyr::ora::db_state_edit_free(s);
  // Buffered text indexes catch up with the documents the stream wrote.
  if (s->xml_io && inst && inst->xml_stream_close) inst->xml_stream_close(s);
  s->identity.operation = 0;
  s->identity.operation_mode = 0;
  s->edit.delete_update_state = 0;
  s->edit.invalid_shape_mode = 0;
  s->edit.delete_by_ids[0] = s->edit.delete_by_ids[1] = 0;
  s->edit.delete_by_ids_count = 0;

  // Statements of the operation just ended.
  each_ready_statement(s, [&](DB_VYA& v) { statement_free(v, inst); });
  for (DB_VYA& v : s->long_values.rowid_statements) statement_free(v, inst);
  s->long_values.rowid_count = 0;
  s->long_values.lob_count = 0;
  // After the statements: a defined SDO object is freed once its statement is.
  vyr::ora::db_sqltype_stream_free(s);
  vyr::ora::db_stgeom_filter_free(s);
  vyr::ora::db_stream_raster_reset(s, release_columns_flag);
  // Likewise the XMLTYPE documents bound or fetched.
  vyr::ora::db_xml_stream_values_release(s);

  // Pooled sets go back for the next stream.
  db_cache_release_array_buffers(s);
  db_cache_release_attr_buffer(s);
  vyr::ora::db_cache_release_state_cursors(s);
  OraStreamFetchBatch& f = s->fetch;
  f.current = nullptr;
  f.rows_per_fetch = 0;
  for (int32_t& w : f.query_words) w = 0;
  f.array_fetch_enabled = 1;
  f.row_index = -1;
  f.flags = 0;
  f.feature_table_joined = f.long_columns = f.layer_query_prepared = 0;
  f.query_kind = 0;
  f.fetch_kind = kDefaultFetchKind;
  s->edit.word = 1;
  s->edit.value = -1;

  release_query_text(s);
  db_stream_sql_text_release(s);
  s->arrays.reset_maps();
  s->arrays.blob_column = -1;
  s->arrays.annotation_column = -1;
  s->arrays.annotation_text_column = -1;
  for (int32_t& p : s->arrays.edit_positions) p = -1;

  if (s->coordref) {
    KxCoordRefFree(s->coordref);
    s->coordref = nullptr;
  }
  s->filters.min_x = s->filters.min_y = std::numeric_limits<int64_t>::max();
  s->filters.max_x = s->filters.max_y = 0;
  if (release_filters_flag) release_filters(s);

  release_own_layer(s);
  s->identity.state = 0;
  s->archive.auto_log = 0;
  s->archive.auto_log_count = 0;
  s->archive.auto_log_file = DB_LOGFILE_INFO{};

  s->state_edits.lock_value = -1;
  // The running envelope starts again from the values a new stream has.
  s->edit.reset_extent();
  reset_shared_builders(inst);

  s->common.desc_entry = nullptr;
  s->desc_lookup = 0;
  // A search that had to bypass the caches asked for them to be emptied.
  if (inst && inst->caches && inst->caches->flush_pending) {
    db_cache_flush_query_cursors(inst);
    inst->caches->flush_pending = 0;
  }
  s->keyset_id = -1;
  s->keyset_position = -1;
  s->keyset = nullptr;

  s->state_edits.schema_edit_mode = s->state_edits.noreg_insert_mode = s->state_edits.noreg_dml_mode = 0;
  s->state_edits.insert_state = 0;
  s->state_edits.key_column[0] = 0;
  s->state_edits.last_autoincrement_id = -1;
  if (release_columns_flag) {
    s->archive.archive_time = 0;
    s->archive.import_edit = 0;
    vyr::common::db_free_and_clear(s->archive.import_errors);
  }
  return 0;
}

int DB_stream_set_operation_mode(DB_STREAM* stream, int32_t mode) {
  if (!stream) return QO_INVALID_POINTER;
  // Unsigned as the server passes it: a negative mode is above 3 too.
  if (uint32_t(mode) > uint32_t(kHighestOperationMode)) return QO_INVALID_PARAM_VALUE;
  stream->identity.operation_mode = mode;
  return 0;
}

int DB_stream_set_invalidshape_mode(DB_STREAM* stream, int32_t mode) {
  if (!stream) return QO_INVALID_POINTER;
  stream->edit.invalid_shape_mode = mode;
  return 0;
}

int DB_stream_set_rastercolumn_id(DB_STREAM* stream, int32_t rastercolumn_id) {
  if (!stream) return QO_INVALID_POINTER;
  stream->raster.column_id = rastercolumn_id;
  // The tiles of a raster operation commit or roll back with its row, never on their own.
  stream->raster.uncommitted_tile_bytes = 0;
  stream->raster.tile_commit_interval = INT64_MAX;
  return 0;
}

int DB_stream_get_rastercolumn_id(DB_STREAM* stream, int32_t* rastercolumn_id) {
  if (!stream || !rastercolumn_id) return QO_INVALID_POINTER;
  *rastercolumn_id = stream->raster.column_id;
  return 0;
}

int DB_stream_set_schema_edit_mode(DB_STREAM* stream, int32_t mode) {
  if (stream) stream->state_edits.schema_edit_mode = mode;
  return 0;
}

int DB_stream_set_noreg_insert_mode(DB_STREAM* stream, int32_t mode) {
  if (stream) stream->state_edits.noreg_insert_mode = mode;
  return 0;
}

// The table's owner and name go into the target-table block through the identifier
// rule; a name that does not fit is refused rather than cut.
int DB_stream_set_noreg_dml_mode(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  if (!stream) return 0;
  try {
    stream->state_edits.noreg_dml_mode = mode;
    if (table) {
      OraTableName parts;
      if (int rc = db_parse_table_name(table, db_connected_user(stream->common.instance), &parts)) return rc;
      vyr::core::wcopy(stream->query.owner, QO_LAYER_NAME_LEN, parts.owner);
      vyr::core::wcopy(stream->query.table, QO_LAYER_TABLE_LEN, parts.table);
    }
    if (column && !vyr::core::wcopy_fit(stream->state_edits.key_column, QO_LAYER_NAME_LEN, column))
      return QO_NAME_TOO_LONG;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_set_layer(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* owner) {
  if (!stream) return QO_INVALID_POINTER;
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(stream->common.instance, stream, table, nullptr, owner, &layer))
    return rc;
  release_own_layer(stream);
  stream->common.layer = layer;
  if (layer) vyr::core::wcopy(stream->query.spatial_column, QO_LAYER_NAME_LEN, layer->spatial_column);
  return 0;
}

}  // extern "C"

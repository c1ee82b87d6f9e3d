// The stream record's life (vyr/cli/stream/stream_life.h) with Informix's part of it,
// and a client's SQL text prepared on the stream's statement.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "catalog/ifx_describe_select.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "connection/ifx_instance.h"
#include "stream/ifx_delete.h"
#include "stream/ifx_fetch_row.h"
#include "stream/ifx_insert.h"
#include "stream/ifx_layer_query.h"
#include "stream/ifx_layer_query_state.h"
#include "stream/ifx_layer_query_xml.h"
#include "stream/ifx_shape_transfer.h"
#include "stream/ifx_update.h"
#include "stream/ifx_stream.h"
#include "stream/ifx_stream_values.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/describe_sql.h"
#include "vyr/cli/stream/sql_statement.h"
#include "vyr/cli/stream/stream_life.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

constexpr int32_t kMaxArraySize = 250;
constexpr int32_t kFetchKindDefault = 5;

vyr::cli::StreamRecord* record(DB_STREAM* s) { return s; }

void free_statement(DB_STREAM* s) {
  delete s->statement;
  s->statement = nullptr;
}

void statements(DB_STREAM* s, vyr::cli::StreamStatements step) {
  switch (step) {
    case vyr::cli::StreamStatements::kResetOperation:
      if (s->statement) s->statement->reset();
      break;
    case vyr::cli::StreamStatements::kDelete: free_statement(s); break;
    default: break;  // no shape-only, row-envelope or archive statements on Informix yet
  }
}

void release_texts(DB_STREAM* s) {
  std::free(s->prepared_text);
  s->prepared_text = nullptr;
  delete s->bound_values;
  s->bound_values = nullptr;
  delete s->query_text;
  s->query_text = nullptr;
  delete s->fetched;
  s->fetched = nullptr;
  delete s->update;
  s->update = nullptr;
  delete s->insert;
  s->insert = nullptr;
  delete s->delete_state;
  s->delete_state = nullptr;
  if (LayerQuery* lq = s->layer_query) {
    // Its layer copy goes with it.
    if (s->common.layer == &lq->layer) s->common.layer = nullptr;
    delete lq;
    s->layer_query = nullptr;
  }
}

// What the statement's describe kept (which columns are shapes).
void release_query(DB_STREAM* s) { vyr::cli::db_stream_release_sql_state(s); }
void release_parts(DB_STREAM* s) {
  if (s->release_raster) s->release_raster(s);
}
void drop_nothing(DB_INSTANCE*, const VYRWCHAR*) {}

const vyr::cli::StreamLifeCalls kLife{record,          sizeof(DB_STREAM), kMaxArraySize, kFetchKindDefault,
                                      QO_STORAGE_GEOMETRY_TYPE, statements, release_texts, release_query,
                                      drop_nothing,    release_parts};

// The failure of the stream's statement as the stream's extended error (and the
// instance's), the statement freed so that the next use prepares again.
int statement_failure(DB_STREAM* s, StreamPhase phase) {
  vyr::common::CursorError e;
  if (s->statement && s->statement->statement())
    vyr::odbc::cli_read_error(SQL_HANDLE_STMT, s->statement->statement(), s->statement->connection()->connection,
                              &raw_statement_rules(), &e);
  free_statement(s);
  const int rc = db_stream_failure_code(phase, e);
  if (rc != QO_DB_IO_ERROR) return rc;
  DB_INSTANCE* inst = s->common.instance;
  db_cli_set_instance_xerr(inst, e);
  DB_stream_set_xerr(s, &inst->common.xerr);
  return rc;
}

}  // namespace

int db_stream_prepare_text(DB_STREAM* s, const std::u16string& sql) {
  free_statement(s);
  s->statement = new (std::nothrow) vyr::odbc::CliCursor();
  if (!s->statement) return QO_OUT_OF_MEMORY;
  DB_INSTANCE* inst = s->common.instance;
  SQLRETURN r = s->statement->allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = s->statement->prepareStatementText(sql);
  if (!SQL_SUCCEEDED(r)) return statement_failure(s, StreamPhase::kPrepare);
  // The text stays for the statement's re-preparation.
  auto* kept = static_cast<VYRWCHAR*>(std::realloc(s->prepared_text, (sql.size() + 1) * sizeof(VYRWCHAR)));
  if (!kept) return QO_OUT_OF_MEMORY;
  std::memcpy(kept, sql.c_str(), (sql.size() + 1) * sizeof(VYRWCHAR));
  s->prepared_text = kept;
  s->executed = 0;
  return 0;
}

namespace {

int prepare_sql(DB_STREAM* s, const std::u16string& sql) {
  // One statement of the client's: nothing may follow it.
  if (int rc = vyr::common::db_sql_fragment_check(sql)) return rc;
  delete s->query_text;
  s->query_text = nullptr;
  delete s->layer_query;
  s->layer_query = nullptr;
  s->auto_log = 0;  // a new statement attaches its log file again
  return db_stream_prepare_text(s, sql);
}

// The stream's statement described by Informix's own reading of a select list (spatial
// columns by their type names), then taken as the caller's columns.
vyr::cli::LayerQueryTables* no_layer_tables(DB_STREAM*) { return nullptr; }
int no_layer_describe(DB_STREAM*, int16_t*, DB_COLUMN_DEF**, QO_LAYER***) { return QO_NOTHING_TO_DESCRIBE; }
vyr::odbc::CliCursor* main_statement(DB_STREAM* s) { return s->statement; }
void no_layer_marks(DB_STREAM*, int16_t, DB_COLUMN_DEF*) {}
int compare_names(const DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return vyr::core::wcasecmp(a, b); }
std::u16string current_user(DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); }

// A table of another database is named "<database>:<owner>.<table>".
std::u16string registration_table(const DB_REGINFO& reg) {
  std::u16string table = vyr::core::wstr(reg.table_name);
  if (reg.owner[0]) table = vyr::core::wstr(reg.owner) + u"." + table;
  if (reg.owner[0] && reg.database_name[0]) table = vyr::core::wstr(reg.database_name) + u":" + table;
  return table;
}

const vyr::cli::DescribeSqlCalls kDescribeSql{record,         no_layer_tables, no_layer_describe, main_statement,
                                              no_layer_marks, compare_names,   current_user,      registration_table};

int describe_sql(DB_STREAM* s, const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** defs,
                 QO_LAYER*** layers, int32_t** spatial_kinds) {
  vyr_xerr_clear(&s->common.xerr);
  *count = 0;
  *defs = nullptr;
  if (layers) *layers = nullptr;
  if (spatial_kinds) *spatial_kinds = nullptr;
  s->column_count = 0;
  s->columns = nullptr;
  if (!s->statement || !s->prepared_text) return QO_NOTHING_TO_DESCRIBE;
  // A client's text names the measures its nameless columns stand for.
  const std::u16string text = s->query_text ? std::u16string() : vyr::core::wstr(s->prepared_text);
  DescribedSelect described;
  if (int rc = db_describe_select(s->common.instance, text, s->statement, &described, s)) return rc;
  // A layer query reads its layer's shape through QO_AsVyr, as a binary value.
  if (const LayerQuery* lq = s->layer_query; lq && lq->has_layer)
    for (DB_COLUMN_DEF& d : described.defs)
      if ((d.type == DB_CT_BLOB || d.type == DB_CT_SHAPE) &&
          vyr::core::wcasecmp(d.name, lq->layer.spatial_column) == 0) {
        d.type = DB_CT_SHAPE;
        d.size = 0;
      }
  if (s->layer_query)
    if (int rc = db_layer_query_mark_documents(s, &described.defs)) return rc;
  const size_t n = described.defs.size();
  auto* list = static_cast<DB_COLUMN_DEF*>(std::calloc(n, sizeof(DB_COLUMN_DEF)));
  if (!list) return QO_OUT_OF_MEMORY;
  std::memcpy(list, described.defs.data(), n * sizeof(DB_COLUMN_DEF));
  return vyr::cli::db_stream_take_column_list(s, registration, static_cast<int16_t>(n), list, count, defs, layers,
                                              spatial_kinds, kDescribeSql);
}

}  // namespace

int db_stream_execute(DB_STREAM* s) {
  if (!s || !s->statement || !s->prepared_text) return QO_INVALID_POINTER;
  // The text alone decides what each marker takes.
  QueryText scanned;
  if (!s->query_text)
    if (int rc = scanned.fragment(vyr::core::wstr(s->prepared_text))) return rc;
  const QueryText& text = s->query_text ? *s->query_text : scanned;
  auto values = std::make_unique<MarkerValues>();
  if (s->keyset_id >= 0) values->keyset_id = &s->keyset_id;
  if (s->logfile_data_id_set) values->logfile_data_id = &s->logfile_data_id;
  // The envelope shape the text was written with stays for each execution.
  if (s->bound_values) values->envelope = s->bound_values->envelope;
  db_layer_query_lineage_values(s, values.get());
  if (int rc = db_parameter_marker_values(s->parameter_count, s->parameter_types,
                                          static_cast<const DB_PARAM_VALUE*>(s->parameter_values), false,
                                          &values->user))
    return rc;
  // A result still open from the last execution ends first.
  (void)s->statement->endResult();
  if (int rc = db_bind_query_markers(s->statement, text.markers(), values.get())) {
    if (rc == QO_DB_IO_ERROR) return statement_failure(s, StreamPhase::kBind);
    return rc;
  }
  delete s->bound_values;
  s->bound_values = values.release();
  if (!SQL_SUCCEEDED(s->statement->executeBound())) return statement_failure(s, StreamPhase::kExecute);
  return 0;
}

int db_stream_prepare_envelope_query(DB_STREAM* s, const QuerySpec& q, const EnvelopeQuery& e,
                                     int32_t* shape_index, int32_t* rowid_index) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  QO_LAYER* layer = s->common.layer;
  if (!layer || !layer->coordref) return QO_INVALID_POINTER;
  QueryText select, from, where;
  bool shape = false;
  if (int rc = db_query_select_list_build(q, &select, &shape)) return rc;
  if (int rc = db_query_from_list_build(q, &from)) return rc;
  if (int rc = db_query_where_build(q, &where)) return rc;
  EnvelopeQuery with_shape = e;
  with_shape.shape_selected = with_shape.shape_selected || shape;
  auto text = std::make_unique<QueryText>();
  if (int rc = db_query_envelope_text(q, select, from, where, with_shape, text.get(), shape_index, rowid_index))
    return rc;
  auto values = std::make_unique<MarkerValues>();
  if (int rc = db_envelope_shape_parameter(layer->coordref, s->filter_envelope, &values->envelope)) return rc;
  if (int rc = db_stream_prepare_text(s, text->text())) return rc;
  delete s->query_text;
  s->query_text = text.release();
  delete s->bound_values;
  s->bound_values = values.release();
  return 0;
}

}  // namespace vyr::informix

extern "C" {

int DB_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                   const DB_STREAM_OPTIONS* options) {
  return vyr::cli::db_stream_init(out, inst, caller, options, vyr::informix::kLife);
}

int DB_stream_close(DB_STREAM* s, int32_t release_filters_flag, int32_t release_all) {
  return vyr::cli::db_stream_close(s, release_filters_flag, release_all, vyr::informix::kLife);
}

int DB_stream_free(DB_STREAM* stream) { return DB_stream_close(stream, 1, 1); }

int DB_stream_set_operation_mode(DB_STREAM* stream, int32_t mode) {
  return vyr::cli::db_stream_set_operation_mode(stream, mode);
}

void DB_stream_set_parameter_info(DB_STREAM* stream, int16_t count, DB_INPUT_DESC* defs, void* values) {
  vyr::cli::db_stream_set_parameter_info(stream, count, defs, values);
}

int DB_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql, int32_t) {
  if (!stream || !sql || !stream->common.instance) return QO_INVALID_POINTER;
  try {
    return vyr::informix::prepare_sql(stream, vyr::core::wstr(sql));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds) {
  // The stream reads the caller's definitions at every fetch: they must be asked for.
  if (!stream || !count || !defs || !stream->common.instance) return QO_INVALID_POINTER;
  try {
    return vyr::informix::describe_sql(stream, registration, count, defs, layers, spatial_kinds);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_query(DB_STREAM* stream, int32_t log_descriptor, int32_t, const DB_STATE_SELECT* select,
                            void** values) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  try {
    if (int rc = vyr::informix::db_layer_query_follow_state(stream, select)) return rc;
    return vyr::informix::db_stream_execute_query(stream, log_descriptor, values);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_fetch_row(DB_STREAM* stream, int32_t, void** values, int16_t* indicators, int32_t* filter_results,
                        int64_t* row_id) {
  if (!stream) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_stream_fetch_row(stream, values, indicators, filter_results, row_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_get_blob_segment(DB_STREAM* stream, int16_t column, int32_t size, int32_t* length, void* buffer) {
  if (!stream || !length || (!buffer && size > 0)) return QO_INVALID_POINTER;
  return vyr::informix::db_stream_blob_segment(stream, column, size, length, buffer);
}

}  // extern "C"

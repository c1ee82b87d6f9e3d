// The DB2 stream record's set-up, the close of an operation and the full release. The
// DBMS-neutral steps are the CLI family's (vyr/cli/stream/stream_life.h); DB2's own
// (its layer query, its copy of the query description, its parameter groups and the
// parts later operations make) run at the points of that close where each goes.
#include "stream/db2_stream.h"
#include "connection/db2_spatial_statements.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "stream/db2_stream_parts.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/query_info.h"
#include "vyr/cli/stream/stream_life.h"
#include "vyr/common/free_and_clear.h"
#include "vyr/common/input_desc_sizes.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::db2 {

namespace {

using vyr::common::db_free_and_clear;

constexpr int32_t kMaxArraySize = 250;
constexpr int32_t kFetchKindDefault = 5;
// The layer flags of the DBMS's own geometry type.
constexpr int32_t kNativeStorage = 0x8000000;
// DB2 binds BLOB and date parameters with 16 bytes.
constexpr vyr::common::InputDescSizes kParameterSizes{16, 16};
constexpr int32_t kDateBuffer = 16;

vyr::cli::StreamRecord* record(DB_STREAM* s) { return s; }

void set_empty_extent(DB_STREAM* s) {
  s->edit_extent[0] = s->edit_extent[1] = DB_ENVELOPE_EMPTY_MIN;
  s->edit_extent[2] = s->edit_extent[3] = DB_ENVELOPE_EMPTY_MAX;
  s->edit_z[0] = s->edit_m[0] = DB_ENVELOPE_EMPTY_MIN;
  s->edit_z[1] = s->edit_m[1] = DB_ENVELOPE_EMPTY_MAX;
}

// The layer query's own statement is reset with the operation; a lent one is given back
// when the query is released.
void statements(DB_STREAM* s, vyr::cli::StreamStatements step) {
  if (step == vyr::cli::StreamStatements::kResetOperation) db_spatial_statement_keep(s);
  if (step == vyr::cli::StreamStatements::kResetOperation && !s->query.cached && s->query.own.statement)
    s->query.own.statement->reset();
}

void free_query_info(DB_STREAM* s) {
  delete s->query_info;
  s->query_info = nullptr;
}

// A query's attribute buffers first, then the describe the stream kept.
void release_texts(DB_STREAM* s) {
  db_stream_part_release(s, Db2StreamPart::kFetchBuffers, 0, 0);
  db_stream_free_describe(s);
}

// The query sub-record: a lent statement goes back to the cache (its cursor closed, kept
// prepared), the stream's own and everything else it holds is freed; the query-info copy
// and the stream's parameter groups go with it.
void release_query(DB_STREAM* s) {
  db_stream_stmt_state_release(s);
  s->query.~Db2StreamQuery();
  new (&s->query) Db2StreamQuery();
  free_query_info(s);
  s->param_groups.entries = {};
}

void drop_nothing(DB_INSTANCE*, const VYRWCHAR*) {}

void release_parts(DB_STREAM* s) {
  db_stream_part_release(s, Db2StreamPart::kVersionedEdit, s->closing_filters, s->closing_all);
  set_empty_extent(s);
  db_stream_part_release(s, Db2StreamPart::kRaster, s->closing_filters, s->closing_all);
  db_stream_part_release(s, Db2StreamPart::kVersionedDelete, s->closing_filters, s->closing_all);
  db_stream_part_release(s, Db2StreamPart::kEditStatements, s->closing_filters, s->closing_all);
  db_stream_part_release(s, Db2StreamPart::kXmlBuffers, s->closing_filters, s->closing_all);
  db_stream_part_release(s, Db2StreamPart::kInsert, s->closing_filters, s->closing_all);
  db_stream_part_release(s, Db2StreamPart::kDelete, s->closing_filters, s->closing_all);
  db_stream_part_release(s, Db2StreamPart::kUpdate, s->closing_filters, s->closing_all);
  s->keyset_source = nullptr;
  s->keyset_marker = -1;
  s->archiving = 0;
  if (s->closing_all) {
    s->archive_column = -1;
    // What the parameters kept: the arrays of descriptions and values are the caller's.
    if (s->parameter_buffers)
      for (int32_t i = 0; i < s->parameter_slots; ++i) std::free(s->parameter_buffers[i]);
    db_free_and_clear(s->parameter_buffers);
    db_free_and_clear(s->parameter_sizes);
    s->parameter_slots = 0;
    // Nothing C++ stays owned: the server frees the block with free().
    s->param_groups.~Db2ParamGroups();
    new (&s->param_groups) Db2ParamGroups();
  }
}

// The close leaves the connection's unit of work alone: DB2 ends it where the client or
// the operation says.
const vyr::cli::StreamLifeCalls kLife{record,       sizeof(DB_STREAM), kMaxArraySize, kFetchKindDefault,
                                      kNativeStorage, statements,       release_texts, release_query,
                                      drop_nothing, release_parts,      1};

}  // namespace

void db_stream_free_describe(DB_STREAM* s) {
  db_free_and_clear(s->buffer_lengths);
  db_free_and_clear(s->buffer_types);
  db_free_and_clear(s->spatial_kinds);
  s->described_columns = 0;
}

int db_stream_copy_query_info(DB_STREAM* s, const DB_QUERYINFO* query) {
  if (!query) return QO_NO_QUERY_INFO;
  DB_INSTANCE* inst = s->common.instance;
  vyr::cli::QueryKeyset keyset;
  if (query->keyset)
    if (int rc = vyr::cli::db_query_info_copy_keyset(inst, !inst->keyset_table.empty(), *query->keyset, &keyset))
      return rc;
  auto* copy = new (std::nothrow) vyr::cli::QueryInfo();
  if (!copy) return QO_OUT_OF_MEMORY;
  try {
    for (int32_t i = 0; query->tables && i < query->table_count; ++i)
      copy->tables.push_back(vyr::core::wstr(query->tables[i]));
    for (int32_t i = 0; query->columns && i < query->column_count; ++i)
      copy->columns.push_back(vyr::core::wstr(query->columns[i]));
    bool literal_join = false;
    vyr::cli::db_query_info_copy_clauses(*query, copy, &literal_join);
  } catch (const std::bad_alloc&) {
    delete copy;
    return QO_OUT_OF_MEMORY;
  }
  copy->keyset = keyset;
  free_query_info(s);
  s->query_info = copy;
  s->keyset_marker = -1;
  if (keyset.active) {
    s->keyset_source = &query->keyset->keyset_id;
    s->keyset_id = query->keyset->keyset_id;
  } else {
    s->keyset_source = nullptr;
    s->keyset_id = -1;
  }
  return 0;
}

}  // namespace vyr::db2

extern "C" {

int DB_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                   const DB_STREAM_OPTIONS* options) {
  int rc = vyr::cli::db_stream_init(out, inst, caller, options, vyr::db2::kLife);
  if (rc != 0) return rc;
  DB_STREAM* s = *out;
  // The block is zero-filled: DB2's C++ members are made in it.
  new (&s->query) vyr::db2::Db2StreamQuery();
  new (&s->param_groups) vyr::db2::Db2ParamGroups();
  s->keyset_marker = -1;
  s->archive_column = -1;
  vyr::db2::set_empty_extent(s);
  return 0;
}

int DB_stream_close(DB_STREAM* s, int32_t release_filters, int32_t release_all) {
  if (!s) return 0;
  s->closing_filters = release_filters;
  s->closing_all = release_all;
  vyr::cli::db_stream_close(s, release_filters, release_all, vyr::db2::kLife);
  s->closing_filters = s->closing_all = 0;
  return 0;
}

int DB_stream_free(DB_STREAM* stream) { return DB_stream_close(stream, 1, 1); }

void DB_stream_set_parameter_info(DB_STREAM* s, int16_t count, DB_INPUT_DESC* defs, void* values) {
  if (!s) return;
  s->parameter_count = count;
  s->parameter_types = defs;
  s->parameter_values = values;
  if (count <= 0 || !defs) return;
  // The sizes array grows with the count, the old sizes kept.
  if (s->parameter_slots < count) {
    auto* sizes = static_cast<int32_t*>(std::realloc(s->parameter_sizes, size_t(count) * sizeof(int32_t)));
    auto* buffers = static_cast<void**>(std::realloc(s->parameter_buffers, size_t(count) * sizeof(void*)));
    if (sizes) s->parameter_sizes = sizes;
    if (buffers) s->parameter_buffers = buffers;
    if (!sizes || !buffers) return;
    for (int32_t i = s->parameter_slots; i < count; ++i) sizes[i] = 0, buffers[i] = nullptr;
    s->parameter_slots = count;
  }
  for (int16_t i = 0; i < count; ++i) {
    if (int32_t size = vyr::common::db_input_desc_size(defs[i].type, vyr::db2::kParameterSizes)) defs[i].size = size;
    s->parameter_sizes[i] = defs[i].size;
    // A date is converted into a buffer of its own, made once.
    if (defs[i].type == DB_CT_DATE && !s->parameter_buffers[i])
      s->parameter_buffers[i] = std::calloc(1, vyr::db2::kDateBuffer);
  }
}

int DB_stream_set_operation_mode(DB_STREAM* stream, int32_t mode) {
  return vyr::cli::db_stream_set_operation_mode(stream, mode);
}

int DB_stream_set_schema_edit_mode(DB_STREAM* stream, int32_t mode) {
  return vyr::cli::db_stream_set_schema_edit_mode(stream, mode);
}

int DB_stream_set_noreg_insert_mode(DB_STREAM* stream, int32_t mode) {
  return vyr::cli::db_stream_set_noreg_insert_mode(stream, mode);
}

int DB_stream_set_noreg_dml_mode(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  return vyr::cli::db_stream_set_noreg_dml_mode(stream, table, column, mode);
}

}  // extern "C"

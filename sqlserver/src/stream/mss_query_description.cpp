/*
 * Answers a layer query's describe from a description cache entry instead of from the server. The
 * lookup runs the shared cache logic with this backend's callbacks, and the describe step then
 * copies the columns of the stream's entry and marks the shape, raster and XML columns. When the
 * prepare was deferred, the stream also gets provisional column sizes and types, and the late
 * prepare readies the statement on the main cursor.
 */
#include "stream/mss_query_description.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_trace.h"
#include "stream/mss_layer_query.h"
#include "stream/mss_stream_xml.h"
#include "stream/mss_stream_sql.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/query_description.h"
#include "vyr/column_def.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/free_and_clear.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using U = std::u16string;

// A keyset table of the connection, named with or without database and owner.
bool keyset_table(DB_INSTANCE* inst, const U& table) {
  // Only the table part decides, so database and owner are parsed and dropped; a name that does
  // not parse counts as no keyset table.
  VYRWCHAR database[MSS_NAME_LEN] = {}, owner[MSS_NAME_LEN] = {}, part[161] = {};
  if (DB_table_parse_name(inst, table.c_str(), database, owner, part) != 0) return false;
  return db_is_keyset_table(inst, vyr::core::wstr(part));
}

bool traced(DB_INSTANCE* inst) { return inst->trace && inst->trace->state != 0; }

// Uses the trace without testing it, so it may run only where traced returned true.
void described(DB_INSTANCE* inst, bool hit) {
  ++inst->trace->current.describes;
  if (hit) ++inst->trace->current.desc_hits;
}

const vyr::cli::QueryDescriptionPolicy kDescription{db_table_without_alias, keyset_table, traced, described};

}  // namespace

int db_stream_lookup_query_description(DB_STREAM* s, const MssQueryInfo& q, int32_t options) {
  return vyr::cli::db_query_description_lookup(kDescription, s, q, options);
}

int db_stream_prepare_query_late(DB_STREAM* s, const MssLayerSql& q) {
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtMain);
  if (!c) return QO_OUT_OF_MEMORY;
  c->reset();
  // Each marker gives two numbers, client type and size, while the count passed is that of
  // markers: three markers make six numbers.
  std::vector<int32_t> pairs = db_layer_sql_param_pairs(q);
  return c->prepareParamsKind(s->common.instance, s, q.statement, int16_t(q.params.size()), pairs.data(), true,
                              kCursorAutocommit);
}

namespace {

bool long_type(int32_t type) { return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB; }

// The sizes and SQL types of the statement's columns until its execution describes them:
// the entry's for the caller's columns, then the hidden ones the readers take.
int keep_row_sizes(DB_STREAM* s, const DESC_CACHE_ENTRY* e, int16_t visible, const MssLayerSql& q) {
  // With 5 visible columns, no feature columns, 2 extra ones and the log column, total is 8: slots
  // 5 to 7 start at size 8, then slot 5, the first extra one, becomes -1. Hidden types stay 0.
  const int32_t hidden = q.feature_columns + q.extra_columns + (q.log_column_appended ? 1 : 0);
  const int32_t total = visible + hidden;
  auto* sizes = static_cast<int32_t*>(std::calloc(size_t(total > 0 ? total : 1), sizeof(int32_t)));
  auto* types = static_cast<int32_t*>(std::calloc(size_t(total > 0 ? total : 1), sizeof(int32_t)));
  if (!sizes || !types) {
    std::free(sizes);
    std::free(types);
    return QO_OUT_OF_MEMORY;
  }
  for (int16_t i = 0; i < visible; ++i) {
    sizes[i] = e->bind_sizes ? e->bind_sizes[i] : 0;
    types[i] = e->bind_types ? e->bind_types[i] : 0;
  }
  // Feature ids, counts and entity types are numbers; points and side data long values.
  for (int32_t i = visible; i < total; ++i) sizes[i] = 8;
  if (q.feature_columns > 0) sizes[visible + 3] = -1;
  if (q.extra_columns > 0) sizes[visible + q.feature_columns] = -1;
  // The old arrays go only after both allocations succeeded, so running out of memory leaves the
  // stream as it was.
  vyr::common::db_free_and_clear(s->column_sizes);
  vyr::common::db_free_and_clear(s->column_sql_types);
  vyr::common::db_free_and_clear(s->column_spatial_types);
  s->column_sizes = sizes;
  s->column_sql_types = types;
  s->described_count = int16_t(total);
  return 0;
}

}  // namespace

int db_stream_describe_layer_query(DB_STREAM* s, int16_t* count, DB_COLUMN_DEF** defs, QO_LAYER*** layers) {
  DESC_CACHE_ENTRY* e = s->common.desc_entry;
  MssLayerSql* q = db_stream_layer_sql(s);
  if (!e || !q) return QO_INVALID_POINTER;
  const auto n = int16_t(e->columns_described);
  if (n <= 0) return QO_NOTHING_TO_DESCRIBE;
  auto* list = static_cast<DB_COLUMN_DEF*>(std::calloc(size_t(n), sizeof(DB_COLUMN_DEF)));
  if (!list) return QO_OUT_OF_MEMORY;
  // The types and sizes changed below belong to this copy; the cache entry keeps its own.
  std::memcpy(list, e->columns, size_t(n) * sizeof(DB_COLUMN_DEF));
  for (int16_t i = 0; i < n; ++i)
    if (long_type(list[i].type) && list[i].size == -1) list[i].size = 2147483647;
  // Has to come before the XML marking, which is handed the size and type arrays set here.
  if (q->prepare_deferred)
    if (int rc = keep_row_sizes(s, e, n, *q)) {
      std::free(list);
      return rc;
    }
  // One table: the entry knows its shape and raster columns; a join's columns are told
  // apart by the stream's layer.
  s->shape_column = -1;
  s->raster_column = -1;
  if (q->tables.size() == 1 && e->raster_column >= 0 && e->raster_column < n) {
    s->raster_column = int16_t(e->raster_column);
    list[e->raster_column].type = DB_CT_RASTER;
    vyr::core::wcopy(s->raster_column_name, DB_COLUMN_NAME_LEN, vyr::core::wstr(list[e->raster_column].name));
  }
  // A single table whose entry has no valid shape position takes the second branch too, as joins
  // do.
  if (q->tables.size() == 1 && e->shape_column >= 0 && e->shape_column < n) {
    s->shape_column = int16_t(e->shape_column);
    list[e->shape_column].type = DB_CT_SHAPE;
  } else if (int rc = db_stream_mark_column_roles(s, n, nullptr, e, list)) {
    std::free(list);
    return rc;
  }
  // The state's XML columns: the statement kept for its execution returns their ids.
  if (q->prepare_deferred) db_stream_mark_xml_described(s, n, list, true, s->column_sql_types, s->column_sizes);
  else db_stream_mark_xml_described(s, n, list, true);
  // Counted after the roles are marked, since the marking itself can turn columns into shapes.
  int shapes = 0;
  for (int16_t i = 0; i < n; ++i)
    if (list[i].type == DB_CT_SHAPE) ++shapes;
  if (shapes > 1) {
    std::free(list);
    return QO_MULTIPLE_SPATIAL_COLUMNS;
  }
  if (layers) {
    *layers = static_cast<QO_LAYER**>(std::calloc(size_t(n), sizeof(QO_LAYER*)));
    if (!*layers) {
      std::free(list);
      return QO_OUT_OF_MEMORY;
    }
    // Entries of the other columns stay null.
    if (s->shape_column >= 0) (*layers)[s->shape_column] = s->common.layer;
  }
  // The stream takes the list only now, so every earlier failure frees it here; the caller
  // receives the same array, not a second copy.
  s->column_count = n;
  s->columns = list;
  *count = n;
  *defs = list;
  return 0;
}

}  // namespace vyr::sqlserver

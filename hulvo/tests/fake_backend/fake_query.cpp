// Query-stream exports of the fake back-end: a scripted result set.
//
// Settings: "query_columns" lists the described columns as "name:type[:size]" separated
// by commas (default "objectid:2,name:5:16,shape:8"); "query_rows" the number of rows
// (default 3). Row i (0-based) holds: integers i + 1, 64-bit integers (i + 1) * 2^33,
// doubles i + 0.5, texts "r<i>" (cut to the column size), dates day i + 1, shapes of
// "shape_bytes" bytes (default 12) of value i, long values of "blob_bytes" bytes (default
// 100) with byte k = (i + k) % 251, and NULL where "query_null_column" names the column
// on odd rows. "fetch_fail_row" makes the fetch of that row answer "fetch_fail_code".
// Each call is logged with its interesting arguments.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/backend/logfile.h>
#include <vyr/backend/registry.h>
#include <vyr/backend/statistics.h>
#include <vyr/backend/stream_query.h>
#include <vyr/backend/stream_spatial.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/layer.h>
#include <vyr/shape/shape.h>

#include "fake_internal.h"

using namespace fakebe;

namespace {

struct Column {
  std::string name;
  int32_t type = 2;
  int32_t size = 0;
};

struct Cursor {
  std::string sql;                      // the text prepared
  int64_t next = 0;                     // next row to fetch
  int64_t current = -1;                 // row of the last fetch
  std::map<int16_t, int64_t> blob_pos;  // bytes of each long column handed out
};

std::mutex g_query_mutex;
std::map<const DB_STREAM*, Cursor> g_cursors;

// A text for the call log; a null pointer shows as such.
std::string shown(const VYRWCHAR* w) { return w ? vyr::core::narrow(w) : "<null>"; }

std::vector<Column> columns() {
  std::vector<Column> out;
  std::stringstream all(text("query_columns", "objectid:2,name:5:16,shape:8"));
  std::string item;
  while (std::getline(all, item, ',')) {
    Column c;
    std::stringstream parts(item);
    std::string part;
    std::getline(parts, c.name, ':');
    if (std::getline(parts, part, ':')) c.type = std::atoi(part.c_str());
    if (std::getline(parts, part, ':')) c.size = std::atoi(part.c_str());
    out.push_back(c);
  }
  return out;
}

// The layer of shape columns: the same reference as the fake's layer lookups.
QO_LAYER* shape_layer() {
  static QO_LAYER layer;
  static KxCoordRef* ref = [] {
    KxCoordRef* r = nullptr;
    KxCoordRefCreate(&r);
    KxCoordRefSetOriginsUnits(r, -1000, -1000, 100, 0, 1, 0, 1);
    static char text[64] = "vyr test reference";
    r->description = text;
    return r;
  }();
  layer.layer_id = static_cast<int32_t>(num("layer_id", 1));
  layer.eflags = static_cast<int32_t>(num("layer_eflags", KX_TYPE_POINT_FLAG));
  layer.layer_mask = static_cast<int32_t>(num("layer_mask", 0));
  layer.coordref = ref;
  layer.secondary_coordref = ref;
  return &layer;
}

uint8_t blob_byte(int64_t row, int64_t k) { return uint8_t((row + k) % 251); }

}  // namespace

extern "C" {

VYR_EXPORT int DB_stream_prepare_sql(DB_STREAM* s, const VYRWCHAR* sql, int32_t) {
  record("DB_stream_prepare_sql " + shown(sql));
  std::lock_guard<std::mutex> lock(g_query_mutex);
  g_cursors[s] = Cursor{};
  g_cursors[s].sql = shown(sql);
  return result("DB_stream_prepare_sql");
}

// " read=<kind>/<state>/<lineage name> view=<registration>:<alias>:<row id>:<columns>"
// for each table read in a state; nothing for plain reads.
static std::string versioned_read(const DB_STATE_SELECT* state) {
  std::string out;
  for (int32_t i = 0; state && state->tables && i < state->table_count; ++i) {
    const DB_STATE_SELECT_TABLE& t = state->tables[i];
    if (t.registration_id == 0) continue;
    if (out.empty()) {
      auto t = [](const VYRWCHAR* w) { return w ? vyr::core::narrow(w) : std::string("null"); };
      out = " read=" + std::to_string(state->filter_type) + "/" + std::to_string(state->state_id) + "/" +
            std::to_string(state->lineage_name) + " lineage=" + t(state->lineage_text);
      // Difference reads: " diff=<state>/<lineage name> sub=<text> dsub=<text> past=<text>".
      if (state->filter_type > 2)
        out += " diff=" + std::to_string(state->difference_state_id) + "/" +
               std::to_string(state->difference_lineage_name) + " sub=" + t(state->source_only_text) +
               " dsub=" + t(state->difference_only_text) + " past=" + t(state->past_text);
    }
    std::string cols;
    for (int16_t c = 0; c < t.column_count; ++c) cols += (c ? "," : "") + vyr::core::narrow(t.columns[c]);
    out += " view=" + std::to_string(t.registration_id) + ":" + vyr::core::narrow(t.alias) + ":" + vyr::core::narrow(t.rowid_column) + ":" +
           cols;
  }
  return out;
}

VYR_EXPORT int DB_stream_init_query_layer(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* state,
                                          const DB_LOGFILE_INFO* log, const QO_LAYER*) {
  std::string t;
  for (int32_t i = 0; i < q->table_count; ++i) t += (i ? "," : "") + shown(q->tables[i]);
  std::string c;
  for (int32_t i = 0; i < q->column_count; ++i) c += (i ? "," : "") + shown(q->columns[i]);
  record("DB_stream_init_query_layer tables=" + t + " columns=" + c + " where=" + shown(q->where) +
         " kind=" + std::to_string(q->query_kind) + " state_tables=" + std::to_string(state ? state->table_count : -1) +
         " log=" + (log ? shown(log->name) : std::string("none")) + versioned_read(state));
  std::lock_guard<std::mutex> lock(g_query_mutex);
  g_cursors[s] = Cursor{};
  return result("DB_stream_init_query_layer");
}

VYR_EXPORT int DB_stream_describe_sql(DB_STREAM*, const DB_REGINFO*, int16_t* count, DB_COLUMN_DEF** defs,
                                      QO_LAYER*** layers, int32_t** extra) {
  int rc = answer("DB_stream_describe_sql");
  if (count) *count = 0;
  if (defs) *defs = nullptr;
  if (layers) *layers = nullptr;
  if (extra) *extra = nullptr;
  if (rc != 0) return rc;
  std::vector<Column> cols = columns();
  *count = int16_t(cols.size());
  if (defs) *defs = static_cast<DB_COLUMN_DEF*>(std::calloc(cols.size() + 1, sizeof(DB_COLUMN_DEF)));
  if (layers) *layers = static_cast<QO_LAYER**>(std::calloc(cols.size() + 1, sizeof(QO_LAYER*)));
  static thread_local std::vector<int32_t> extras;
  extras.assign(cols.size() + 1, 0);
  for (size_t i = 0; i < cols.size(); ++i) {
    if (defs) {
      set_wide((*defs)[i].name, DB_COLUMN_NAME_LEN, cols[i].name);
      (*defs)[i].type = cols[i].type;
      (*defs)[i].size = cols[i].size;
    }
    if (cols[i].type == DB_CT_SHAPE) {
      if (layers) (*layers)[i] = shape_layer();
      extras[i] = 40 + int32_t(i);
    }
  }
  if (extra) *extra = extras.data();
  return 0;
}

VYR_EXPORT int DB_stream_execute_query(DB_STREAM* s, int32_t log, int32_t rebuild, const DB_STATE_SELECT*,
                                       void**) {
  record("DB_stream_execute_query log=" + std::to_string(log) + " only=" + std::to_string(rebuild));
  const int rc = result("DB_stream_execute_query");
  std::lock_guard<std::mutex> lock(g_query_mutex);
  Cursor& c = g_cursors[s];
  // The set-up's updates of SERVER_CONFIG change the stored settings.
  if (rc == 0 && c.sql.find("'MAXBLOBSIZE'") != std::string::npos) fake_be_set_int("maxblobsize", -1);
  if (rc == 0 && c.sql.find("'CONNECTIONS'") != std::string::npos) fake_be_set_int("connections", 999999);
  const std::string sql = c.sql;
  c = Cursor{};
  c.sql = sql;
  return rc;
}

VYR_EXPORT int DB_stream_fetch_row(DB_STREAM* s, int32_t, void** values, int16_t* ind, int32_t* filter_results,
                                   int64_t* row_id) {
  int64_t i;
  {
    std::lock_guard<std::mutex> lock(g_query_mutex);
    Cursor& c = g_cursors[s];
    i = c.next;
    if (i >= num("query_rows", 3)) return QO_NO_MORE_ROWS;
    if (i == num("fetch_fail_row", -1)) return static_cast<int>(num("fetch_fail_code", QO_DB_IO_ERROR));
    c.next++;
    c.current = i;
    c.blob_pos.clear();
  }
  std::vector<Column> cols = columns();
  std::string null_column = text("query_null_column");
  int32_t shape_bytes = static_cast<int32_t>(num("shape_bytes", 12));
  for (size_t k = 0; k < cols.size(); ++k) {
    void* v = values[k];
    ind[k] = DB_IND_VALUE;
    if (cols[k].name == null_column && i % 2 == 1) {
      ind[k] = DB_IND_NULL;
      continue;
    }
    switch (cols[k].type) {
      case DB_CT_SMALLINT: *static_cast<int16_t*>(v) = int16_t(i + 1); break;
      case DB_CT_INTEGER: *static_cast<int32_t*>(v) = int32_t(i + 1); break;
      case DB_CT_INT64: *static_cast<int64_t*>(v) = (i + 1) << 33; break;
      case DB_CT_DOUBLE: *static_cast<double*>(v) = double(i) + 0.5; break;
      case DB_CT_FLOAT: *static_cast<float*>(v) = float(i) + 0.5f; break;
      case DB_CT_DATE: {
        auto* d = static_cast<DB_DATE_VALUE*>(v);
        *d = DB_DATE_VALUE{};
        d->tm_mday = int32_t(i % 28) + 1;
        d->tm_year = 126;
        break;
      }
      case DB_CT_STRING:
      case DB_CT_NSTRING:
      case DB_CT_UUID: {
        std::string t = "r" + std::to_string(i);
        if (cols[k].size > 0 && t.size() > size_t(cols[k].size)) t.resize(size_t(cols[k].size));
        set_wide(static_cast<VYRWCHAR*>(v), cols[k].size + 1, t);
        break;
      }
      case DB_CT_SHAPE: {
        auto* f = static_cast<COMPRESSED_FEATURE*>(v);
        MUB_comp_feature_alloc_by_size(f, 0, shape_bytes);
        std::memset(f->data, int(i % 256), size_t(shape_bytes));
        f->data_size = shape_bytes;
        f->fid = i + 1;
        break;
      }
      case DB_CT_BLOB:
      case DB_CT_CLOB:
      case DB_CT_NCLOB: static_cast<DB_BLOB_VALUE*>(v)->length = -1; break;  // read in pieces
      default: break;
    }
  }
  if (filter_results) filter_results[0] = 7;
  if (row_id) *row_id = i + 1;
  return 0;
}

VYR_EXPORT int DB_stream_get_blob_segment(DB_STREAM* s, int16_t column, int32_t size, int32_t* length,
                                          void* buffer) {
  record("DB_stream_get_blob_segment " + std::to_string(column));
  if (int rc = result("DB_stream_get_blob_segment")) return rc;
  int64_t total = num("blob_bytes", 100);
  std::lock_guard<std::mutex> lock(g_query_mutex);
  Cursor& c = g_cursors[s];
  int64_t& pos = c.blob_pos[column];
  int64_t take = total - pos < size ? total - pos : size;
  auto* out = static_cast<uint8_t*>(buffer);
  for (int64_t k = 0; k < take; ++k) out[k] = blob_byte(c.current, pos + k);
  pos += take;
  *length = int32_t(take);
  return 0;
}

VYR_EXPORT int DB_stream_set_spatial_constraints(DB_STREAM*, int16_t count, QO_FILTER* filters,
                                                 const int64_t* env, int32_t option) {
  std::string kinds;
  for (int16_t i = 0; i < count; ++i) kinds += " " + std::to_string(filters[i].filter_kind);
  record("DB_stream_set_spatial_constraints " + std::to_string(count) + kinds + " env=" + std::to_string(env[0]) +
         "," + std::to_string(env[1]) + "," + std::to_string(env[2]) + "," + std::to_string(env[3]) +
         " option=" + std::to_string(option));
  return count > 0 ? result("DB_stream_set_spatial_constraints") : 0;
}

VYR_EXPORT int DB_stream_set_srid_filter(DB_STREAM*, int32_t srid) {
  record("DB_stream_set_srid_filter " + std::to_string(srid));
  return result("DB_stream_set_srid_filter");
}

VYR_EXPORT int DB_stream_set_rowlocking(DB_STREAM*, int32_t flags, int32_t* report) {
  record("DB_stream_set_rowlocking " + std::to_string(flags));
  // "rowlocking_report" (or "rowlocking_indicator"): what the back-end reports for the mode.
  *report = static_cast<int32_t>(num("rowlocking_report", num("rowlocking_indicator", 0)));
  return result("DB_stream_set_rowlocking");
}

VYR_EXPORT void DB_reset_search_query(DB_STREAM*) { record("DB_reset_search_query"); }

}  // extern "C"

// Statistics: an envelope of 1, 2, 3, 4 and heights 5, 6; layer statistics with the count
// "stats_count"; column statistics 1.5 .. 4.5 over "stats_count" rows and two distinct
// integers 7 (3 rows) and 9 (1 row). Each answers its programmed result.
extern "C" {

VYR_EXPORT int DB_envelope_get_by_logfile(DB_INSTANCE* i, const QO_LAYER*, const DB_LOGFILE_INFO* log,
                                          const DB_QUERYINFO*, const DB_STATE_SELECT*, double env[4], double* zmin,
                                          double* zmax) {
  record("DB_envelope_get_by_logfile " + shown(log->name));
  env[0] = 10, env[1] = 20, env[2] = 30, env[3] = 40, *zmin = 50, *zmax = 60;
  return inst_answer("DB_envelope_get_by_logfile", i);
}

VYR_EXPORT int DB_layer_get_stats_by_logfile(DB_INSTANCE* i, int32_t layer_id, const DB_QUERYINFO*,
                                             const DB_STATE_SELECT*, const DB_LOGFILE_INFO*, DB_LAYER_STATS* st) {
  *st = DB_LAYER_STATS{};
  st->layer_id = layer_id;
  st->total_count = num("stats_count", 4);
  st->polygon_count = st->total_count;
  st->xmax = 9.5;
  return inst_answer("DB_layer_get_stats_by_logfile", i);
}

VYR_EXPORT int DB_table_calculate_stats_by_logfile(DB_INSTANCE* i, const VYRWCHAR* column, int32_t mask,
                                                   const DB_QUERYINFO*, const DB_STATE_SELECT*, const DB_LOGFILE_INFO*,
                                                   int32_t max_distinct, int32_t* column_size, DB_COLUMN_STATS* st) {
  record("DB_table_calculate_stats_by_logfile " + shown(column) + " " + std::to_string(mask) + " " +
         std::to_string(max_distinct));
  *st = DB_COLUMN_STATS{};
  st->row_count = num("stats_count", 4);
  st->minimum = 1.5, st->average = 2.5, st->maximum = 4.5, st->stddev = 0.5;
  *column_size = 0;
  if (mask & DB_STATS_DISTINCT) {
    // "stats_distinct_kind" 5 or 14: the texts "seven" and "nine" in a column of 12.
    st->distinct = static_cast<DB_DISTINCT_VALUES*>(std::calloc(1, sizeof(DB_DISTINCT_VALUES)));
    st->distinct->count = 2;
    st->distinct->kind = static_cast<int32_t>(num("stats_distinct_kind", DB_DISTINCT_INTEGER));
    st->distinct->entries = static_cast<DB_DISTINCT_ENTRY*>(std::calloc(2, sizeof(DB_DISTINCT_ENTRY)));
    st->distinct->entries[0].count = 3, st->distinct->entries[1].count = 1;
    if (st->distinct->kind == DB_DISTINCT_INTEGER) {
      st->distinct->entries[0].value.integer = 7, st->distinct->entries[1].value.integer = 9;
    } else {
      st->distinct->entries[0].value.text = vyr::core::wdup(u"seven");
      st->distinct->entries[1].value.text = vyr::core::wdup(u"nine");
      *column_size = 12;
    }
  }
  return inst_answer("DB_table_calculate_stats_by_logfile", i);
}

}  // extern "C"

#include "stream/hn_stream.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <new>

#include "vyr/backend_api.h"
#include "catalog/hn_names.h"
#include "catalog/hn_sref.h"
#include "connection/hn_dialect.h"
#include "stream/hn_columns.h"
#include "stream/hn_wkb.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_shapes.h"
#include "vyr/light/odbc/light_sref.h"
#include "vyr/light/odbc/light_types.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

#define HN_FAMILY "dbsql_io"

namespace vyr::hana {

namespace sql_stream {

constexpr int32_t kLayerDescriptionBytes = 1024;
// Pieces in which a long value is read.
constexpr size_t kPiece = 65536;

bool is_long(int32_t type) {
  return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB || type == DB_CT_SHAPE;
}

// Layer flags a search shape gives the stream's layer: a DBMS geometry type with a shape.
constexpr int32_t kFilterLayerFlags = 0x8000080;

// A reference the stream owns, with its text.
void free_coordref(KxCoordRef*& ref) {
  if (!ref) return;
  std::free(ref->description);
  ref->description = nullptr;
  KxCoordRefFree(ref);
  ref = nullptr;
}

// A copy of src the stream owns, its text its own.
int copy_coordref(const KxCoordRef* src, KxCoordRef** out) {
  *out = nullptr;
  KxCoordRef* copy = nullptr;
  if (int32_t krc = KxCoordRefCreate(&copy)) return MUB_map_shape_error_to_vyr(krc);
  if (int rc = light_coordref_duplicate_keeping_text(src, copy)) {
    free_coordref(copy);
    return rc;
  }
  *out = copy;
  return 0;
}

void free_filter(HnStreamSql& q) {
  if (q.filter_shape) {
    q.filter_shape->coordref = nullptr;
    MUB_comp_feature_free(q.filter_shape);
    std::free(q.filter_shape);
    q.filter_shape = nullptr;
  }
  free_coordref(q.filter_coordref);
  q.filter_set = false;
  q.filter_kind = q.filter_method = 0;
  std::fill(std::begin(q.filter_envelope), std::end(q.filter_envelope), 0.0);
}

// The markers the search shape takes ahead of the caller's: two points for the envelope
// test, one shape for a relation; -1 for a method the predicate has no text for.
int filter_markers(const HnStreamSql& q) {
  if (!q.filter_set) return 0;
  if (q.filter_method == 0) return 2;
  if (q.filter_method >= 2 && q.filter_method <= 8) return 1;
  return -1;
}

// A number with six decimals whatever the process's locale.
std::string fixed6(double v) {
  char number[400];
  auto r = std::to_chars(number, number + sizeof number, v, std::chars_format::fixed, 6);
  return std::string(number, r.ptr);
}

// "SRID=<srid>;POINT(<x> <y>)".
std::string ewkt_point(int32_t srid, double x, double y) {
  return "SRID=" + std::to_string(srid) + ";POINT(" + fixed6(x) + " " + fixed6(y) + ")";
}

void free_layer(DB_STREAM* s) {
  if (light_stream_layer_free(s->common.layer)) s->common.layer = nullptr;
}

// Gives the stream a layer record of its own for its shape column.
int make_layer(DB_STREAM* s) {
  if (s->common.layer) return 0;
  QO_LAYER* layer = nullptr;
  if (int rc = light_stream_layer_make(kLayerDescriptionBytes, &layer)) return rc;
  s->common.layer = layer;  // owned: freed at close
  KxCoordRef* ref = layer->coordref;
  KxCoordRefSetPrecision(ref, 64);
  ref->srid = -1;
  return 0;
}

// The reference the shapes of this execute are made in: the caller's, when it gave one,
// else the one of the SRID filter.
int prepare_reference(DB_STREAM* s) {
  HnStreamSql& q = *s->sql;
  if (q.reference_ready) return 0;
  KxCoordRef* ref = s->common.layer->coordref;
  int rc = q.coordref ? light_coordref_duplicate_keeping_text(q.coordref, ref)
                      : db_lookup_srid(s->common.instance, db_srid_from_dbms(q.srid_filter), ref);
  if (rc == 0) q.reference_ready = true;
  return rc;
}

// A caller's date as the text a timestamp marker takes.
std::u16string date_text(const DB_DATE_VALUE* d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d->tm_year + 1900, d->tm_mon + 1, d->tm_mday,
                d->tm_hour, d->tm_min, d->tm_sec);
  return std::u16string(text, text + std::strlen(text));
}

// A fetched "YYYY-MM-DD[ HH:MM:SS]" or "HH:MM:SS" as the caller's broken-down time.
void date_value(const std::u16string& text, DB_DATE_VALUE* out) {
  std::memset(out, 0, sizeof *out);
  out->tm_isdst = -1;
  const std::string t(text.begin(), text.end());
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  if (std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se) >= 3) {
    out->tm_year = y - 1900, out->tm_mon = mo - 1, out->tm_mday = d;
  } else {
    std::sscanf(t.c_str(), "%d:%d:%d", &h, &mi, &se);
  }
  out->tm_hour = h, out->tm_min = mi, out->tm_sec = se;
  if (!out->tm_mday) return;
  struct tm tmv {};
  tmv.tm_year = out->tm_year, tmv.tm_mon = out->tm_mon, tmv.tm_mday = out->tm_mday, tmv.tm_hour = 12;
  // Week day and year day of the calendar date (timegm never looks at the zone).
  time_t at = timegm(&tmv);
  struct tm back {};
  gmtime_r(&at, &back);
  out->tm_wday = back.tm_wday, out->tm_yday = back.tm_yday;
}

// The caller's parameters to markers first on.
int bind_parameters(DB_STREAM* s, int first = 1) {
  HnStreamSql& q = *s->sql;
  for (int i = 0; i < q.param_count; ++i) {
    const int marker = first + i;
    const DB_PARAM_VALUE& v = q.param_values[i];
    vyr::odbc::CliCursor& st = *q.statement;
    const int32_t type = q.param_defs[i].type;
    const bool null = v.indicator == DB_IND_NULL || !v.value;
    int rc = 0;
    switch (type) {
      case DB_CT_SMALLINT: rc = st.setInt(marker, null, null ? 0 : *static_cast<const int16_t*>(v.value)); break;
      case DB_CT_INTEGER: rc = st.setInt(marker, null, null ? 0 : *static_cast<const int32_t*>(v.value)); break;
      case DB_CT_INT64: rc = st.setInt64(marker, null, null ? 0 : *static_cast<const int64_t*>(v.value)); break;
      case DB_CT_FLOAT: rc = st.setDouble(marker, null, null ? 0 : *static_cast<const float*>(v.value)); break;
      case DB_CT_DOUBLE: rc = st.setDouble(marker, null, null ? 0 : *static_cast<const double*>(v.value)); break;
      case DB_CT_STRING:
      case DB_CT_NSTRING: rc = st.setWString(marker, null, null ? nullptr : static_cast<const VYRWCHAR*>(v.value)); break;
      case DB_CT_BLOB: {
        const auto* blob = null ? nullptr : static_cast<const DB_BLOB_VALUE*>(v.value);
        rc = st.setBlob(marker, null, blob ? std::span<const unsigned char>(blob->data, size_t(blob->length > 0 ? blob->length : 0))
                                           : std::span<const unsigned char>());
        break;
      }
      case DB_CT_DATE:
        rc = st.setWString(marker, null,
                           null ? nullptr : date_text(static_cast<const DB_DATE_VALUE*>(v.value)).c_str());
        break;
      default:
        if (null) {
          rc = st.setBlob(marker, 1, std::span<const unsigned char>());
          break;
        }
        MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR,
                         "db_stream_set_parameter_values::Invalid column data type (%d)\n", int(type));
        return QO_INVALID_COLUMN_KIND;
    }
    if (rc != 0) return db_stream_fail(s, rc);
  }
  return 0;
}

// The statement's markers: the search shape's, as bytes, ahead of the caller's.
int prepare(DB_STREAM* s) {
  HnStreamSql& q = *s->sql;
  const int filter = std::max(filter_markers(q), 0);
  std::vector<vyr::common::CursorParam> params(size_t(filter), db_marker(DB_CT_BLOB, 0));
  for (int i = 0; i < q.param_count; ++i) params.push_back(db_marker(q.param_defs[i].type, q.param_defs[i].size));
  if (int rc = db_stream_prepare_statement(s, q.text, params)) return rc;
  q.prepared_markers = q.param_count;
  q.prepared_filter_markers = filter;
  return 0;
}

// The search shape's values, made for this execute: two EWKT points of the envelope
// (clamped to the globe for 4326), or the shape as WKB.
int S_bind_ql_filter_parameters(DB_STREAM* s) {
  HnStreamSql& q = *s->sql;
  if (q.srid_filter == 4326) q.srid_filter = HN_SRID_4326;
  double* e = q.filter_envelope;
  if (q.srid_filter == HN_SRID_4326) {
    e[0] = std::max(e[0], -180.0), e[1] = std::max(e[1], -90.0);
    e[2] = std::min(e[2], 180.0), e[3] = std::min(e[3], 90.0);
  }
  vyr::odbc::CliCursor& st = *q.statement;
  auto bytes = [](const std::string& t) { return std::span(reinterpret_cast<const unsigned char*>(t.data()), t.size()); };
  int rc = 0;
  if (q.filter_method == 0) {
    rc = st.setBlob(1, 0, bytes(ewkt_point(q.srid_filter, e[0], e[1])));
    if (rc == 0) rc = st.setBlob(2, 0, bytes(ewkt_point(q.srid_filter, e[2], e[3])));
  } else {
    std::vector<uint8_t> wkb;
    if (int wrc = db_feature_to_wkb(q.filter_shape, q.filter_coordref, &wkb)) return wrc;
    rc = st.setBlob(1, 0, {wkb.data(), wkb.size()});
  }
  return rc == 0 ? 0 : db_stream_fail(s, rc);
}

// A whole long value of the current row (a text's as its wide units' bytes).
int read_long(DB_STREAM* s, int column, bool* is_null, std::vector<uint8_t>* out) {
  out->clear();
  HnStreamSql& q = *s->sql;
  for (;;) {
    const size_t at = out->size();
    out->resize(at + kPiece);
    int ind = 0;
    int32_t got = 0;
    if (int rc = q.statement->getBlobSegment(column + 1, int32_t(kPiece), &ind, &got, out->data() + at))
      return db_stream_fail(s, rc);
    *is_null = ind == vyr::common::kCursorNull;
    out->resize(at + size_t(got > 0 ? got : 0));
    if (*is_null || got <= 0) return 0;
  }
}

// A text or a date's text of the current row, whole.
int read_text(DB_STREAM* s, int column, bool* is_null, std::u16string* out) {
  std::vector<uint8_t> bytes;
  if (int rc = read_long(s, column, is_null, &bytes)) return rc;
  out->assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  return 0;
}

// The current row into the caller's values and indicators.
int copy_row(DB_STREAM* s, void** values, int16_t* indicators) {
  HnStreamSql& q = *s->sql;
  vyr::odbc::CliCursor& st = *q.statement;
  for (int i = 0; i < q.column_count; ++i) {
    const int32_t type = q.columns[i].type;
    void* to = values ? values[i] : nullptr;
    bool null = false;
    int rc = 0;
    q.long_offsets[i] = 0;
    if (is_long(type)) {
      rc = read_long(s, i, &null, &q.longs[i]);
      if (rc != 0) return rc;
      if (type == DB_CT_SHAPE) {
        if (!null && !q.longs[i].empty()) {
          if (!q.shape) return QO_INVALID_POINTER;
          if ((rc = prepare_reference(s)) != 0) return rc;
          q.shape->coordref = s->common.layer->coordref;
          rc = S_comp_feature_from_wkb(q.longs[i].data(), int64_t(q.longs[i].size()), s->common.layer, q.shape);
          if (rc != 0) {
            if (indicators) indicators[i] = DB_IND_NULL;
            return rc;
          }
        }
      } else if (to) {
        // The row carries the first piece; the rest goes by segments.
        auto* v = static_cast<DB_BLOB_VALUE*>(to);
        size_t n = null ? 0 : std::min(q.longs[i].size(), size_t(LIGHT_LONG_PIECE));
        if (v->capacity >= 0 && n > size_t(v->capacity)) n = size_t(v->capacity);
        if (n && v->data) std::memcpy(v->data, q.longs[i].data(), n);
        v->length = int32_t(n);
        q.long_offsets[i] = n;
      }
    } else if (type == DB_CT_SMALLINT || type == DB_CT_INTEGER || type == DB_CT_INT64) {
      int64_t v = 0;
      int ind = 0;
      rc = st.getInt64(i + 1, &ind, &v);
      null = ind == vyr::common::kCursorNull;
      if (rc == 0 && !null && to) {
        if (type == DB_CT_SMALLINT) *static_cast<int16_t*>(to) = int16_t(v);
        if (type == DB_CT_INTEGER) *static_cast<int32_t*>(to) = int32_t(v);
        if (type == DB_CT_INT64) *static_cast<int64_t*>(to) = v;
      }
    } else if (type == DB_CT_FLOAT || type == DB_CT_DOUBLE) {
      double v = 0;
      int ind = 0;
      rc = st.getDouble(i + 1, &ind, &v);
      null = ind == vyr::common::kCursorNull;
      if (rc == 0 && !null && to) {
        if (type == DB_CT_FLOAT) *static_cast<float*>(to) = float(v);
        if (type == DB_CT_DOUBLE) *static_cast<double*>(to) = v;
      }
    } else if (type == DB_CT_STRING || type == DB_CT_NSTRING || type == DB_CT_DATE) {
      std::u16string v;
      rc = read_text(s, i, &null, &v);
      if (rc == 0 && !null && to) {
        if (type == DB_CT_DATE) {
          date_value(v, static_cast<DB_DATE_VALUE*>(to));
        } else {
          // The caller's buffer holds the column's size and a terminator.
          const size_t n = std::min(v.size(), size_t(q.columns[i].size > 0 ? q.columns[i].size : 0));
          std::memcpy(to, v.data(), n * sizeof(VYRWCHAR));
          static_cast<VYRWCHAR*>(to)[n] = 0;
        }
      }
    } else {
      null = true;  // a type the client cannot take
    }
    if (rc != 0) return db_stream_fail(s, rc);
    if (indicators) indicators[i] = null ? DB_IND_NULL : DB_IND_VALUE;
  }
  return 0;
}

}  // namespace sql_stream

HnStreamSql::HnStreamSql(DB_INSTANCE*) {}

HnStreamSql::~HnStreamSql() { release(); }

void HnStreamSql::release() {
  statement.reset();
  text.clear();
  prepared_markers = -1;
  param_count = 0;
  param_defs = nullptr;
  param_values = nullptr;
  column_count = 0;
  columns = nullptr;
  storage_kinds.clear();
  shape_column = -1;
  shape = nullptr;
  srid_filter = -1;
  sql_stream::free_coordref(coordref);
  sql_stream::free_filter(*this);
  prepared_filter_markers = 0;
  reference_ready = false;
  row_current = false;
  edit_table.clear();
  rowid_column.clear();
  update_prepared = delete_prepared = false;
  delete_condition.clear();
  longs.clear();
  long_offsets.clear();
}

int db_stream_make_layer(DB_STREAM* stream) { return sql_stream::make_layer(stream); }

int db_stream_bind_parameters(DB_STREAM* stream) { return sql_stream::bind_parameters(stream); }

HnStreamSql* db_stream_sql(DB_STREAM* stream) {
  if (!stream->sql && stream->common.instance)
    stream->sql = new (std::nothrow) HnStreamSql(stream->common.instance);
  return stream->sql;
}

int db_stream_fail(DB_STREAM*, int rc) { return rc ? rc : QO_DB_IO_ERROR; }

vyr::common::CursorParam db_marker(int32_t type, int32_t size) {
  switch (type) {
    case DB_CT_SMALLINT:
    case DB_CT_INTEGER: return {DB_CT_INTEGER, 0};
    case DB_CT_INT64: return {DB_CT_INT64, 0};
    case DB_CT_FLOAT:
    case DB_CT_DOUBLE: return {DB_CT_DOUBLE, 0};
    case DB_CT_STRING:
    case DB_CT_NSTRING:
    case DB_CT_DATE: return {DB_CT_NSTRING, size > 0 ? size : 0};
    default: return {DB_CT_BLOB, 0};
  }
}

int db_stream_prepare_statement(DB_STREAM* stream, const std::u16string& sql,
                                std::span<const vyr::common::CursorParam> params) {
  HnStreamSql& q = *stream->sql;
  DB_INSTANCE* inst = stream->common.instance;
  if (!q.statement) {
    q.statement.reset(new (std::nothrow) vyr::odbc::CliCursor);
    if (!q.statement) return QO_OUT_OF_MEMORY;
  }
  if (int rc = q.statement->prepareWithParams(inst, stream, sql, params)) return db_stream_fail(stream, rc);
  // The columns as the stream reads them, whatever the cursor would make of the driver's
  // types (a geometry, say).
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  const DB_XERR kept = inst->common.xerr;
  if (db_describe_columns(inst, *q.statement, &n, &defs) != 0) {
    inst->common.xerr = kept;
    return 0;
  }
  std::vector<vyr::common::CursorParam> read_as;
  for (int16_t i = 0; i < n; ++i) {
    switch (defs[i].type) {
      case DB_CT_SMALLINT:
      case DB_CT_INTEGER:
      case DB_CT_INT64: read_as.push_back({DB_CT_INT64, 0}); break;
      case DB_CT_FLOAT:
      case DB_CT_DOUBLE: read_as.push_back({DB_CT_DOUBLE, 0}); break;
      case DB_CT_STRING:
      case DB_CT_NSTRING:
      case DB_CT_DATE: read_as.push_back({DB_CT_NCLOB, 0}); break;
      default: read_as.push_back({DB_CT_BLOB, 0}); break;
    }
  }
  std::free(defs);
  return q.statement->readColumnsAs(read_as);
}

}  // namespace vyr::hana

using namespace vyr::hana;

extern "C" {

int DB_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                   const DB_STREAM_OPTIONS* options) {
  if (!out || !inst) return QO_INVALID_POINTER;
  *out = nullptr;
  auto* s = static_cast<DB_STREAM*>(std::calloc(1, sizeof(DB_STREAM)));
  if (!s) return QO_OUT_OF_MEMORY;
  s->sql = new (std::nothrow) HnStreamSql(inst);
  if (!s->sql) {
    std::free(s);
    return QO_OUT_OF_MEMORY;
  }
  db_common_stream_state_init(&s->common, inst);
  s->user = caller && caller->user ? caller->user : inst->current_user;
  if (options) s->options = *options;
  *out = s;
  return HN_EXIT(inst, 0);
}

void DB_stream_set_parameter_info(DB_STREAM* stream, int16_t count, DB_INPUT_DESC* defs, void* values) {
  if (!stream || !db_stream_sql(stream)) return;
  HnStreamSql& q = *stream->sql;
  q.param_count = count > 0 && defs && values ? count : 0;
  q.param_defs = defs;
  q.param_values = static_cast<DB_PARAM_VALUE*>(values);
  HN_EXIT_VOID(stream);
}

int DB_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql, int32_t) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream) || !sql) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  vyr_xerr_clear(&inst->common.xerr);
  DB_stream_clear_xerr(stream);
  LIGHT_CONNECTION* c = &inst->conn;
  if (c->sql_trace || c->exit_trace_always)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "INFO    db_stream_prepare_sql { .\\dbsql_io[%d] }\n\n{ %U }\n\n",
                     __LINE__, sql);
  HnStreamSql& q = *stream->sql;
  // The last statement's columns and values belong to it alone.
  q.column_count = 0;
  q.columns = nullptr;
  q.shape_column = -1;
  q.shape = nullptr;
  q.row_current = false;
  q.text = sql;
  return HN_EXIT(stream, sql_stream::prepare(stream));
}

int DB_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO*, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream) || !count || !defs) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  vyr_xerr_clear(&inst->common.xerr);
  DB_stream_clear_xerr(stream);
  HnStreamSql& q = *stream->sql;
  *defs = nullptr;
  *count = 0;
  if (layers) *layers = nullptr;
  if (spatial_kinds) *spatial_kinds = nullptr;
  if (!q.statement || q.prepared_markers < 0) return HN_EXIT(stream, QO_STREAM_NOT_PREPARED);
  int16_t n = 0;
  if (int rc = db_describe_columns(inst, *q.statement, &n, defs)) {
    stream->common.xerr = inst->common.xerr;
    return HN_EXIT(stream, rc);
  }
  q.column_count = n;
  q.columns = *defs;
  q.storage_kinds.assign(size_t(n), 0);
  q.longs.assign(size_t(n), {});
  q.long_offsets.assign(size_t(n), 0);
  int shapes = 0;
  for (int i = 0; i < n; ++i) {
    (*defs)[i].rowid_kind = 3;
    if ((*defs)[i].type != DB_CT_SHAPE) continue;
    ++shapes;
    q.shape_column = int16_t(i);
    q.storage_kinds[size_t(i)] = HN_STORAGE_ST_GEOMETRY;
  }
  if (shapes > 1) return HN_EXIT(stream, QO_MULTIPLE_SPATIAL_COLUMNS);
  if (shapes == 1) {
    if (int rc = sql_stream::make_layer(stream)) return HN_EXIT(stream, rc);
  }
  if (layers) {
    *layers = static_cast<QO_LAYER**>(std::calloc(size_t(n), sizeof(QO_LAYER*)));
    if (!*layers) return HN_EXIT(stream, QO_OUT_OF_MEMORY);
    if (q.shape_column >= 0) (*layers)[q.shape_column] = stream->common.layer;
  }
  if (spatial_kinds) *spatial_kinds = q.storage_kinds.data();
  *count = n;
  return HN_EXIT(stream, 0);
}

int DB_stream_execute_query(DB_STREAM* stream, int32_t, int32_t, const DB_STATE_SELECT*, void** values) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.instance->common.xerr);
  DB_stream_clear_xerr(stream);
  HnStreamSql& q = *stream->sql;
  if (!q.statement || q.prepared_markers < 0) return HN_EXIT(stream, QO_STREAM_NOT_PREPARED);
  // A search method the predicate has no text for binds nothing.
  const int filter = sql_stream::filter_markers(q);
  if (filter < 0) return HN_EXIT(stream, QO_INVALID_PARAM_VALUE);
  // Parameters described, or a search shape set, after the prepare: the markers take
  // their types now.
  if (q.prepared_markers != q.param_count || q.prepared_filter_markers != filter) {
    if (int rc = sql_stream::prepare(stream)) return HN_EXIT(stream, rc);
  }
  if (q.shape_column >= 0) q.shape = values ? static_cast<COMPRESSED_FEATURE*>(values[q.shape_column]) : nullptr;
  // The first shape of this execute finds its reference again.
  q.reference_ready = false;
  // Every execute sends the search shape's values again, then the caller's after them.
  if (filter > 0) {
    if (int rc = sql_stream::S_bind_ql_filter_parameters(stream)) return HN_EXIT(stream, rc);
  }
  if (int rc = sql_stream::bind_parameters(stream, 1 + filter)) return HN_EXIT(stream, rc);
  int rc = q.statement->execute();
  q.row_current = rc == 0 && q.column_count > 0;
  if (rc == QO_NO_MORE_ROWS) return HN_EXIT(stream, 0);
  if (rc != 0) return HN_EXIT(stream, db_stream_fail(stream, rc));
  return HN_EXIT(stream, 0);
}

int DB_stream_fetch_row(DB_STREAM* stream, int32_t, void** values, int16_t* indicators, int32_t*, int64_t* row_id) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.instance->common.xerr);
  DB_stream_clear_xerr(stream);
  if (row_id) *row_id = -1;  // SQL streams have no row ids
  HnStreamSql& q = *stream->sql;
  if (!q.statement || q.column_count <= 0) return HN_EXIT(stream, QO_STREAM_NOT_PREPARED);
  if (!q.row_current) {
    int rc = q.statement->fetch();
    if (rc == QO_NO_MORE_ROWS) return HN_EXIT(stream, rc);
    if (rc != 0) return HN_EXIT(stream, db_stream_fail(stream, rc));
  }
  q.row_current = false;
  return HN_EXIT(stream, sql_stream::copy_row(stream, values, indicators));
}

int DB_stream_get_blob_segment(DB_STREAM* stream, int16_t column, int32_t size, int32_t* length, void* buffer) {
  if (!stream || !db_stream_sql(stream) || !length) return QO_INVALID_POINTER;
  *length = 0;
  HnStreamSql& q = *stream->sql;
  if (column < 0 || column >= q.column_count || size_t(column) >= q.longs.size() || !buffer || size <= 0) return 0;
  const std::vector<uint8_t>& whole = q.longs[size_t(column)];
  size_t& offset = q.long_offsets[size_t(column)];
  const size_t n = std::min(size_t(size), whole.size() > offset ? whole.size() - offset : 0);
  if (n) std::memcpy(buffer, whole.data() + offset, n);
  offset += n;
  *length = int32_t(n);
  return 0;
}

// The DBMS numbers SRID 4326 as its planar twin.
int DB_stream_set_srid_filter(DB_STREAM* stream, int32_t srid) {
  if (!stream || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  stream->sql->srid_filter = db_srid_to_dbms(srid);
  stream->sql->reference_ready = false;
  return 0;
}

int DB_stream_set_coordref(DB_STREAM* stream, int16_t column, KxCoordRef* coordref) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream) || !coordref) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  HnStreamSql& q = *stream->sql;
  if (q.column_count > 0 && (column < 0 || column >= q.column_count || q.columns[column].type != DB_CT_SHAPE))
    return HN_EXIT(stream, QO_INVALID_COLUMN_TYPE);
  // The caller keeps its record: the stream holds a copy with its own text.
  KxCoordRef* copy = nullptr;
  if (int rc = sql_stream::copy_coordref(coordref, &copy)) return HN_EXIT(stream, rc);
  sql_stream::free_coordref(q.coordref);
  q.coordref = copy;
  q.reference_ready = false;
  return HN_EXIT(stream, 0);
}

// The stream's own search shape: a copy in the shape's reference with the given SRID,
// and its envelope in plane units; the execute binds it ahead of the caller's values.
// The method is checked at execute; the other filter values are not used here.
int DB_stream_set_spatial_filter_shape(DB_STREAM* stream, int32_t kind, int32_t method, int32_t srid, int32_t,
                                       int32_t, int32_t, const double*, const double*, COMPRESSED_FEATURE* shape) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream) || !shape || !shape->coordref)
    return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  HnStreamSql& q = *stream->sql;
  if (int rc = sql_stream::make_layer(stream)) return HN_EXIT(stream, rc);
  QO_LAYER* layer = stream->common.layer;
  KxCoordRef* ref = nullptr;
  if (int rc = sql_stream::copy_coordref(shape->coordref, &ref)) return HN_EXIT(stream, rc);
  KxCoordRefSetPrecision(ref, 64);
  ref->srid = srid;
  auto fail = [&](int rc) {
    sql_stream::free_coordref(ref);
    return HN_EXIT(stream, rc);
  };
  // A shape off the wire holds its transfer form only.
  int rc = KxsShapeIsActive(shape) ? 0 : MUB_feature_uncompress(1, shape, layer);
  if (rc == 0) rc = MUB_calc_notransmit_fields(shape);
  if (rc != 0) return fail(MUB_map_shape_error_to_vyr(rc));
  const int64_t system[4] = {shape->minx, shape->miny, shape->maxx, shape->maxy};
  double envelope[4] = {};
  if (int32_t krc = KxsEnvelopeToPlane(ref, system, envelope)) return fail(MUB_map_shape_error_to_vyr(krc));
  auto* copy = static_cast<COMPRESSED_FEATURE*>(std::calloc(1, sizeof(COMPRESSED_FEATURE)));
  if (!copy) return fail(QO_OUT_OF_MEMORY);
  KxsShapeInit(ref, copy);
  int32_t krc = MUB_comp_feature_alloc2(copy, shape);
  if (krc == 0) krc = KxsShapeMemcpy(copy, shape);
  if (krc != 0) {
    rc = MUB_map_shape_error_to_vyr(krc);
    MUB_print_vyrerr(stream->common.instance->common.log, VYR_LOG_ERROR,
                     "DB_stream_set_spatial_filter_shape: Error copying shape to compressed feature, rc = %d.\n\n", rc);
    copy->coordref = nullptr;
    MUB_comp_feature_free(copy);
    std::free(copy);
    return fail(rc);
  }
  // A second search shape replaces the first.
  sql_stream::free_filter(q);
  q.filter_shape = copy;
  q.filter_coordref = ref;
  std::copy(envelope, envelope + 4, q.filter_envelope);
  q.filter_kind = kind;
  q.filter_method = method;
  q.filter_set = true;
  q.srid_filter = db_srid_to_dbms(srid);
  q.reference_ready = false;
  layer->eflags |= sql_stream::kFilterLayerFlags;
  return HN_EXIT(stream, 0);
}

// The identity value the session's last insert took.
int DB_stream_get_last_aincr_id(DB_STREAM* stream, int64_t* value) {
  if (!stream || !stream->common.instance || !value) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  *value = 0;
  int64_t found = 0;
  int indicator = 0;
  const vyr::common::CursorParam columns[] = {{DB_CT_INT64, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, u"SELECT CURRENT_IDENTITY_VALUE() FROM dummy");
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt64(1, &indicator, &found);
  cursor.close();
  if (rc == 0 || rc == QO_NO_MORE_ROWS) {
    if (rc == 0 && indicator != vyr::common::kCursorNull) *value = found;
    return HN_EXIT(stream, rc);
  }
  return HN_EXIT(stream, QO_DB_IO_ERROR);
}

// The mode, the table split into owner and name, and the key column; no trace line.
int DB_stream_set_noreg_dml_mode(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  if (!stream || !db_stream_sql(stream)) return 0;
  HnStreamSql& q = *stream->sql;
  // A refused name leaves the stream as it was; the key is handed back in a name record,
  // and cut there it would be another column.
  if (column && vyr::core::wlen(column) > HN_NAME_LEN - 1) return QO_NAME_TOO_LONG;
  if (table && stream->common.instance) {
    VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
    if (int rc = db_parse_table_name(stream->common.instance, table, stream->common.instance->current_user, nullptr,
                                     owner, name))
      return rc;
    q.edit_table = vyr::core::wstr(owner) + u"." + name;
  }
  stream->noreg_dml_mode = mode;
  q.rowid_column = column ? vyr::core::wstr(column) : u"";
  return 0;
}

int DB_stream_set_noreg_insert_mode(DB_STREAM* stream, int32_t mode) {
  if (!stream) return 0;
  stream->noreg_insert_mode = mode;
  return HN_EXIT(stream, 0);
}

int DB_stream_set_operation_mode(DB_STREAM* stream, int32_t mode) {
  if (!stream) return QO_INVALID_POINTER;
  int rc = 0;
  if (static_cast<uint32_t>(mode) > 3)
    rc = QO_INVALID_PARAM_VALUE;
  else if (mode == 2)
    rc = QO_FUNCTION_NOT_SUPPORTED;
  else
    stream->operation_mode = mode;
  return HN_EXIT(stream, rc);
}

// A full release (free_all) lets go of the statement block too: the server frees the
// record after it.
int DB_stream_close(DB_STREAM* stream, int32_t, int32_t free_all) {
  if (!stream) return 0;
  if (stream->sql) stream->sql->release();
  if (free_all) {
    delete stream->sql;
    stream->sql = nullptr;
  }
  sql_stream::free_layer(stream);
  stream->noreg_insert_mode = stream->noreg_dml_mode = stream->operation_mode = 0;
  HN_EXIT_VOID(stream);
  return 0;
}

// The caller frees the record itself; the stream frees what it holds.
int DB_stream_free(DB_STREAM* stream) {
  if (!stream) return 0;
  return DB_stream_close(stream, 1, 1);
}

int DB_row_lock_is_enable(const DB_REGINFO*, int32_t* code) {
  if (code) *code = QO_FUNCTION_NOT_SUPPORTED;
  return 0;
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only

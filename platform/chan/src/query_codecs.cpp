// Query descriptions, constructs, spatial filters, parameters and out-of-band rows.
// A record is the sequence of its values in the channel's encoding (codec.h).
#include <vyr/chan/query_codecs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <vyr/chan/shape_records.h>
#include <vyr/errors.h>
#include <vyr/raster_records.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "channel_impl.h"
#include "field_table.h"

using namespace vyr::chan;

namespace {

constexpr size_t kChunk = 65536;

// A record read whole with a memory shortage or refusal to report after its last byte.
struct Late {
  int32_t code = 0;
  void defer(int32_t rc) {
    if (code == 0) code = rc;
  }
};

size_t wlen(const VYRWCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// A text read; -999 is deferred, any other failure returned.
int32_t read_text(VYR_CHANNEL* ch, VYRWCHAR** out, Late& late) {
  int32_t rc = CH_read_dynamic_string(ch, out);
  if (rc == QO_CORE_OUT_OF_MEMORY) {
    late.defer(rc);
    return 0;
  }
  return rc;
}

// A list count: nothing would tell how much follows a count out of range, so the channel
// cannot stay in step.
int32_t read_count32(VYR_CHANNEL* ch, int32_t* n) {
  if (CH_read_long(ch, n)) return QO_NET_FAILURE;
  if (*n < 0 || *n > CH_LIST_MAX) return ch->fail();
  return 0;
}
int32_t read_count16(VYR_CHANNEL* ch, int16_t* n) {
  if (CH_read_short(ch, n)) return QO_NET_FAILURE;
  if (*n < 0) return ch->fail();
  return 0;
}

// `count` texts into a new array (null when the array cannot be had: the texts are then
// read and dropped).
int32_t read_text_list(VYR_CHANNEL* ch, int32_t count, VYRWCHAR*** out, Late& late) {
  *out = nullptr;
  if (count == 0) return 0;
  auto** list = static_cast<VYRWCHAR**>(std::calloc(size_t(count), sizeof(VYRWCHAR*)));
  if (!list) late.defer(QO_CORE_OUT_OF_MEMORY);
  *out = list;
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR* s = nullptr;
    int32_t rc = read_text(ch, &s, late);
    if (list) list[i] = s;
    else std::free(s);
    if (rc) return rc;
  }
  return 0;
}

void free_text_list(int32_t count, const VYRWCHAR* const* list) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) std::free(const_cast<VYRWCHAR*>(list[i]));
  std::free(const_cast<VYRWCHAR**>(list));
}

bool list_ok(int32_t count, const void* list) {
  return count >= 0 && count <= CH_LIST_MAX && (count == 0 || list);
}

void put_text(Sink& s, const VYRWCHAR* w) { s.wstr(w, w ? wlen(w) : 0); }
void put_text_list(Sink& s, int32_t count, const VYRWCHAR* const* list) {
  s.i32(count);
  for (int32_t i = 0; i < count; ++i) put_text(s, list[i]);
}

bool long_value(int32_t type) {
  return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB;
}
bool text_value(int32_t type) {
  return type == DB_CT_STRING || type == DB_CT_UUID || type == DB_CT_NSTRING;
}

// Bytes whose 32-bit length the caller has read, into a value that grows only with the
// bytes that arrive (a false length cannot make us allocate). -999 deferred: the bytes
// are then read and dropped.
bool get_bytes_into(VYR_CHANNEL* ch, uint32_t n, DB_BLOB_VALUE* v, Late& late) {
  bool no_memory = false;
  v->length = 0;
  for (size_t have = 0; have < n;) {
    size_t take = n - have < kChunk ? n - have : kChunk;
    if (!no_memory && have + take > size_t(v->capacity)) {
      size_t want = size_t(v->capacity) * 2;
      if (want < have + take) want = have + take;
      if (want > n) want = n;
      void* q = std::realloc(v->data, want);
      if (!q) {
        no_memory = true;
      } else {
        v->data = static_cast<uint8_t*>(q);
        v->capacity = int32_t(want);
      }
    }
    if (no_memory ? !ch->skip(take) : !ch->get(v->data + have, take)) return false;
    have += take;
  }
  if (no_memory) late.defer(QO_CORE_OUT_OF_MEMORY);
  else v->length = int32_t(n);
  return true;
}

int32_t put_bytes(VYR_CHANNEL* ch, const void* data, int32_t length) {
  if (length < 0 || (length > 0 && !data)) return QO_INVALID_PARAM_VALUE;
  int32_t rc = CH_write_long(ch, length);
  if (rc) return rc;
  return length == 0 || ch->put(data, size_t(length)) ? 0 : ch->fail();
}

void date_to_tm(const DB_DATE_VALUE& d, struct tm& t) {
  std::memset(&t, 0, sizeof t);
  t.tm_sec = d.tm_sec, t.tm_min = d.tm_min, t.tm_hour = d.tm_hour, t.tm_mday = d.tm_mday;
  t.tm_mon = d.tm_mon, t.tm_year = d.tm_year, t.tm_wday = d.tm_wday, t.tm_yday = d.tm_yday;
  t.tm_isdst = d.tm_isdst;
}
void tm_to_date(const struct tm& t, DB_DATE_VALUE& d) {
  d.tm_sec = t.tm_sec, d.tm_min = t.tm_min, d.tm_hour = t.tm_hour, d.tm_mday = t.tm_mday;
  d.tm_mon = t.tm_mon, d.tm_year = t.tm_year, d.tm_wday = t.tm_wday, d.tm_yday = t.tm_yday;
  d.tm_isdst = t.tm_isdst;
}

// ---- filters --------------------------------------------------------------------------

bool filter_ok(const QO_FILTER& f) {
  auto within = [](const VYRWCHAR* s, size_t cap) {
    for (size_t i = 0; i < cap; ++i)
      if (!s[i]) return true;
    return false;
  };
  if (!within(f.table, QO_FILTER_TABLE_LEN) || !within(f.column, QO_FILTER_COLUMN_LEN)) return false;
  if (!std::memchr(f.relation, 0, sizeof f.relation)) return false;
  if (f.filter_kind == QO_FILTER_KIND_SHAPE) return f.shape && f.shape->coordref;
  return f.filter_kind == QO_FILTER_KIND_ROW;
}

void free_filter_shape(COMPRESSED_FEATURE* shape) {
  if (!shape) return;
  KxCoordRef* ref = shape->coordref;
  MUB_comp_feature_free(shape);
  std::free(shape);
  if (ref) {
    std::free(ref->description);
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
}

// The shape of a kind-1 filter: its verification mark, reference and transfer form.
int32_t read_filter_shape(VYR_CHANNEL* ch, QO_FILTER& f, Late& late) {
  int32_t flags = 0;
  if (CH_read_long(ch, &flags)) return QO_NET_FAILURE;
  KxCoordRef* ref = nullptr;
  char* text = static_cast<char*>(std::calloc(CH_COORDREF_TEXT_MAX, 1));
  auto* shape = static_cast<COMPRESSED_FEATURE*>(std::calloc(1, sizeof(COMPRESSED_FEATURE)));
  if (!text || !shape || KxCoordRefCreate(&ref) != 0 || !ref) {
    std::free(text);
    std::free(shape);
    if (ref) KxCoordRefFree(ref);
    late.defer(QO_CORE_OUT_OF_MEMORY);
    // Read into scratch records and drop them.
    std::vector<char> scratch_text(CH_COORDREF_TEXT_MAX);
    KxCoordRef scratch_ref{};
    scratch_ref.description = scratch_text.data();
    COMPRESSED_FEATURE scratch{};
    int32_t rc = CH_read_coordref(ch, &scratch_ref, CH_COORDREF_TEXT_MAX);
    if (rc == 0) rc = CH_read_compressed_feature(ch, &scratch);
    std::free(scratch.data);
    if (rc == QO_CORE_OUT_OF_MEMORY) rc = 0;
    return rc;
  }
  ref->description = text;
  KxsShapeInit(ref, shape);
  f.shape = shape;  // owned by the filter from here on, for the caller's free
  int32_t rc = CH_read_coordref(ch, ref, CH_COORDREF_TEXT_MAX);
  if (rc) return rc;
  rc = CH_read_compressed_feature(ch, shape);
  if (rc == QO_CORE_OUT_OF_MEMORY) {
    late.defer(rc);
    rc = 0;
  }
  shape->coordref = ref;
  if (flags & KX_SF_VERIFY) shape->flags |= KX_SF_VERIFY;
  return rc;
}

// ---- parameter values --------------------------------------------------------------

size_t param_holder_size(int32_t type) {
  switch (type) {
    case DB_CT_SMALLINT: return sizeof(int16_t);
    case DB_CT_INTEGER: return sizeof(int32_t);
    case DB_CT_FLOAT: return sizeof(float);
    case DB_CT_DOUBLE: return sizeof(double);
    case DB_CT_INT64: return sizeof(int64_t);
    case DB_CT_DATE: return sizeof(DB_DATE_VALUE);
    case DB_CT_BLOB:
    case DB_CT_CLOB: return sizeof(DB_BLOB_VALUE);
    default: return 0;
  }
}

bool param_type_ok(int32_t type) { return text_value(type) || param_holder_size(type) > 0; }

// ---- row values ---------------------------------------------------------------------

int32_t write_value(VYR_CHANNEL* ch, const DB_COLUMN_DEF& def, const void* v) {
  switch (def.type) {
    case DB_CT_SMALLINT: return CH_write_short(ch, *static_cast<const int16_t*>(v));
    case DB_CT_INTEGER: return CH_write_long(ch, *static_cast<const int32_t*>(v));
    case DB_CT_RASTER: return CH_write_long(ch, static_cast<const QO_RASTERATTR*>(v)->raster_id);
    case DB_CT_FLOAT: return CH_write_float(ch, *static_cast<const float*>(v));
    case DB_CT_DOUBLE: return CH_write_lfloat(ch, *static_cast<const double*>(v));
    case DB_CT_INT64: return CH_write_int64(ch, *static_cast<const int64_t*>(v));
    case DB_CT_DATE: {
      struct tm t;
      date_to_tm(*static_cast<const DB_DATE_VALUE*>(v), t);
      return CH_write_date(ch, &t);
    }
    case DB_CT_SHAPE: return CH_write_compressed_feature(ch, static_cast<const COMPRESSED_FEATURE*>(v));
    case DB_CT_XML: {
      const auto* b = static_cast<const DB_BLOB_VALUE*>(v);
      return put_bytes(ch, b->data, b->length);
    }
    default:
      if (text_value(def.type)) return CH_write_dynamic_string(ch, static_cast<const VYRWCHAR*>(v));
      return 0;  // a column only reported as present or NULL
  }
}

// A value's checks before anything of the row is written.
bool value_ok(const DB_COLUMN_DEF& def, const void* v) {
  if (!v) return false;
  if (text_value(def.type)) {
    const auto* w = static_cast<const VYRWCHAR*>(v);
    size_t cap = size_t(def.size > 0 ? def.size : 0) + 1;
    for (size_t i = 0; i < cap; ++i)
      if (!w[i]) return true;
    return false;
  }
  if (def.type == DB_CT_XML) {
    const auto* b = static_cast<const DB_BLOB_VALUE*>(v);
    return b->length >= 0 && (b->length == 0 || b->data);
  }
  if (def.type == DB_CT_SHAPE) {
    const auto* f = static_cast<const COMPRESSED_FEATURE*>(v);
    return f->data_size >= 0 && (f->data_size == 0 || f->data) && f->data_size <= CH_FEATURE_MAX_BYTES;
  }
  return true;
}

int32_t read_value(VYR_CHANNEL* ch, const DB_COLUMN_DEF& def, void* v, Late& late) {
  switch (def.type) {
    case DB_CT_SMALLINT: return CH_read_short(ch, static_cast<int16_t*>(v));
    case DB_CT_INTEGER: return CH_read_long(ch, static_cast<int32_t*>(v));
    case DB_CT_RASTER: return CH_read_long(ch, &static_cast<QO_RASTERATTR*>(v)->raster_id);
    case DB_CT_FLOAT: return CH_read_float(ch, static_cast<float*>(v));
    case DB_CT_DOUBLE: return CH_read_lfloat(ch, static_cast<double*>(v));
    case DB_CT_INT64: return CH_read_int64(ch, static_cast<int64_t*>(v));
    case DB_CT_DATE: {
      struct tm t;
      int32_t rc = CH_read_date(ch, &t);
      if (rc == 0) tm_to_date(t, *static_cast<DB_DATE_VALUE*>(v));
      return rc;
    }
    case DB_CT_SHAPE: {
      int32_t rc = CH_read_compressed_feature(ch, static_cast<COMPRESSED_FEATURE*>(v));
      if (rc == QO_CORE_OUT_OF_MEMORY) {
        late.defer(rc);
        rc = 0;
      }
      return rc;
    }
    case DB_CT_XML: {
      uint32_t n;
      if (!get_u32(*ch, n) || n > CH_STRING_MAX) return ch->fail();
      return get_bytes_into(ch, n, static_cast<DB_BLOB_VALUE*>(v), late) ? 0 : ch->fail();
    }
    default:
      if (text_value(def.type))
        return CH_read_safe_string(ch, static_cast<VYRWCHAR*>(v), (def.size > 0 ? def.size : 0) + 1);
      return 0;
  }
}

bool row_ok(const MUB_ROW* row) {
  if (!row || row->column_count < 0) return false;
  if (row->column_count > 0 && (!row->columns || !row->values || !row->indicators)) return false;
  return true;
}

}  // namespace

extern "C" {

// ---- query info ----------------------------------------------------------------------

int32_t CH_write_query_info(VYR_CHANNEL* ch, const DB_QUERYINFO* q) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!q || !list_ok(q->table_count, q->tables) || !list_ok(q->column_count, q->columns) ||
      !list_ok(q->join_count, q->joins) || !list_ok(q->param_count, q->params) ||
      !list_ok(q->xpath_count, q->xpath_searches) || !list_ok(q->xml_log_count, q->xml_log_searches) ||
      !list_ok(q->property_count, q->property_searches))
    return QO_INVALID_PARAM_VALUE;
  // A peer of an earlier release reads no searches: a query that needs them cannot go.
  const bool searches = CH_get_release(ch) >= CH_RELEASE_XPATH_SEARCHES;
  if (!searches && (q->xpath_count > 0 || q->xml_log_count > 0 || q->property_count > 0))
    return QO_INVALID_PARAM_VALUE;
  return write_encoded(ch, [&](Sink& s) {
    put_text_list(s, q->table_count, q->tables);
    put_text(s, q->where);
    put_text_list(s, q->column_count, q->columns);
    put_text(s, q->prefix);
    put_text(s, q->postfix);
    put_text(s, q->order);
    s.i32(q->join_count);
    for (int32_t i = 0; i < q->join_count; ++i) {
      const DB_QUERY_JOIN& j = q->joins[i];
      s.i32(j.left_kind);
      put_text(s, j.left);
      s.i32(j.join_kind);
      put_text(s, j.hint);
      put_text(s, j.condition);
      s.i32(j.right_kind);
      put_text(s, j.right);
    }
    s.i32(q->paginate);
    s.i64(q->row_limit);
    s.i64(q->row_offset);
    s.i32(q->query_kind);
    s.i16(q->param_count);
    for (int16_t i = 0; i < q->param_count; ++i) {
      s.i32(q->params[i].type);
      s.i32(q->params[i].size);
    }
    put_text(s, q->logfile);
    if (searches) {
      s.i32(q->xpath_count);
      for (int32_t i = 0; i < q->xpath_count; ++i) {
        put_text(s, q->xpath_searches[i].table);
        put_text(s, q->xpath_searches[i].column);
        put_text(s, q->xpath_searches[i].xpath);
      }
      s.i32(q->xml_log_count);
      for (int32_t i = 0; i < q->xml_log_count; ++i) {
        put_text(s, q->xml_log_searches[i].table);
        put_text(s, q->xml_log_searches[i].column);
        put_text(s, q->xml_log_searches[i].logfile);
      }
      s.i32(q->property_count);
      for (int32_t i = 0; i < q->property_count; ++i) {
        put_text(s, q->property_searches[i].table);
        put_text(s, q->property_searches[i].column);
        s.i32(q->property_searches[i].property);
      }
    }
  });
}

int32_t CH_read_query_info(VYR_CHANNEL* ch, DB_QUERYINFO* q) {
  if (!usable(ch) || !q) return ch ? ch->fail() : QO_NET_FAILURE;
  *q = DB_QUERYINFO{};
  Late late;
  auto fail = [&](int32_t rc) {
    CH_free_query_info(q);
    return rc;
  };
  int32_t n = 0;
  VYRWCHAR** list = nullptr;
  VYRWCHAR* text = nullptr;
  if (read_count32(ch, &n)) return fail(QO_NET_FAILURE);
  int32_t rc = read_text_list(ch, n, &list, late);
  q->tables = list;
  q->table_count = list ? n : 0;
  if (rc || (rc = read_text(ch, &text, late))) return fail(rc);
  q->where = text;
  if (read_count32(ch, &n)) return fail(QO_NET_FAILURE);
  rc = read_text_list(ch, n, &list, late);
  q->columns = list;
  q->column_count = list ? n : 0;
  if (rc) return fail(rc);
  for (const VYRWCHAR** dst : {&q->prefix, &q->postfix, &q->order}) {
    if ((rc = read_text(ch, &text, late))) return fail(rc);
    *dst = text;
  }
  if (read_count32(ch, &n)) return fail(QO_NET_FAILURE);
  DB_QUERY_JOIN* joins = n ? static_cast<DB_QUERY_JOIN*>(std::calloc(size_t(n), sizeof(DB_QUERY_JOIN))) : nullptr;
  if (n && !joins) late.defer(QO_CORE_OUT_OF_MEMORY);
  q->joins = joins;
  q->join_count = joins ? n : 0;
  for (int32_t i = 0; i < n; ++i) {
    DB_QUERY_JOIN j{};
    VYRWCHAR *left = nullptr, *hint = nullptr, *cond = nullptr, *right = nullptr;
    rc = CH_read_long(ch, &j.left_kind);
    if (!rc) rc = read_text(ch, &left, late);
    if (!rc) rc = CH_read_long(ch, &j.join_kind);
    if (!rc) rc = read_text(ch, &hint, late);
    if (!rc) rc = read_text(ch, &cond, late);
    if (!rc) rc = CH_read_long(ch, &j.right_kind);
    if (!rc) rc = read_text(ch, &right, late);
    j.left = left, j.hint = hint, j.condition = cond, j.right = right;
    if (joins) {
      joins[i] = j;
    } else {
      for (VYRWCHAR* t : {left, hint, cond, right}) std::free(t);
    }
    if (rc) return fail(rc);
  }
  if (CH_read_long(ch, &q->paginate) || CH_read_int64(ch, &q->row_limit) ||
      CH_read_int64(ch, &q->row_offset) || CH_read_long(ch, &q->query_kind))
    return fail(QO_NET_FAILURE);
  int16_t pc = 0;
  DB_INPUT_DESC* params = nullptr;
  rc = CH_read_input_desc(ch, &pc, &params);
  if (rc == QO_CORE_OUT_OF_MEMORY) late.defer(rc);
  else if (rc) return fail(rc);
  q->params = params;
  q->param_count = params ? pc : 0;
  if ((rc = read_text(ch, &text, late))) return fail(rc);
  q->logfile = text;
  if (CH_get_release(ch) >= CH_RELEASE_XPATH_SEARCHES) {
    if (read_count32(ch, &n)) return fail(QO_NET_FAILURE);
    auto* searches = n ? static_cast<DB_XPATH_SEARCH*>(std::calloc(size_t(n), sizeof(DB_XPATH_SEARCH))) : nullptr;
    if (n && !searches) late.defer(QO_CORE_OUT_OF_MEMORY);
    q->xpath_searches = searches;
    q->xpath_count = searches ? n : 0;
    for (int32_t i = 0; i < n; ++i) {
      VYRWCHAR *table = nullptr, *column = nullptr, *xpath = nullptr;
      rc = read_text(ch, &table, late);
      if (!rc) rc = read_text(ch, &column, late);
      if (!rc) rc = read_text(ch, &xpath, late);
      if (searches) {
        searches[i] = DB_XPATH_SEARCH{table, column, xpath};
      } else {
        for (VYRWCHAR* t : {table, column, xpath}) std::free(t);
      }
      if (rc) return fail(rc);
    }
    if (read_count32(ch, &n)) return fail(QO_NET_FAILURE);
    auto* logs = n ? static_cast<DB_XML_LOG_SEARCH*>(std::calloc(size_t(n), sizeof(DB_XML_LOG_SEARCH))) : nullptr;
    if (n && !logs) late.defer(QO_CORE_OUT_OF_MEMORY);
    q->xml_log_searches = logs;
    q->xml_log_count = logs ? n : 0;
    for (int32_t i = 0; i < n; ++i) {
      VYRWCHAR *table = nullptr, *column = nullptr, *logfile = nullptr;
      rc = read_text(ch, &table, late);
      if (!rc) rc = read_text(ch, &column, late);
      if (!rc) rc = read_text(ch, &logfile, late);
      if (logs) {
        logs[i] = DB_XML_LOG_SEARCH{table, column, logfile};
      } else {
        for (VYRWCHAR* t : {table, column, logfile}) std::free(t);
      }
      if (rc) return fail(rc);
    }
    if (read_count32(ch, &n)) return fail(QO_NET_FAILURE);
    auto* props = n ? static_cast<DB_XML_PROPERTY_SEARCH*>(std::calloc(size_t(n), sizeof(DB_XML_PROPERTY_SEARCH))) : nullptr;
    if (n && !props) late.defer(QO_CORE_OUT_OF_MEMORY);
    q->property_searches = props;
    q->property_count = props ? n : 0;
    for (int32_t i = 0; i < n; ++i) {
      VYRWCHAR *table = nullptr, *column = nullptr;
      int32_t property = 0;
      rc = read_text(ch, &table, late);
      if (!rc) rc = read_text(ch, &column, late);
      if (!rc) rc = CH_read_long(ch, &property);
      if (props) {
        props[i] = DB_XML_PROPERTY_SEARCH{table, column, property};
      } else {
        for (VYRWCHAR* t : {table, column}) std::free(t);
      }
      if (rc) return fail(rc);
    }
  }
  if (late.code) return fail(late.code);
  return 0;
}

void CH_free_query_info(DB_QUERYINFO* q) {
  if (!q) return;
  free_text_list(q->table_count, q->tables);
  free_text_list(q->column_count, q->columns);
  for (const VYRWCHAR* t : {q->where, q->prefix, q->postfix, q->order, q->logfile})
    std::free(const_cast<VYRWCHAR*>(t));
  for (int32_t i = 0; q->joins && i < q->join_count; ++i) {
    const DB_QUERY_JOIN& j = q->joins[i];
    for (const VYRWCHAR* t : {j.left, j.hint, j.condition, j.right}) std::free(const_cast<VYRWCHAR*>(t));
  }
  std::free(const_cast<DB_QUERY_JOIN*>(q->joins));
  std::free(const_cast<DB_INPUT_DESC*>(q->params));
  for (int32_t i = 0; q->xpath_searches && i < q->xpath_count; ++i) {
    const DB_XPATH_SEARCH& x = q->xpath_searches[i];
    for (const VYRWCHAR* t : {x.table, x.column, x.xpath}) std::free(const_cast<VYRWCHAR*>(t));
  }
  std::free(const_cast<DB_XPATH_SEARCH*>(q->xpath_searches));
  for (int32_t i = 0; q->xml_log_searches && i < q->xml_log_count; ++i) {
    const DB_XML_LOG_SEARCH& x = q->xml_log_searches[i];
    for (const VYRWCHAR* t : {x.table, x.column, x.logfile}) std::free(const_cast<VYRWCHAR*>(t));
  }
  std::free(const_cast<DB_XML_LOG_SEARCH*>(q->xml_log_searches));
  for (int32_t i = 0; q->property_searches && i < q->property_count; ++i) {
    const DB_XML_PROPERTY_SEARCH& x = q->property_searches[i];
    for (const VYRWCHAR* t : {x.table, x.column}) std::free(const_cast<VYRWCHAR*>(t));
  }
  std::free(const_cast<DB_XML_PROPERTY_SEARCH*>(q->property_searches));
  *q = DB_QUERYINFO{};
}

// ---- construct -------------------------------------------------------------------

int32_t CH_write_construct(VYR_CHANNEL* ch, const DB_SQL_CONSTRUCT* c) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!c || !list_ok(c->table_count, c->tables)) return QO_INVALID_PARAM_VALUE;
  return write_encoded(ch, [&](Sink& s) {
    put_text_list(s, c->table_count, c->tables);
    put_text(s, c->where);
  });
}

int32_t CH_read_construct(VYR_CHANNEL* ch, DB_SQL_CONSTRUCT* c) {
  if (!usable(ch) || !c) return ch ? ch->fail() : QO_NET_FAILURE;
  *c = DB_SQL_CONSTRUCT{};
  Late late;
  int32_t n = 0;
  if (read_count32(ch, &n)) return QO_NET_FAILURE;
  int32_t rc = read_text_list(ch, n, &c->tables, late);
  c->table_count = c->tables ? n : 0;
  if (!rc) rc = read_text(ch, &c->where, late);
  if (!rc) rc = late.code;
  if (rc) CH_free_construct(c);
  return rc;
}

void CH_free_construct(DB_SQL_CONSTRUCT* c) {
  if (!c) return;
  free_text_list(c->table_count, c->tables);
  std::free(c->where);
  *c = DB_SQL_CONSTRUCT{};
}

// ---- spatial filters ---------------------------------------------------------------

int32_t CH_write_filter_array(VYR_CHANNEL* ch, int16_t count, const QO_FILTER* filters) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (count < 0 || (count > 0 && !filters)) return QO_INVALID_PARAM_VALUE;
  for (int16_t i = 0; i < count; ++i)
    if (!filter_ok(filters[i])) return QO_INVALID_PARAM_VALUE;
  int32_t rc = CH_write_short(ch, count);
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    const QO_FILTER& f = filters[i];
    bool with_shape = f.filter_kind == QO_FILTER_KIND_SHAPE;
    rc = write_encoded(ch, [&](Sink& s) {
      s.wstr(f.table, wlen(f.table));
      s.wstr(f.column, wlen(f.column));
      s.i32(f.filter_kind);
      s.i32(f.method);
      s.i32(f.truth);
      s.nstr(f.relation, std::strlen(f.relation));
      s.i64(f.fid);
      s.i32(with_shape ? 1 : 0);
      if (with_shape) s.i32(f.shape->flags & KX_SF_VERIFY);
    });
    if (rc == 0 && with_shape) rc = CH_write_coordref(ch, f.shape->coordref);
    if (rc == 0 && with_shape) rc = CH_write_compressed_feature(ch, f.shape);
  }
  return rc;
}

int32_t CH_read_filter_array(VYR_CHANNEL* ch, int16_t* count, QO_FILTER** filters) {
  if (!usable(ch) || !count || !filters) return ch ? ch->fail() : QO_NET_FAILURE;
  *count = 0;
  *filters = nullptr;
  int16_t n = 0;
  if (read_count16(ch, &n)) return QO_NET_FAILURE;
  Late late;
  auto* list = n ? static_cast<QO_FILTER*>(std::calloc(size_t(n), sizeof(QO_FILTER))) : nullptr;
  if (n && !list) late.defer(QO_CORE_OUT_OF_MEMORY);
  int32_t rc = 0;
  int16_t done = 0;
  for (; rc == 0 && done < n; ++done) {
    QO_FILTER f{};
    int32_t with_shape = 0;
    bool ok = get_wstr_fixed(*ch, f.table, QO_FILTER_TABLE_LEN) &&
              get_wstr_fixed(*ch, f.column, QO_FILTER_COLUMN_LEN) && get_i32(*ch, f.filter_kind) &&
              get_i32(*ch, f.method) && get_i32(*ch, f.truth) &&
              get_nstr_fixed(*ch, f.relation, sizeof f.relation) && get_i64(*ch, f.fid) &&
              get_i32(*ch, with_shape) && (with_shape == 0 || with_shape == 1);
    if (!ok) {
      rc = ch->fail();
      break;
    }
    if (with_shape) rc = read_filter_shape(ch, f, late);
    bool valid = f.filter_kind == QO_FILTER_KIND_ROW ||
                 (f.filter_kind == QO_FILTER_KIND_SHAPE && f.shape);
    if (!valid) late.defer(QO_INVALID_PARAM_VALUE);
    if (list) list[done] = f;
    else free_filter_shape(f.shape);
  }
  if (rc == 0) rc = late.code;
  if (rc) {
    CH_free_filter_array(list ? done : 0, list);
    return rc;
  }
  *count = n;
  *filters = list;
  return 0;
}

void CH_free_filter_array(int16_t count, QO_FILTER* filters) {
  if (!filters) return;
  for (int16_t i = 0; i < count; ++i) free_filter_shape(filters[i].shape);
  std::free(filters);
}

// ---- parameter descriptions and values ----------------------------------------------

int32_t CH_write_input_desc(VYR_CHANNEL* ch, int16_t count, const DB_INPUT_DESC* descs) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (count < 0 || (count > 0 && !descs)) return QO_INVALID_PARAM_VALUE;
  return write_encoded(ch, [&](Sink& s) {
    s.i16(count);
    for (int16_t i = 0; i < count; ++i) {
      s.i32(descs[i].type);
      s.i32(descs[i].size);
    }
  });
}

int32_t CH_read_input_desc(VYR_CHANNEL* ch, int16_t* count, DB_INPUT_DESC** descs) {
  if (!usable(ch) || !count || !descs) return ch ? ch->fail() : QO_NET_FAILURE;
  *count = 0;
  *descs = nullptr;
  int16_t n = 0;
  if (read_count16(ch, &n)) return QO_NET_FAILURE;
  auto* list = n ? static_cast<DB_INPUT_DESC*>(std::calloc(size_t(n), sizeof(DB_INPUT_DESC))) : nullptr;
  for (int16_t i = 0; i < n; ++i) {
    DB_INPUT_DESC d{};
    if (!get_i32(*ch, d.type) || !get_i32(*ch, d.size)) {
      std::free(list);
      return ch->fail();
    }
    if (list) list[i] = d;
  }
  if (n && !list) return QO_CORE_OUT_OF_MEMORY;
  *count = n;
  *descs = list;
  return 0;
}

int32_t MUB_allocate_parameter_pointers(int16_t count, const DB_INPUT_DESC* descs, DB_PARAM_VALUE** values) {
  if (!values || count < 0 || (count > 0 && !descs)) return QO_INVALID_POINTER;
  *values = nullptr;
  if (count == 0) return 0;
  for (int16_t i = 0; i < count; ++i)
    if (!param_type_ok(descs[i].type)) return QO_INVALID_COLUMN_KIND;
  auto* out = static_cast<DB_PARAM_VALUE*>(std::calloc(size_t(count), sizeof(DB_PARAM_VALUE)));
  if (!out) return QO_CORE_OUT_OF_MEMORY;
  for (int16_t i = 0; i < count; ++i) {
    out[i].indicator = DB_IND_NULL;
    size_t n = param_holder_size(descs[i].type);
    if (n == 0) continue;  // texts arrive with their own allocation
    out[i].value = std::calloc(1, n);
    if (!out[i].value) {
      MUB_free_parameter_pointers(count, descs, out);
      return QO_CORE_OUT_OF_MEMORY;
    }
  }
  *values = out;
  return 0;
}

void MUB_free_parameter_pointers(int16_t count, const DB_INPUT_DESC* descs, DB_PARAM_VALUE* values) {
  if (!values) return;
  for (int16_t i = 0; i < count; ++i) {
    if (descs && (descs[i].type == DB_CT_BLOB || descs[i].type == DB_CT_CLOB) && values[i].value)
      std::free(static_cast<DB_BLOB_VALUE*>(values[i].value)->data);
    std::free(values[i].value);
  }
  std::free(values);
}

int32_t MUB_write_parameter_data(VYR_CHANNEL* ch, const MUB_ROW* row) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!row || row->param_count < 0 || (row->param_count > 0 && (!row->params || !row->param_values)))
    return QO_INVALID_PARAM_VALUE;
  for (int16_t i = 0; i < row->param_count; ++i) {
    const DB_PARAM_VALUE& v = row->param_values[i];
    if (!param_type_ok(row->params[i].type)) return QO_INVALID_COLUMN_KIND;
    if (v.indicator != DB_IND_NULL && !v.value) return QO_INVALID_PARAM_VALUE;
  }
  int32_t rc = 0;
  for (int16_t i = 0; rc == 0 && i < row->param_count; ++i) {
    const DB_PARAM_VALUE& v = row->param_values[i];
    bool is_null = v.indicator == DB_IND_NULL;
    rc = CH_write_short(ch, is_null ? DB_IND_NULL : DB_IND_VALUE);
    if (rc || is_null) continue;
    int32_t type = row->params[i].type;
    if (text_value(type)) {
      rc = CH_write_dynamic_string(ch, static_cast<const VYRWCHAR*>(v.value));
    } else if (type == DB_CT_BLOB || type == DB_CT_CLOB) {
      const auto* b = static_cast<const DB_BLOB_VALUE*>(v.value);
      rc = put_bytes(ch, b->data, b->length);
    } else {
      DB_COLUMN_DEF def{};
      def.type = type;
      rc = write_value(ch, def, v.value);
    }
  }
  return rc;
}

int32_t MUB_read_parameter_data(VYR_CHANNEL* ch, MUB_ROW* row) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!row || row->param_count < 0 || (row->param_count > 0 && (!row->params || !row->param_values)))
    return QO_INVALID_POINTER;
  Late late;
  for (int16_t i = 0; i < row->param_count; ++i) {
    DB_PARAM_VALUE& v = row->param_values[i];
    int32_t type = row->params[i].type;
    int16_t ind = 0;
    if (CH_read_short(ch, &ind)) return QO_NET_FAILURE;
    if (ind != DB_IND_NULL && ind != DB_IND_VALUE) return ch->fail();
    v.indicator = ind;
    if (ind == DB_IND_NULL) continue;
    int32_t rc = 0;
    if (text_value(type)) {
      VYRWCHAR* s = nullptr;
      rc = read_text(ch, &s, late);
      std::free(v.value);
      v.value = s;
      if (!s) v.indicator = DB_IND_NULL;
    } else if (type == DB_CT_BLOB || type == DB_CT_CLOB) {
      uint32_t n;
      if (!v.value || !get_u32(*ch, n) || n > uint32_t(INT32_MAX)) return ch->fail();
      rc = get_bytes_into(ch, n, static_cast<DB_BLOB_VALUE*>(v.value), late) ? 0 : ch->fail();
    } else if (param_holder_size(type) > 0 && v.value) {
      DB_COLUMN_DEF def{};
      def.type = type;
      rc = read_value(ch, def, v.value, late);
    } else {
      // A parameter of a type nothing can hold: the rest cannot be read in step.
      return ch->fail();
    }
    if (rc) return rc;
  }
  return late.code;
}

// ---- out-of-band row ----------------------------------------------------------------

int32_t MUB_write_out_of_band_row(VYR_CHANNEL* ch, const MUB_ROW* row, int32_t long_values) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!row_ok(row)) return QO_INVALID_PARAM_VALUE;
  bool has_long = false;
  for (int16_t i = 0; i < row->column_count; ++i) {
    int16_t ind = row->indicators[i];
    if (ind != DB_IND_VALUE) continue;
    if (long_value(row->columns[i].type)) {
      const auto* b = static_cast<const DB_BLOB_VALUE*>(row->values[i]);
      if (!b || b->length < 0 || (b->length > 0 && !b->data)) return QO_INVALID_PARAM_VALUE;
      has_long = true;
    } else if (!value_ok(row->columns[i], row->values[i])) {
      return QO_INVALID_PARAM_VALUE;
    }
  }
  int32_t rc = 0;
  for (int16_t i = 0; rc == 0 && i < row->column_count; ++i) {
    bool value = row->indicators[i] == DB_IND_VALUE;
    rc = CH_write_short(ch, value ? DB_IND_VALUE : DB_IND_NULL);
    if (rc == 0 && value && !long_value(row->columns[i].type)) rc = write_value(ch, row->columns[i], row->values[i]);
  }
  for (int16_t i = 0; rc == 0 && long_values && i < row->column_count; ++i) {
    if (row->indicators[i] != DB_IND_VALUE || !long_value(row->columns[i].type)) continue;
    const auto* b = static_cast<const DB_BLOB_VALUE*>(row->values[i]);
    rc = MUB_write_direct_blob(ch, b->data, b->length);
  }
  if (rc) return rc;
  return has_long ? SB_ROW_BLOBS_FOLLOW : 0;
}

int32_t MUB_read_out_of_band_row(VYR_CHANNEL* ch, MUB_ROW* row, int32_t long_values) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!row_ok(row)) return QO_INVALID_POINTER;
  for (int16_t i = 0; i < row->column_count; ++i)
    if (!row->values[i]) return QO_INVALID_POINTER;
  Late late;
  bool has_long = false;
  for (int16_t i = 0; i < row->column_count; ++i) {
    int16_t ind = 0;
    if (CH_read_short(ch, &ind)) return QO_NET_FAILURE;
    if (ind != DB_IND_NULL && ind != DB_IND_VALUE) return ch->fail();
    row->indicators[i] = ind;
    const DB_COLUMN_DEF& def = row->columns[i];
    if (long_value(def.type)) {
      static_cast<DB_BLOB_VALUE*>(row->values[i])->length = 0;
      has_long = has_long || ind == DB_IND_VALUE;
      continue;
    }
    if (ind != DB_IND_VALUE) continue;
    int32_t rc = read_value(ch, def, row->values[i], late);
    if (rc) return rc;
  }
  for (int16_t i = 0; long_values && i < row->column_count; ++i) {
    if (row->indicators[i] != DB_IND_VALUE || !long_value(row->columns[i].type)) continue;
    int32_t n = 0;
    if (CH_read_long(ch, &n)) return QO_NET_FAILURE;
    if (n < 0) return ch->fail();
    if (!get_bytes_into(ch, uint32_t(n), static_cast<DB_BLOB_VALUE*>(row->values[i]), late)) return ch->fail();
  }
  if (late.code) return late.code;
  return has_long && !long_values ? SB_ROW_BLOBS_FOLLOW : 0;
}

int32_t MUB_write_direct_blob(VYR_CHANNEL* ch, const void* data, int32_t length) {
  if (!usable(ch)) return QO_NET_FAILURE;
  return put_bytes(ch, data, length);
}

int32_t MUB_read_direct_blob(VYR_CHANNEL* ch, int32_t size, int32_t discard, void* file, DB_BLOB_VALUE* value) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (size < 0) return ch->fail();
  if (discard) return ch->skip(size_t(size)) ? 0 : ch->fail();
  if (!value || (!file && value->capacity < size) || (file && value->capacity <= 0) || !value->data)
    return ch->skip(size_t(size)) ? QO_INVALID_POINTER : ch->fail();
  if (!file) {
    if (!ch->get(value->data, size_t(size))) return ch->fail();
    value->length = size;
    return 0;
  }
  auto* f = static_cast<FILE*>(file);
  bool write_failed = false;
  for (int32_t done = 0; done < size;) {
    int32_t take = size - done < value->capacity ? size - done : value->capacity;
    if (!ch->get(value->data, size_t(take))) return ch->fail();
    if (!write_failed && std::fwrite(value->data, 1, size_t(take), f) != size_t(take)) write_failed = true;
    done += take;
  }
  if (write_failed || std::fflush(f) != 0) return QO_TEMP_FILE_WRITE;
  value->length = size;
  return 0;
}


}  // extern "C"

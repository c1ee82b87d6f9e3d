// Typed helpers of the query-stream requests.
#include <vyr/client/query.h>

#include "client_reply.h"

#include <cstdlib>

#include <vyr/chan/records.h>
#include <vyr/chan/shape_records.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>
#include <vyr/shape/row_pointers.h>

namespace vyr::client {

namespace {

int32_t read_ref(VYR_CHANNEL* ch, ReceivedRef* r) {
  r->ref = KxCoordRef{};
  r->ref.description = r->text.data();
  return CH_read_coordref(ch, &r->ref, int32_t(r->text.size()));
}

int32_t read_defs(VYR_CHANNEL* ch, ColumnInfo* out) {
  int16_t n = 0;
  CHECK(CH_read_short(ch, &n));
  out->defs.assign(size_t(n), DB_COLUMN_DEF{});
  CHECK(CH_read_column_def(ch, n, out->defs.data()));
  return 0;
}

// SQL form (request 49).
int32_t read_info_sql(VYR_CHANNEL* ch, ColumnInfo* out) {
  CHECK(read_defs(ch, out));
  for (size_t i = 0; i < out->defs.size(); ++i) {
    if (out->defs[i].type != DB_CT_SHAPE) continue;
    ShapeColumnInfo s;
    s.column = int32_t(i);
    CHECK(CH_read_long(ch, &s.eflags));
    CHECK(CH_read_long(ch, &s.layer_mask));
    CHECK(CH_read_long(ch, &s.extra));
    CHECK(read_ref(ch, &s.primary));
    out->shapes.push_back(std::move(s));
  }
  return 0;
}

// Layer form (requests 53, 214; raster ids) and log-file form (56, 57).
int32_t read_info_layer(VYR_CHANNEL* ch, ColumnInfo* out, bool raster_ids) {
  bool newer = CH_get_release(ch) > 89102;
  CHECK(read_defs(ch, out));
  for (size_t i = 0; i < out->defs.size(); ++i) {
    if (out->defs[i].type == DB_CT_SHAPE) {
      ShapeColumnInfo s;
      s.column = int32_t(i);
      CHECK(CH_read_long(ch, &s.eflags));
      if (newer) CHECK(CH_read_long(ch, &s.layer_mask));
      CHECK(read_ref(ch, &s.primary));
      if (newer && (s.layer_mask & 0x8)) {
        CHECK(read_ref(ch, &s.secondary));
        s.has_secondary = true;
      }
      out->shapes.push_back(std::move(s));
    } else if (out->defs[i].type == DB_CT_RASTER && raster_ids) {
      int32_t id = 0;
      CHECK(CH_read_long(ch, &id));
      out->raster_ids.push_back(id);
    }
  }
  return 0;
}

}  // namespace

RowBlock::RowBlock(const std::vector<DB_COLUMN_DEF>& columns) : defs(columns), indicators(columns.size() + 1) {
  MUB_allocate_row_pointers(int16_t(defs.size()), defs.data(), &values);
  row.column_count = int16_t(defs.size());
  row.columns = defs.data();
  row.values = values;
  row.indicators = indicators.data();
}

RowBlock::~RowBlock() { MUB_free_row_pointers(int16_t(defs.size()), defs.data(), values); }

int32_t stream_prepare_sql(Client& c, int32_t stream, const std::u16string& sql,
                           const std::vector<DB_INPUT_DESC>& params, ColumnInfo* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_PREPARE_SQL));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_dynamic_string(ch, sql.c_str()));
  if (CH_get_release(ch) > 89300) CHECK(CH_write_input_desc(ch, int16_t(params.size()), params.data()));
  CHECK(CH_flush(ch));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  *out = ColumnInfo{};
  CHECK(read_info_sql(ch, out));
  return 0;
}

int32_t stream_query(Client& c, SVR_REQUEST_CODE code, int32_t stream, const DB_QUERYINFO& query, ColumnInfo* out,
                     const std::u16string* logfile) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, code));
  CHECK(CH_write_long(ch, stream));
  if (code == SVR_REQ_STREAM_QUERY_WITH_INFO) CHECK(CH_write_dynamic_string(ch, logfile ? logfile->c_str() : u""));
  if (code == SVR_REQ_STREAM_QUERY_WITH_INFO2 || CH_get_release(ch) > 88999) {
    CHECK(CH_write_query_info(ch, &query));
  } else {
    CHECK(CH_write_short(ch, int16_t(query.column_count)));
    for (int32_t i = 0; i < query.column_count; ++i) CHECK(CH_write_dynamic_string(ch, query.columns[i]));
    DB_SQL_CONSTRUCT k{query.table_count, const_cast<VYRWCHAR**>(query.tables), const_cast<VYRWCHAR*>(query.where)};
    CHECK(CH_write_construct(ch, &k));
  }
  CHECK(CH_flush(ch));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  *out = ColumnInfo{};
  CHECK(read_info_layer(ch, out, code != SVR_REQ_STREAM_QUERY_WITH_INFO));
  return 0;
}

int32_t stream_execute(Client& c, int32_t stream, const MUB_ROW* params, SVR_REQUEST_CODE code) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, code));
  CHECK(CH_write_long(ch, stream));
  if (params && params->param_count > 0) CHECK(MUB_write_parameter_data(ch, params));
  CHECK(CH_flush(ch));
  return read_rc(ch);
}

int32_t stream_fetch_buffer(Client& c, int32_t stream, SB_BUFFER* buf, MUB_ROW* row, FetchedBuffer* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_FETCH_BUFFER));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_flush(ch));
  CHECK(SB_receive_buffer(ch, buf));
  *out = FetchedBuffer{};
  out->out_of_band = SB_is_out_of_band(buf);
  out->last = SB_is_last(buf);
  out->error = SB_get_error(buf);
  if (out->out_of_band) {
    int32_t rc = MUB_read_out_of_band_row(ch, row, 0);
    if (rc != 0 && rc != SB_ROW_BLOBS_FOLLOW) return rc;
  }
  return 0;
}

int32_t stream_get_blob(Client& c, int32_t stream, int16_t column, std::vector<uint8_t>* bytes,
                        std::vector<int32_t>* piece_sizes) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_GET_BLOB));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_short(ch, column));
  CHECK(CH_flush(ch));
  bytes->clear();
  std::vector<uint8_t> piece(CH_BLOB_SEGMENT_MAX);
  for (;;) {
    int32_t length = 0, last = 0, is_end = 0;
    int64_t total = 0;
    CHECK(CH_read_blob_seg(ch, piece.data(), &length, &last, &is_end, &total));
    if (is_end) return total == int64_t(bytes->size()) ? 0 : QO_INVALID_PARAM_VALUE;
    bytes->insert(bytes->end(), piece.begin(), piece.begin() + length);
    if (piece_sizes) piece_sizes->push_back(length);
  }
}

int32_t stream_fetch_row_by_id(Client& c, int32_t stream, const std::u16string& table, int64_t id,
                               const std::vector<std::u16string>& columns, ColumnInfo* info, MUB_ROW* row,
                               bool row_follows) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_FETCH_ROW_BY_ID));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_dynamic_string(ch, table.c_str()));
  if (CH_get_release(ch) < CH_RELEASE_64BIT_IDS) CHECK(CH_write_long(ch, int32_t(id)));
  else CHECK(CH_write_int64(ch, id));
  CHECK(CH_write_short(ch, int16_t(columns.size())));
  for (const auto& col : columns) CHECK(CH_write_dynamic_string(ch, col.c_str()));
  CHECK(CH_flush(ch));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  *info = ColumnInfo{};
  CHECK(read_info_layer(ch, info, false));
  if (!row_follows || !row) return 0;
  rc = MUB_read_out_of_band_row(ch, row, 0);
  return rc == SB_ROW_BLOBS_FOLLOW ? 0 : rc;
}

int32_t stream_set_spatial_constraints(Client& c, int32_t stream, int16_t search_order, int32_t results_wanted,
                                       int16_t count, const QO_FILTER* filters) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_SET_SPATIAL_CONSTRAINTS));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_short(ch, search_order));
  CHECK(CH_write_long(ch, results_wanted));
  CHECK(CH_write_filter_array(ch, count, filters));
  CHECK(CH_flush(ch));
  return read_rc(ch);
}

int32_t spatial_filter_sql_get(Client& c, const std::u16string& column, int32_t kind, int32_t relation,
                               const std::u16string& matrix, std::u16string* out) {
  VYR_CHANNEL* ch = c.channel();
  out->clear();
  CHECK(CH_write_command(ch, SVR_REQ_SPATIAL_FILTER_SQL_GET));
  CHECK(CH_write_nstring(ch, column.c_str()));
  CHECK(CH_write_long(ch, kind));
  CHECK(CH_write_long(ch, relation));
  if (relation == 8) CHECK(CH_write_nstring(ch, matrix.c_str()));
  int32_t rc = 0;
  CHECK(CH_read_long(ch, &rc));
  if (rc != 0) return rc;
  VYRWCHAR* text = nullptr;
  CHECK(CH_read_dynamic_string(ch, &text));
  if (text) *out = text;
  std::free(text);
  return 0;
}

int32_t stream_set_srid_filter(Client& c, int32_t stream, int32_t srid) {
  return c.call(SVR_REQ_STREAM_SET_SRID_FILTER, {stream, srid});
}

int32_t stream_get_coordref(Client& c, int32_t stream, int16_t column, ReceivedRef* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_GET_COORDREF));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_short(ch, column));
  CHECK(CH_flush(ch));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  CHECK(read_ref(ch, out));
  return 0;
}

int32_t stream_set_auto_log(Client& c, int32_t stream, int32_t descriptor, int32_t only) {
  return c.call(SVR_REQ_STREAM_SET_AUTO_LOG, {stream, descriptor, only});
}

int32_t stream_set_rowlocking(Client& c, int32_t stream, int32_t flags) {
  return c.call(SVR_REQ_STREAM_SET_ROWLOCKING, {stream, flags});
}

int32_t stream_calculate_envelope(Client& c, int32_t stream, const DB_QUERYINFO& query, double out[6]) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_CALCULATE_ENVELOPE));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_query_info(ch, &query));
  CHECK(CH_flush(ch));
  int32_t rc = read_rc(ch);
  for (int i = 0; rc == 0 && i < 6; ++i) CHECK(CH_read_lfloat(ch, &out[i]));
  return rc;
}

int32_t stream_calculate_layer_stats(Client& c, int32_t stream, const DB_QUERYINFO& query, DB_LAYER_STATS* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_CALCULATE_LAYER_STATS));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_query_info(ch, &query));
  CHECK(CH_flush(ch));
  int32_t rc = read_rc(ch);
  if (rc == 0) CHECK(CH_read_qo_layer_stats(ch, out));
  return rc;
}

int32_t stream_calculate_table_stats(Client& c, int32_t stream, const std::u16string& column, int32_t mask,
                                     const DB_QUERYINFO& query, int32_t max_distinct, ColumnStats* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_CALCULATE_TABLE_STATS));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_dynamic_string(ch, column.c_str()));
  CHECK(CH_write_long(ch, mask));
  CHECK(CH_write_query_info(ch, &query));
  CHECK(CH_write_long(ch, max_distinct));
  CHECK(CH_flush(ch));
  int32_t rc = read_rc(ch);
  *out = ColumnStats{};
  if (rc != 0 && rc != QO_TOO_MANY_DISTINCT) return rc;
  for (int32_t bit : {DB_STATS_MIN, DB_STATS_AVG, DB_STATS_MAX, DB_STATS_STDDEV}) {
    if (!(mask & bit)) continue;
    double v = 0;
    CHECK(CH_read_lfloat(ch, &v));
    out->floats.push_back(v);
  }
  if (mask & DB_STATS_COUNT) {
    if (CH_get_release(ch) < CH_RELEASE_64BIT_IDS) {
      int32_t n = 0;
      CHECK(CH_read_long(ch, &n));
      out->count = n;
    } else {
      CHECK(CH_read_int64(ch, &out->count));
    }
  }
  if (mask & DB_STATS_DISTINCT) {
    CHECK(CH_read_long(ch, &out->distinct_count));
    if (out->distinct_count > 0) {
      CHECK(CH_read_long(ch, &out->distinct_kind));
      for (int32_t i = 0; i < out->distinct_count; ++i) {
        int32_t n = 0, v = 0;
        CHECK(CH_read_long(ch, &n));
        CHECK(CH_read_long(ch, &v));  // integer lists only in these helpers
        out->distinct.emplace_back(v, n);
      }
    }
  }
  return rc;
}

}  // namespace vyr::client

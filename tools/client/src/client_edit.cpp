// Typed helpers of the stream edit requests.
#include <vyr/client/edit.h>

#include "client_reply.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <vyr/chan/query_codecs.h>
#include <vyr/chan/records.h>
#include <vyr/chan/shape_records.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/row_pointers.h>
#include <vyr/shape/shape.h>

namespace vyr::client {

namespace {

constexpr int32_t kDescriptionCap = 4096;

bool old_rowids(VYR_CHANNEL* ch) { return CH_get_release(ch) < CH_RELEASE_64BIT_IDS; }

int32_t write_row_id(VYR_CHANNEL* ch, int64_t id) {
  return old_rowids(ch) ? CH_write_long(ch, int32_t(id)) : CH_write_int64(ch, id);
}

int32_t write_column_names(VYR_CHANNEL* ch, const std::vector<std::u16string>& columns) {
  CHECK(CH_write_short(ch, int16_t(columns.size())));
  for (const auto& c : columns) CHECK(CH_write_dynamic_string(ch, c.c_str()));
  return 0;
}

int32_t read_columns(VYR_CHANNEL* ch, int32_t rc, bool with_registration, EditColumns* out) {
  *out = EditColumns{};
  if (rc != 0) return rc;
  if (with_registration) CHECK(CH_read_long(ch, &out->registration_id));
  int16_t n = 0;
  CHECK(CH_read_short(ch, &n));
  if (n < 0) return kNet;
  out->defs.resize(size_t(n));
  CHECK(CH_read_column_def(ch, n, out->defs.data()));
  bool raster = false;
  for (const auto& d : out->defs) raster = raster || d.type == DB_CT_RASTER;
  if (raster) CHECK(CH_read_long(ch, &out->raster_id));
  for (const auto& d : out->defs) {
    if (d.type != DB_CT_SHAPE) continue;
    int32_t flags = 0;
    CHECK(CH_read_long(ch, &flags));
    out->shape_flags.push_back(flags);
    // The reference is read whole (its description into a buffer of ours); its origins
    // and units are kept.
    KxCoordRef* ref = nullptr;
    if (KxCoordRefCreate(&ref) != 0) return QO_OUT_OF_MEMORY;
    std::vector<char> description(kDescriptionCap, 0);
    char* own = ref->description;
    ref->description = description.data();
    int32_t r = CH_read_coordref(ch, ref, kDescriptionCap);
    ref->description = own;
    out->shape_origins.push_back(
        {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits});
    KxCoordRefFree(ref);
    CHECK(r);
  }
  return rc;
}

bool is_long(int32_t type) { return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB; }

// Puts one row into the buffer: 0 or -3004 (in), -3003 (full, or with allow_out_of_band
// marked out of band when it fits no buffer), another code when it cannot be carried.
// Long values go in as pieces; those that do not fit join `late`, to follow the buffer.
int32_t put_edit_row(SB_BUFFER* sb, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& r, int32_t allow_out_of_band,
                     std::vector<const EditValue*>* late) {
  const size_t n = defs.size();
  std::vector<void*> values(n, nullptr);
  std::vector<int32_t> lengths(n, 0);
  std::vector<int16_t> ind(n, SB_IND_NULL);
  std::vector<int16_t> i16(n);
  std::vector<int32_t> i32(n);
  std::vector<int64_t> i64(n);
  std::vector<float> f32(n);
  std::vector<double> f64(n);
  std::vector<std::tm> tms(n);
  for (size_t i = 0; i < n && i < r.size(); ++i) {
    const EditValue& v = r[i];
    if (v.null) continue;
    ind[i] = SB_IND_VALUE;
    switch (defs[i].type) {
      case DB_CT_SMALLINT: i16[i] = int16_t(v.number), values[i] = &i16[i]; break;
      case DB_CT_INTEGER: i32[i] = int32_t(v.number), values[i] = &i32[i]; break;
      case DB_CT_INT64: i64[i] = v.number, values[i] = &i64[i]; break;
      case DB_CT_FLOAT: f32[i] = float(v.real), values[i] = &f32[i]; break;
      case DB_CT_DOUBLE: f64[i] = v.real, values[i] = &f64[i]; break;
      case DB_CT_DATE: {
        std::time_t t = std::time_t(v.number);
        gmtime_r(&t, &tms[i]);
        values[i] = &tms[i];
        break;
      }
      case DB_CT_STRING:
      case DB_CT_NSTRING:
      case DB_CT_UUID: values[i] = const_cast<char16_t*>(v.text.c_str()); break;
      default:
        values[i] = const_cast<uint8_t*>(v.bytes.data());
        lengths[i] = int32_t(v.bytes.size());
    }
  }
  SB_ROW row{int16_t(n), defs.data(), values.data(), lengths.data(), ind.data()};
  int32_t rc = SB_put_row(&row, 0, sb, allow_out_of_band);
  if (rc != SB_ROW_BLOBS_FOLLOW) return rc;
  bool out_of_band = false;
  for (size_t i = 0; i < n && i < r.size(); ++i) {
    if (!is_long(defs[i].type) || r[i].null) continue;
    const auto& b = r[i].bytes;
    size_t at = 0;
    while (!out_of_band) {
      size_t len = b.size() - at > size_t(CH_BLOB_SEGMENT_MAX) ? size_t(CH_BLOB_SEGMENT_MAX) : b.size() - at;
      bool last = at + len == b.size();
      if (SB_put_blob(int32_t(len), b.data() + at, int32_t(i), last ? SB_PIECE_LAST : SB_PIECE_MORE, sb) != 0) {
        out_of_band = true;
        break;
      }
      at += len;
      if (last) break;
    }
    if (out_of_band) late->push_back(&r[i]);
  }
  return 0;
}

int32_t send_row_out_of_band(VYR_CHANNEL* ch, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& r);

// The rows in as many exchanges as they need: each is one request (`ready` sends it and
// answers its ready code; its argument says whether it is the last), then one buffer of
// the rows that fit, with the long values that did not fit after it. A row too large for
// any buffer goes alone, out of band after an empty buffer, when the request takes that
// (`allow_out_of_band`); otherwise it fails with -294 before its request. The buffers
// are made before their request, so rows that cannot be carried fail with the channel
// in step; the rows of earlier exchanges stay sent.
template <typename Ready>
int32_t send_rows(VYR_CHANNEL* ch, const std::vector<DB_COLUMN_DEF>& defs, const std::vector<EditRow>& rows,
                  int32_t allow_out_of_band, Ready ready) {
  size_t next = 0;
  do {
    SB_BUFFER* sb = nullptr;
    if (SB_init(SB_TYPE_FROM_CLIENT, 0, 0, 0, 1, ch, &sb) != 0) return QO_OUT_OF_MEMORY;
    struct Free {
      SB_BUFFER* b;
      ~Free() { SB_free(b); }
    } keep{sb};
    std::vector<const EditValue*> late;
    const EditRow* alone = nullptr;
    for (; next < rows.size(); ++next) {
      int32_t rc = put_edit_row(sb, defs, rows[next], allow_out_of_band, &late);
      if (rc == SB_BUFFER_FULL) {
        // A full buffer goes; the row starts the next one, or goes alone out of band.
        if (SB_is_out_of_band(sb)) alone = &rows[next++];
        break;
      }
      if (rc != 0) return rc;
    }
    if (int32_t rc = ready(next >= rows.size())) return rc;
    CHECK(SB_send_buffer(ch, sb));
    if (alone) CHECK(send_row_out_of_band(ch, defs, *alone));
    for (const EditValue* v : late) CHECK(MUB_write_direct_blob(ch, v->bytes.data(), int32_t(v->bytes.size())));
    if (CH_flush(ch) != 0) return kNet;
  } while (next < rows.size());
  return 0;
}

// The buffered exchanges of requests 60, 63 and 68: rows that need more than one buffer
// go in earlier exchanges of `each` (60 or 63), the last one is `code`. `asked` tells
// whether the last request went out (rows that cannot be carried fail before it). The
// server takes out-of-band rows in inserts.
int32_t buffered_exchange(Client& c, SVR_REQUEST_CODE code, SVR_REQUEST_CODE each, int32_t stream,
                          const std::vector<DB_COLUMN_DEF>& defs, const std::vector<EditRow>& rows,
                          bool* asked = nullptr) {
  VYR_CHANNEL* ch = c.channel();
  return send_rows(ch, defs, rows, each == SVR_REQ_STREAM_ARRAY_INSERT, [&](bool last) -> int32_t {
    if (asked && last) *asked = true;
    CHECK(CH_write_command(ch, last ? code : each));
    CHECK(CH_write_long(ch, stream));
    CHECK(CH_flush(ch));
    return read_rc(ch);
  });
}

// A row in the holders MUB_allocate_row_pointers makes, sent out of band with its long
// values after it.
int32_t send_row_out_of_band(VYR_CHANNEL* ch, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& r) {
  const int16_t n = int16_t(defs.size());
  void** values = nullptr;
  if (MUB_allocate_row_pointers(n, defs.data(), &values) != 0) return QO_OUT_OF_MEMORY;
  std::vector<int16_t> ind(size_t(n), DB_IND_NULL);
  for (int16_t i = 0; i < n && size_t(i) < r.size(); ++i) {
    const EditValue& v = r[size_t(i)];
    if (v.null) continue;
    ind[size_t(i)] = DB_IND_VALUE;
    void* p = values[i];
    switch (defs[size_t(i)].type) {
      case DB_CT_SMALLINT: *static_cast<int16_t*>(p) = int16_t(v.number); break;
      case DB_CT_INTEGER: *static_cast<int32_t*>(p) = int32_t(v.number); break;
      case DB_CT_INT64: *static_cast<int64_t*>(p) = v.number; break;
      case DB_CT_FLOAT: *static_cast<float*>(p) = float(v.real); break;
      case DB_CT_DOUBLE: *static_cast<double*>(p) = v.real; break;
      case DB_CT_STRING:
      case DB_CT_NSTRING:
      case DB_CT_UUID: {
        size_t len = std::min(v.text.size(), size_t(defs[size_t(i)].size > 0 ? defs[size_t(i)].size : 0));
        std::memcpy(p, v.text.data(), len * sizeof(VYRWCHAR));
        static_cast<VYRWCHAR*>(p)[len] = 0;
        break;
      }
      case DB_CT_SHAPE: {
        auto* f = static_cast<COMPRESSED_FEATURE*>(p);
        if (MUB_comp_feature_alloc_by_size(f, 0, int32_t(v.bytes.size())) != 0) break;
        std::memcpy(f->data, v.bytes.data(), v.bytes.size());
        f->data_size = int32_t(v.bytes.size());
        break;
      }
      default: {
        // An XML document travels inside the row, in the same holder as a long value.
        if (!is_long(defs[size_t(i)].type) && defs[size_t(i)].type != DB_CT_XML) break;
        auto* b = static_cast<DB_BLOB_VALUE*>(p);
        if (int32_t(v.bytes.size()) > b->capacity) {
          void* grown = std::realloc(b->data, v.bytes.size());
          if (!grown) break;
          b->data = static_cast<uint8_t*>(grown);
          b->capacity = int32_t(v.bytes.size());
        }
        if (!v.bytes.empty()) std::memcpy(b->data, v.bytes.data(), v.bytes.size());
        b->length = int32_t(v.bytes.size());
      }
    }
  }
  MUB_ROW row{};
  row.column_count = n;
  row.columns = defs.data();
  row.values = values;
  row.indicators = ind.data();
  int32_t rc = MUB_write_out_of_band_row(ch, &row, 1);
  MUB_free_row_pointers(n, defs.data(), values);
  if (rc != 0 && rc != SB_ROW_BLOBS_FOLLOW) return kNet;
  return CH_flush(ch) == 0 ? 0 : kNet;
}

int32_t send_parameters(VYR_CHANNEL* ch, bool first, const std::vector<int32_t>& params) {
  if (CH_get_release(ch) < 89000) return 0;
  std::vector<DB_INPUT_DESC> descs(params.size(), DB_INPUT_DESC{DB_CT_INTEGER, 4});
  if (first) CHECK(CH_write_input_desc(ch, int16_t(params.size()), descs.data()));
  if (params.empty()) return 0;
  std::vector<int32_t> held(params);
  std::vector<DB_PARAM_VALUE> values;
  for (int32_t& v : held) values.push_back(DB_PARAM_VALUE{&v, DB_IND_VALUE});
  MUB_ROW row{};
  row.param_count = int16_t(params.size());
  row.params = descs.data();
  row.param_values = values.data();
  CHECK(MUB_write_parameter_data(ch, &row));
  return 0;
}

}  // namespace

// A request of a stream that carries one row out of band, answered by a return code.
int32_t row_request(Client& c, SVR_REQUEST_CODE code, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs,
                    const EditRow& row) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, code));
  CHECK(CH_write_long(ch, stream));
  CHECK(send_row_out_of_band(ch, defs, row));
  return read_rc(ch);
}

int32_t stream_insert_row(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row) {
  return row_request(c, SVR_REQ_STREAM_ARRAY_INSERT, stream, defs, row);
}

int32_t stream_insert_row_send(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs,
                               const EditRow& row) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_ARRAY_INSERT));
  CHECK(CH_write_long(ch, stream));
  CHECK(send_row_out_of_band(ch, defs, row));
  return 0;
}

int32_t stream_update_row(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row) {
  return row_request(c, SVR_REQ_STREAM_UPDATE_BY_ID, stream, defs, row);
}

int32_t stream_update_row_send(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_UPDATE_BY_ID));
  CHECK(CH_write_long(ch, stream));
  CHECK(send_row_out_of_band(ch, defs, row));
  return 0;
}

int32_t stream_execute_update(Client& c, int32_t stream, bool first, const std::vector<int32_t>& params,
                              const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row) {
  CHECK(stream_execute_update_send(c, stream, first, params, defs, row));
  return read_rc(c.channel());
}

int32_t stream_execute_update_send(Client& c, int32_t stream, bool first, const std::vector<int32_t>& params,
                                   const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_EXECUTE_UPDATE));
  CHECK(CH_write_long(ch, stream));
  CHECK(send_parameters(ch, first, params));
  CHECK(send_row_out_of_band(ch, defs, row));
  return 0;
}

int32_t stream_execute_delete(Client& c, int32_t stream, bool first, const std::vector<int32_t>& params) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_EXECUTE_DELETE));
  CHECK(CH_write_long(ch, stream));
  CHECK(send_parameters(ch, first, params));
  CHECK(CH_flush(ch));
  return read_rc(ch);
}

std::vector<uint8_t> point_shape_bytes(int64_t x, int64_t y) {
  COMPRESSED_FEATURE f;
  std::memset(&f, 0, sizeof f);
  std::vector<uint8_t> out;
  if (MUB_comp_feature_alloc(&f, 1, 0, 1) != 0) return out;
  f.entity = KX_SHAPE_POINT;
  f.numofpts = 1;
  f.numparts = 1;
  f.numsubparts = 1;
  f.part_offsets[0] = 0, f.part_offsets[1] = 1;
  f.subpart_offsets[0] = 0, f.subpart_offsets[1] = 1;
  f.pts[0] = x, f.pts[1] = y;
  if (MUB_feature_compress(&f, 0) == 0) out.assign(f.data, f.data + f.data_size);
  MUB_comp_feature_free(&f);
  return out;
}

int32_t stream_insert_table(Client& c, int32_t stream, const std::u16string& table,
                            const std::vector<std::u16string>& columns, EditColumns* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_INSERT_TABLE));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_dynamic_string(ch, table.c_str()));
  CHECK(write_column_names(ch, columns));
  CHECK(CH_flush(ch));
  return read_columns(ch, read_rc(ch), true, out);
}

int32_t stream_set_buffering(Client& c, int32_t stream, int32_t flag) {
  return c.call(SVR_REQ_STREAM_SET_BUFFERING, {stream, flag});
}

int32_t stream_insert_buffer(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs,
                             const std::vector<EditRow>& rows) {
  return buffered_exchange(c, SVR_REQ_STREAM_ARRAY_INSERT, SVR_REQ_STREAM_ARRAY_INSERT, stream, defs, rows);
}

int32_t stream_update_buffer(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs,
                             const std::vector<EditRow>& rows) {
  return buffered_exchange(c, SVR_REQ_STREAM_UPDATE_BY_ID, SVR_REQ_STREAM_UPDATE_BY_ID, stream, defs, rows);
}

int32_t stream_flush(Client& c, int32_t stream, bool exchange, const std::vector<DB_COLUMN_DEF>& defs,
                     const std::vector<EditRow>& rows, SVR_REQUEST_CODE rows_code) {
  VYR_CHANNEL* ch = c.channel();
  if (!exchange) return c.call(SVR_REQ_STREAM_FLUSH, {stream});
  bool asked = false;
  int32_t ready = buffered_exchange(c, SVR_REQ_STREAM_FLUSH, rows_code, stream, defs, rows, &asked);
  if (ready == kNet || !asked) return ready;
  return read_rc(ch);
}

int32_t stream_update_table(Client& c, int32_t stream, const std::u16string& table,
                            const std::vector<std::u16string>& columns, const std::u16string& where,
                            EditColumns* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_UPDATE_TABLE));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_dynamic_string(ch, table.c_str()));
  CHECK(write_column_names(ch, columns));
  CHECK(CH_write_dynamic_string(ch, where.c_str()));
  CHECK(CH_flush(ch));
  return read_columns(ch, read_rc(ch), false, out);
}

int32_t stream_set_row(Client& c, int32_t stream, const std::u16string& table, int64_t row_id,
                       const std::vector<std::u16string>& columns, EditColumns* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_SET_ROW));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(write_row_id(ch, row_id));
  CHECK(write_column_names(ch, columns));
  CHECK(CH_flush(ch));
  return read_columns(ch, read_rc(ch), false, out);
}

int32_t stream_set_row_by_id(Client& c, int32_t stream, const std::u16string& table,
                             const std::vector<std::u16string>& columns, EditColumns* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_SET_ROW_BY_ID));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(write_column_names(ch, columns));
  CHECK(CH_flush(ch));
  return read_columns(ch, read_rc(ch), false, out);
}

int32_t stream_set_row_by_ids(Client& c, int32_t stream, const std::u16string& table, const std::vector<int64_t>& ids,
                              const std::vector<std::u16string>& columns, EditColumns* out) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_SET_ROW_BY_IDS));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(write_row_id(ch, int64_t(ids.size())));
  CHECK(CH_write_fid_array(ch, ids.data(), int64_t(ids.size())));
  CHECK(write_column_names(ch, columns));
  CHECK(CH_flush(ch));
  return read_columns(ch, read_rc(ch), false, out);
}

int32_t stream_delete_row(Client& c, int32_t stream, const std::u16string& table, int64_t row_id) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_DELETE_ROW));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(write_row_id(ch, row_id));
  CHECK(CH_flush(ch));
  return read_rc(ch);
}

int32_t stream_delete_by_ids(Client& c, int32_t stream, const std::u16string& table, const std::vector<int64_t>& ids) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_DELETE_BY_ID_LIST));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(write_row_id(ch, int64_t(ids.size())));
  CHECK(CH_write_fid_array(ch, ids.data(), int64_t(ids.size())));
  CHECK(CH_flush(ch));
  return read_rc(ch);
}

namespace {

int32_t delete_by_text(Client& c, SVR_REQUEST_CODE code, int32_t stream, const std::u16string& table,
                       const std::u16string& where) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, code));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(CH_write_dynamic_string(ch, where.c_str()));
  CHECK(CH_flush(ch));
  return read_rc(ch);
}

}  // namespace

int32_t stream_delete_where(Client& c, int32_t stream, const std::u16string& table, const std::u16string& where) {
  return delete_by_text(c, SVR_REQ_STREAM_DELETE_WHERE, stream, table, where);
}

int32_t stream_delete_table(Client& c, int32_t stream, const std::u16string& table, const std::u16string& where) {
  return delete_by_text(c, SVR_REQ_STREAM_DELETE_TABLE, stream, table, where);
}

int32_t stream_get_last_aincr_id(Client& c, int32_t stream, const std::u16string& table, const std::u16string& column,
                                 int64_t* value) {
  VYR_CHANNEL* ch = c.channel();
  *value = 0;
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_GET_LAST_AINCR_ID));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_nstring(ch, table.c_str()));
  CHECK(CH_write_nstring(ch, column.c_str()));
  CHECK(CH_flush(ch));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  if (old_rowids(ch)) {
    int32_t v = 0;
    CHECK(CH_read_long(ch, &v));
    *value = v;
  } else {
    CHECK(CH_read_int64(ch, value));
  }
  return 0;
}

int32_t stream_ssa_execute(Client& c, int32_t stream, int16_t kind, const std::vector<SsaInput>& inputs,
                           const std::u16string& library, std::vector<DB_COLUMN_DEF>* columns) {
  VYR_CHANNEL* ch = c.channel();
  std::vector<DB_INPUT_DESC> descs;
  for (const SsaInput& in : inputs)
    descs.push_back({in.type, in.type == DB_CT_STRING ? int32_t(in.value.text.size()) : 8});
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_SSA_EXECUTE));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_short(ch, kind));
  CHECK(CH_write_short(ch, int16_t(inputs.size())));
  CHECK(CH_write_input_desc(ch, int16_t(descs.size()), descs.data()));
  for (const SsaInput& in : inputs) {
    switch (in.type) {
      case DB_CT_INTEGER: CHECK(CH_write_long(ch, int32_t(in.value.number))); break;
      case DB_CT_DOUBLE: CHECK(CH_write_lfloat(ch, in.value.real)); break;
      case DB_CT_STRING: CHECK(CH_write_dynamic_string(ch, in.value.text.c_str())); break;
      default: return QO_INVALID_PARAM_VALUE;
    }
  }
  CHECK(CH_write_dynamic_string(ch, library.c_str()));
  CHECK(CH_flush(ch));
  int32_t rc = read_rc(ch);
  if (rc != 0) return rc;
  int16_t n = 0;
  CHECK(CH_read_short(ch, &n));
  std::vector<DB_COLUMN_DEF> defs(size_t(n > 0 ? n : 0));
  if (n > 0) CHECK(CH_read_column_def(ch, n, defs.data()));
  KxCoordRef* ref = nullptr;
  if (KxCoordRefCreate(&ref) != 0) return QO_OUT_OF_MEMORY;
  rc = CH_read_coordref(ch, ref, 1024);
  KxCoordRefFree(ref);
  CHECK(rc);
  if (columns) *columns = std::move(defs);
  return 0;
}

int32_t stream_ssa_prepare(Client& c, int32_t stream, const std::u16string& library, const std::u16string& text) {
  VYR_CHANNEL* ch = c.channel();
  CHECK(CH_write_command(ch, SVR_REQ_STREAM_SSA_PREPARE));
  CHECK(CH_write_long(ch, stream));
  CHECK(CH_write_dynamic_string(ch, library.c_str()));
  CHECK(CH_write_dynamic_string(ch, text.c_str()));
  CHECK(CH_flush(ch));
  return read_rc(ch);
}

int32_t stream_ssa_insert_row(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs, const EditRow& row) {
  return row_request(c, SVR_REQ_STREAM_EXECUTE_WITH_SSA, stream, defs, row);
}

int32_t stream_ssa_insert_buffer(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs,
                                 const std::vector<EditRow>& rows) {
  return buffered_exchange(c, SVR_REQ_STREAM_EXECUTE_WITH_SSA, SVR_REQ_STREAM_EXECUTE_WITH_SSA, stream, defs, rows);
}

}  // namespace vyr::client

// Row arrays: every result column, the shape column included, bound column-wise into one
// attribute buffer, so that one fetch fills a block of rows; and the shape column of the
// current row decoded from the storage form of the DBMS's spatial package.
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "catalog/nz_sref.h"
#include "stream/nz_stream.h"
#include "vyr/core/varint.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

#define NZ_FAMILY "dbsql_io"

namespace vyr::netezza {

namespace {

constexpr size_t kSlotAlign = 8;
// The maker's storage form: marker, SRID, flags, then the shape block, which heights and
// measures each move 17 bytes further.
constexpr size_t kMarkerAt = 0, kSridAt = 35, kFlagsAt = 39, kBlockAt = 43, kDimensionBlock = 17;
constexpr int32_t kFlagZ = 0x10000, kFlagM = 0x80000;
// Another package's form: a 40-byte header holding the SRID at 36, then WKB.
constexpr size_t kOldHeader = 40, kOldSridAt = 36;

size_t rounded(size_t n) { return (n + kSlotAlign - 1) / kSlotAlign * kSlotAlign; }

bool is_date(int16_t c_type) {
  return c_type == SQL_C_TYPE_DATE || c_type == SQL_C_TYPE_TIME || c_type == SQL_C_TYPE_TIMESTAMP;
}

// The bytes a column's value takes in its slot for one row: ODBC steps column-wise
// arrays by the buffer length.
size_t element_size(const LIGHT_STREAM_SQL& q, int i) { return size_t(q.buffer_lengths[i]); }

int32_t int_at(const uint8_t* value, size_t at) {
  const uint8_t* cursor = value + at;
  int32_t v = 0;
  KxGetInteger(&cursor, value + at + 4, 1, 1, &v);
  return v;
}

// The fetched SRID must be the filter's, and a coordinate reference the caller set the
// layer's.
int check_reference(DB_STREAM* stream, const QO_LAYER* layer, bool with_precision) {
  const LIGHT_STREAM_SQL& q = stream->sql;
  if (q.srid_filter != -1 && q.srid_filter != layer->coordref->srid) return QO_COORDSYS_UNKNOWN;
  if (q.coordref) {
    const int32_t equal = with_precision ? KxCoordRefIsEqualEx(q.coordref, layer->coordref, 1)
                                         : KxCoordRefIsEqual(q.coordref, layer->coordref);
    if (!equal) return QO_COORDREF_MISMATCH;
  }
  return 0;
}

}  // namespace

uint8_t* db_row_value(DB_STREAM* stream, int i) {
  const LIGHT_STREAM_SQL& q = stream->sql;
  const int32_t row = q.block_rows - q.rows_left;
  return static_cast<uint8_t*>(q.column_data[i]) + size_t(row) * element_size(q, i);
}

SQLLEN db_row_length(DB_STREAM* stream, int i) {
  const LIGHT_STREAM_SQL& q = stream->sql;
  const int32_t row = q.block_rows - q.rows_left;
  return q.lengths[size_t(i) * size_t(q.rows_per_fetch) + size_t(row)];
}

int db_init_attr_array(DB_STREAM* stream) {
  LIGHT_STREAM_SQL& q = stream->sql;
  const int n = q.column_count;
  if (q.array_buffer_size == -1) {
    const int32_t size = stream->options.attrbufsize;
    if (size <= 0) return QO_INVALID_PARAM_VALUE;
    q.array_buffer = static_cast<uint8_t*>(std::calloc(1, size_t(size)));
    if (!q.array_buffer) return QO_OUT_OF_MEMORY;
    q.array_buffer_size = size;
  }
  if (vyr::light::db_stream_owns_layer(stream)) stream->shape_buffer_size = stream->options.shapeptsbufsize;
  size_t width = 0;
  int date_count = 0;
  for (int i = 0; i < n; ++i) {
    if (q.c_types[i] == SQL_C_WCHAR && !q.wide_lengths_doubled) q.buffer_lengths[i] *= 2;
    width += rounded(size_t(q.buffer_lengths[i]));
    if (is_date(q.c_types[i])) ++date_count;
  }
  q.wide_lengths_doubled = 1;
  // A row that does not fit the buffer even once is refused before anything is bound.
  if (width > size_t(q.array_buffer_size)) return QO_INVALID_PARAM_VALUE;
  int32_t rows = width ? int32_t(size_t(q.array_buffer_size) / width) : 1;
  if (rows < 1) rows = 1;
  if (stream->options.maxarraysize > 0 && rows > stream->options.maxarraysize) rows = stream->options.maxarraysize;
  if (q.lengths && rows != q.rows_per_fetch) {
    // Another statement on the stream: length arrays for its block size.
    std::free(q.lengths);
    q.lengths = nullptr;
  }
  q.rows_per_fetch = rows;
  if (date_count && !q.date_buffers) {
    q.date_buffers = static_cast<void**>(std::calloc(size_t(date_count), sizeof(void*)));
    if (!q.date_buffers) return QO_OUT_OF_MEMORY;
    q.date_count = date_count;
    for (int i = 0, d = 0; i < n; ++i) {
      if (!is_date(q.c_types[i])) continue;
      q.date_buffers[d] = std::calloc(1, q.c_types[i] == SQL_C_TYPE_TIMESTAMP ? sizeof(SQL_TIMESTAMP_STRUCT) : 6);
      if (!q.date_buffers[d++]) return QO_OUT_OF_MEMORY;
    }
  }
  if (!q.lengths) {
    // One array of rows_per_fetch slots per column, one after the other.
    q.lengths = static_cast<SQLLEN*>(std::calloc(size_t(n) * size_t(rows), sizeof(SQLLEN)));
    if (!q.lengths) return QO_OUT_OF_MEMORY;
  }
  uint8_t* cursor = q.array_buffer;
  for (int i = 0; i < n; ++i) {
    q.column_data[i] = cursor;
    cursor += rounded(size_t(q.buffer_lengths[i])) * size_t(rows);
    if (q.c_types[i] == 0) continue;  // a type the client cannot take: not fetched
    SQLRETURN rc = vyr::light::db_statement(q).bindColumnTo(SQLUSMALLINT(i + 1), q.c_types[i], q.column_data[i],
                                                            q.buffer_lengths[i], q.lengths + size_t(i) * size_t(rows));
    if (!db_cli_ok(rc)) return vyr::light::db_stream_fail(stream, rc);
  }
  q.block_rows = q.rows_left = 0;
  return 0;
}

int db_array_fetch_attrs(DB_STREAM* stream) {
  LIGHT_STREAM_SQL& q = stream->sql;
  SQLULEN fetched = 0;
  if (int rc = vyr::light::db_stream_fetch_rows(stream, q.rows_per_fetch, &fetched)) return rc;
  q.block_rows = q.rows_left = int32_t(fetched);
  return 0;
}

int db_copy_feature_row(DB_STREAM* stream) {
  if (!vyr::light::db_stream_owns_layer(stream)) return QO_FUNCTION_NOT_SUPPORTED;
  DB_INSTANCE* inst = stream->common.instance;
  return inst->vyr_st_functions ? S_copy_feature_row_new(stream) : S_copy_feature_row_old(stream);
}

int S_copy_feature_row_new(DB_STREAM* stream) {
  const int column = stream->spatial_column_index;
  const uint8_t* value = db_row_value(stream, column);
  const SQLLEN length = db_row_length(stream, column);
  // The value is checked against its fetched length before any offset is read.
  if (length < SQLLEN(kBlockAt)) return QO_INVALID_PARAM_VALUE;
  if (value[kMarkerAt] != 1) return QO_FUNCTION_NOT_SUPPORTED;
  const int32_t flags = int_at(value, kFlagsAt);
  const int32_t srid = int_at(value, kSridAt);
  QO_LAYER* layer = stream->common.layer;
  if (layer->coordref->srid == -1) {
    if (int rc = db_lookup_srid(stream->common.instance, srid, layer->coordref)) return rc;
  }
  if (int rc = check_reference(stream, layer, true)) return rc;
  COMPRESSED_FEATURE* shape = stream->spatial_shape;
  if (!shape) return QO_INVALID_POINTER;
  shape->coordref = layer->coordref;
  size_t block = kBlockAt + ((flags & kFlagZ) ? kDimensionBlock : 0) + ((flags & kFlagM) ? kDimensionBlock : 0);
  const uint8_t* end = value + length;
  if (SQLLEN(block + 8 + MUB_VARLONG_SIZE) > length) return QO_INVALID_PARAM_VALUE;
  int32_t points = 0, parts = 0, compressed = 0;
  const uint8_t* at = MUB_decode_varLONG(value + block, end, &points);
  if (at) at = MUB_decode_varLONG(at, end, &parts);
  const uint8_t* form = value + block + 8;
  if (!at || !MUB_decode_varLONG(form, end, &compressed) || compressed < 0 || points < 0 || parts < 0)
    return QO_INVALID_PARAM_VALUE;
  const size_t bytes = size_t(compressed) + 8;
  if (form + bytes > end) return QO_INVALID_PARAM_VALUE;
  if (int rc = MUB_comp_feature_alloc_by_size(shape, layer->eflags, int32_t(bytes)))
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  std::memcpy(shape->data, form, bytes);
  shape->data_size = int32_t(bytes);
  shape->numofpts = points;
  shape->numparts = parts;
  return 0;
}

int S_copy_feature_row_old(DB_STREAM* stream) {
  const int column = stream->spatial_column_index;
  const uint8_t* value = db_row_value(stream, column);
  const SQLLEN length = db_row_length(stream, column);
  if (length < SQLLEN(kOldHeader)) return QO_INVALID_PARAM_VALUE;
  const int32_t srid = int_at(value, kOldSridAt);
  QO_LAYER* layer = stream->common.layer;
  if (int rc = vyr::light::db_layer_reference_for(stream, srid, db_lookup_srid)) return rc;
  if (int rc = check_reference(stream, layer, false)) return rc;
  if (!stream->spatial_shape) return QO_INVALID_POINTER;
  stream->spatial_shape->coordref = layer->coordref;
  return S_comp_feature_from_wkb(stream, value + kOldHeader, int32_t(length - SQLLEN(kOldHeader)), layer,
                                 stream->spatial_shape);
}

int S_comp_feature_from_wkb(DB_STREAM* /*stream*/, const uint8_t* wkb, int32_t length, QO_LAYER* layer,
                            COMPRESSED_FEATURE* shape) {
  if (!shape || !layer || !wkb) return QO_INVALID_POINTER;
  KxShape work = nullptr;
  if (int32_t krc = KxShapeCreate(layer->coordref, &work)) return MUB_map_shape_error_to_vyr(krc);
  int32_t kind = 0;
  if (int32_t krc = KxShapeFromWkb(wkb, length, &kind, work)) {
    KxShapeFree(work);
    int rc = MUB_map_shape_error_to_vyr(krc);
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  }
  return vyr::light::db_comp_feature_from_work(work, layer, shape);
}

}  // namespace vyr::netezza

#undef NZ_FAMILY  // the trace family of this file only

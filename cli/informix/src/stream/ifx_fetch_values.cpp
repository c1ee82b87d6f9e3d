/*
 * Converts bytes fetched through the driver into the caller's typed values, reads long columns
 * whole, works out buffer sizes and turns a row's shape into a feature. No state is kept here:
 * buffers, lengths and the current feature belong to the caller and are changed through pointers.
 * A long column read by db_read_long_column yields the bytes and length that db_fetch_copy_value
 * accepts, and an empty value arrives there as NULL.
 */
#include "stream/ifx_fetch_values.h"

#include <cstring>

#include "stream/ifx_shape_transfer.h"
#include "vyr/backend/stream_query.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// Texts longer than this come blank-padded from the driver.
constexpr int32_t kShortTextMax = 254;

// Goes through a zeroed local, so a short value leaves the remaining bytes zero and neither
// pointer needs T's alignment. The caller's value always receives sizeof(T) bytes.
template <typename T>
void copy_number(const unsigned char* fetched, SQLLEN length, void* value) {
  T v{};
  std::memcpy(&v, fetched, size_t(length) < sizeof v ? size_t(length) : sizeof v);
  std::memcpy(value, &v, sizeof v);
}

}  // namespace

int db_fetch_copy_value(const DB_COLUMN_DEF& def, const unsigned char* fetched, SQLLEN length, void* value,
                        int64_t* handed) {
  if (handed) *handed = 0;
  if (!value) return QO_INVALID_POINTER;
  const bool null = length == SQL_NULL_DATA || !fetched;
  switch (def.type) {
    case DB_CT_SMALLINT:
      if (!null) copy_number<int16_t>(fetched, length, value);
      break;
    case DB_CT_INTEGER:
      if (!null) copy_number<int32_t>(fetched, length, value);
      break;
    case DB_CT_FLOAT:
      if (!null) copy_number<float>(fetched, length, value);
      break;
    case DB_CT_DOUBLE:
      if (!null) copy_number<double>(fetched, length, value);
      break;
    case DB_CT_INT64:
      if (!null) copy_number<int64_t>(fetched, length, value);
      break;
    case DB_CT_STRING:
    case DB_CT_NSTRING:
    case DB_CT_UUID: {
      // The caller's value holds the column's size and a terminator.
      auto* out = static_cast<VYRWCHAR*>(value);
      const size_t room = def.size > 0 ? size_t(def.size) : 0;
      // `length` counts bytes while the column's size counts characters: 20 bytes for a column of
      // size 8 give n = 10, cut to 8, and the terminator goes to out[8].
      size_t n = null || length < 0 ? 0 : size_t(length) / sizeof(VYRWCHAR);
      if (n > room) n = room;
      if (n) std::memcpy(out, fetched, n * sizeof(VYRWCHAR));
      if (def.size > kShortTextMax)
        while (n && (out[n - 1] == u' ' || out[n - 1] == u'\t' || out[n - 1] == u'\n')) --n;
      out[n] = 0;
      break;
    }
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: {
      auto* blob = static_cast<DB_BLOB_VALUE*>(value);
      blob->length = 0;
      if (null || length <= 0) break;
      int64_t n = length < kLongValuePiece ? int64_t(length) : kLongValuePiece;
      // The smallest of length, piece and capacity wins: 100000 bytes with a capacity of 80000
      // hand over 60000, and *handed tells the caller where the next piece starts.
      if (n > blob->capacity) n = blob->capacity > 0 ? blob->capacity : 0;
      if (n && blob->data) std::memcpy(blob->data, fetched, size_t(n));
      blob->length = int32_t(blob->data ? n : 0);
      if (handed) *handed = blob->length;
      break;
    }
    default: return QO_INVALID_DATA_TYPE;
  }
  // For a NULL number the caller's value is left untouched, so this result is the only sign of it;
  // a NULL text becomes empty and a NULL long value gets length 0.
  return null ? 1 : 0;
}

// The buffer never shrinks, so *length, not its size, tells how much is valid. With 1000 bytes of
// room and a value of 2500, the first read fills 1000 and reports 2500; the second continues at
// offset 1000 for the other 1500.
int db_read_long_column(vyr::odbc::CliCursor* cursor, SQLUSMALLINT column, std::vector<unsigned char>* buffer,
                        SQLLEN* length) {
  if (!cursor || !buffer || !length) return QO_INVALID_POINTER;
  if (buffer->empty()) buffer->resize(1);
  SQLLEN got = 0;
  SQLRETURN r = cursor->getPiece(column, SQL_C_BINARY, buffer->data(), SQLLEN(buffer->size()), &got);
  if (r == SQL_NO_DATA || (SQL_SUCCEEDED(r) && (got == SQL_NULL_DATA || got == 0))) {
    *length = SQL_NULL_DATA;
    return 0;
  }
  if (!SQL_SUCCEEDED(r)) return QO_DB_IO_ERROR;
  const size_t first = buffer->size();
  if (r == SQL_SUCCESS_WITH_INFO && got > SQLLEN(first)) {
    // Cut short: the rest follows the part read, in a buffer of the value's length.
    const size_t total = size_t(got);
    buffer->resize(total);
    SQLLEN rest = 0;
    r = cursor->getPiece(column, SQL_C_BINARY, buffer->data() + first, SQLLEN(total - first), &rest);
    if (!SQL_SUCCEEDED(r) || rest < 0) return QO_DB_IO_ERROR;
    *length = SQLLEN(first) + (size_t(rest) < total - first ? rest : SQLLEN(total - first));
    return 0;
  }
  *length = got < SQLLEN(first) ? got : SQLLEN(first);
  return 0;
}

int db_check_shape_buffer_size(int32_t layer_max, int32_t default_size, int32_t array_size, int32_t* size) {
  const int32_t s = layer_max > 0 ? layer_max : default_size;
  // Multiplied in 64 bits so a large array cannot overflow; 10 rows need 160 bytes, and an array
  // size of 0 counts as one row.
  if (int64_t(s) < 16 * int64_t(array_size > 0 ? array_size : 1)) return QO_ARRAY_BUFFER_TOO_SMALL;
  *size = s;
  return 0;
}

int32_t db_fetch_row_size(const std::vector<DB_COLUMN_DEF>& defs, const std::vector<int16_t>& buffer_types,
                          const std::vector<int32_t>& buffer_lengths, int32_t shape_column) {
  int64_t size = 0;
  for (size_t i = 0; i < defs.size() && i < buffer_types.size() && i < buffer_lengths.size(); ++i) {
    if (int32_t(i) == shape_column || buffer_types[i] == SQL_C_BINARY || defs[i].type == DB_CT_CLOB ||
        defs[i].type == DB_CT_NCLOB)
      continue;
    // Five wide characters take 10 bytes, rounded to 16; with a 4-byte integer rounded to 8, the
    // row comes to 16 + 8 + 16 = 40.
    const int64_t bytes = int64_t(buffer_lengths[i]) * (buffer_types[i] == SQL_C_WCHAR ? 2 : 1);
    size += (bytes + 7) / 8 * 8;
  }
  return int32_t(size + 16);
}

int db_fetch_shape_value(const unsigned char* bytes, SQLLEN length, int64_t row_id, COMPRESSED_FEATURE* feature) {
  if (!feature) return QO_INVALID_POINTER;
  if (length < 0) return QO_INVALID_SHAPE;
  // The row repeats the feature already current.
  if (feature->fid == row_id && feature->data_size > 0) return 3;
  if (int rc = db_shape_parameter_decode(bytes, size_t(length), feature)) return rc;
  // Set only after a successful decode, because the repeat test above relies on this id matching
  // the feature's contents.
  feature->fid = row_id;
  return 0;
}

}  // namespace vyr::informix

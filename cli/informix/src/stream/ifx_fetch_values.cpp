#include "stream/ifx_fetch_values.h"

#include <cstring>

#include "stream/ifx_shape_transfer.h"
#include "vyr/backend/stream_query.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// Texts longer than this come blank-padded from the driver.
constexpr int32_t kShortTextMax = 254;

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
      if (n > blob->capacity) n = blob->capacity > 0 ? blob->capacity : 0;
      if (n && blob->data) std::memcpy(blob->data, fetched, size_t(n));
      blob->length = int32_t(blob->data ? n : 0);
      if (handed) *handed = blob->length;
      break;
    }
    default: return QO_INVALID_DATA_TYPE;
  }
  return null ? 1 : 0;
}

int db_fetch_shape_value(const unsigned char* bytes, SQLLEN length, int64_t row_id, COMPRESSED_FEATURE* feature) {
  if (!feature) return QO_INVALID_POINTER;
  if (length < 0) return QO_INVALID_SHAPE;
  // The row repeats the feature already current.
  if (feature->fid == row_id && feature->data_size > 0) return 3;
  if (int rc = db_shape_parameter_decode(bytes, size_t(length), feature)) return rc;
  feature->fid = row_id;
  return 0;
}

}  // namespace vyr::informix

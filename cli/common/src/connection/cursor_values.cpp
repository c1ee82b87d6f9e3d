#include "vyr/cli/connection/cursor_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vyr/column_def.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using vyr::common::kCursorNull;

bool long_text(int32_t type) { return type == DB_CT_CLOB || type == DB_CT_NCLOB || type == DB_CT_XML; }
bool long_bytes(int32_t type) { return type == DB_CT_BLOB || type == DB_CT_SHAPE || type == DB_CT_RASTER; }
bool integer_type(int32_t type) { return type == DB_CT_SMALLINT || type == DB_CT_INTEGER || type == DB_CT_INT64; }
bool real_type(int32_t type) { return type == DB_CT_FLOAT || type == DB_CT_DOUBLE; }

// A long value whole, in the pieces the cursor hands out.
int read_long(vyr::odbc::CliCursor& c, int column, bool* is_null, std::vector<unsigned char>* bytes) {
  bytes->clear();
  unsigned char piece[8192];
  for (;;) {
    int ind = 0;
    int32_t got = 0;
    if (int rc = c.getBlobSegment(column, int32_t(sizeof piece), &ind, &got, piece)) return rc;
    if (ind == kCursorNull) {
      *is_null = true;
      return 0;
    }
    if (got <= 0) break;
    bytes->insert(bytes->end(), piece, piece + got);
  }
  *is_null = false;
  return 0;
}

// The shortest text that reads back as the same double.
std::u16string real_text(double v) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v);
  return vyr::core::widen(std::string_view(buffer, size_t(end.ptr - buffer)));
}

// A text column's value as a number, as the driver converts one: leading blanks skipped,
// the digits read.
int64_t text_int64(const std::u16string& text) { return std::strtoll(vyr::core::narrow(text).c_str(), nullptr, 10); }
double text_double(const std::u16string& text) { return std::strtod(vyr::core::narrow(text).c_str(), nullptr); }

}  // namespace

int db_cursor_execute(vyr::odbc::CliCursor& cursor, int64_t* rows) {
  int32_t count = 0;
  const int rc = cursor.executeCount(rows ? &count : nullptr);
  if (rows) *rows = rc == 0 || rc == QO_NO_MORE_ROWS ? (count > 0 ? count : 0) : 0;
  return rc;
}

int db_cursor_set_text(vyr::odbc::CliCursor& cursor, int marker, std::u16string_view value) {
  const std::u16string text(value);
  return cursor.setWString(marker, 0, text.c_str());
}

int db_cursor_set_null(vyr::odbc::CliCursor& cursor, int marker) { return cursor.setInt(marker, 1, 0); }

int db_cursor_text(vyr::odbc::CliCursor& c, int column, bool* is_null, std::u16string* value) {
  if (c.columnCount() == 0) return QO_NO_MORE_ROWS;  // no result: no current row
  const int32_t type = c.columnType(column);
  bool null = false;
  std::u16string text;
  int ind = 0;
  if (long_text(type) || long_bytes(type)) {
    std::vector<unsigned char> bytes;
    if (int rc = read_long(c, column, &null, &bytes)) return rc;
    if (long_text(type)) {
      text.assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    } else {
      // Bytes read as text are their hexadecimal digits.
      static const char16_t kDigits[] = u"0123456789ABCDEF";
      for (unsigned char b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
      }
    }
  } else if (integer_type(type)) {
    int64_t v = 0;
    if (int rc = c.getInt64(column, &ind, &v)) return rc;
    null = ind == kCursorNull;
    if (!null) text = vyr::common::db_decimal(v);
  } else if (real_type(type)) {
    double v = 0;
    if (int rc = c.getDouble(column, &ind, &v)) return rc;
    null = ind == kCursorNull;
    if (!null) text = real_text(v);
  } else if (type == DB_CT_DATE) {
    vyr::common::CursorTime t;
    if (int rc = c.getDate(column, &ind, &t)) return rc;
    null = ind == kCursorNull;
    if (!null) {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.tm_year + 1900, t.tm_mon + 1,
                    t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.msec);
      text = vyr::core::widen(buffer);
    }
  } else if (type == DB_CT_UUID) {
    char buffer[48] = {};
    if (int rc = c.getString(column, &ind, buffer, sizeof buffer)) return rc;
    null = ind == kCursorNull;
    if (!null) text = vyr::core::widen(buffer);
  } else {
    std::vector<VYRWCHAR> buffer(size_t(c.columnSize(column) > 0 ? c.columnSize(column) : 0) + 1, 0);
    if (int rc = c.getWString(column, &ind, buffer.data(), buffer.size())) return rc;
    null = ind == kCursorNull;
    if (!null) text = buffer.data();
  }
  if (is_null) *is_null = null;
  if (!null && value) *value = std::move(text);
  return 0;
}

int db_cursor_int64(vyr::odbc::CliCursor& c, int column, bool* is_null, int64_t* value) {
  if (c.columnCount() == 0) return QO_NO_MORE_ROWS;  // no result: no current row
  const int32_t type = c.columnType(column);
  bool null = false;
  int64_t v = 0;
  int ind = 0;
  if (integer_type(type)) {
    if (int rc = c.getInt64(column, &ind, &v)) return rc;
    null = ind == kCursorNull;
  } else if (real_type(type)) {
    double d = 0;
    if (int rc = c.getDouble(column, &ind, &d)) return rc;
    null = ind == kCursorNull;
    if (!null) {
      if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return QO_INVALID_DATA_TYPE;
      v = int64_t(d);
    }
  } else {
    std::u16string text;
    if (int rc = db_cursor_text(c, column, &null, &text)) return rc;
    if (!null) v = text_int64(text);
  }
  if (is_null) *is_null = null;
  if (!null && value) *value = v;
  return 0;
}

int db_cursor_double(vyr::odbc::CliCursor& c, int column, bool* is_null, double* value) {
  if (c.columnCount() == 0) return QO_NO_MORE_ROWS;  // no result: no current row
  const int32_t type = c.columnType(column);
  bool null = false;
  double v = 0;
  int ind = 0;
  if (integer_type(type) || real_type(type)) {
    if (int rc = c.getDouble(column, &ind, &v)) return rc;
    null = ind == kCursorNull;
  } else {
    std::u16string text;
    if (int rc = db_cursor_text(c, column, &null, &text)) return rc;
    if (!null) v = text_double(text);
  }
  if (is_null) *is_null = null;
  if (!null && value) *value = v;
  return 0;
}

}  // namespace vyr::cli

/*
 * Turns bound parameter values into fields of COPY's text format and an INSERT text into the
 * matching COPY command. A caller checks each parameter's type first, then appends field after
 * field to one string; separators and line ends between fields are the caller's part. Binary
 * values are read in network byte order and checked for their exact length.
 */
#include "statement/pg_copy_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vyr::pg {
namespace {

constexpr Oid kCopyBytea = 17, kCopyInt8 = 20, kCopyInt2 = 21, kCopyInt4 = 23, kCopyText = 25, kCopyFloat4 = 700,
              kCopyFloat8 = 701, kCopyBpchar = 1042, kCopyVarchar = 1043, kCopyTimestamp = 1114;

// Most significant byte first: the bytes 01 02 give 0x0102 = 258. n may be at most 8.
uint64_t copy_be(const char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | uint8_t(p[i]);
  return v;
}

// Text as COPY reads it back: the separator, line ends and the escape itself escaped.
void copy_escaped(const char* p, size_t n, std::string* out) {
  for (size_t i = 0; i < n; ++i) {
    switch (p[i]) {
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      default: *out += p[i];
    }
  }
}

void copy_hex(const char* p, size_t n, std::string* out) {
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = uint8_t(p[i]);
    *out += digits[b >> 4];
    *out += digits[b & 15];
  }
}

// The callers pass 9 digits for a float and 17 for a double, enough for the text to read back as
// the same value.
void copy_float(double v, int digits, std::string* out) {
  if (std::isnan(v)) {
    *out += "NaN";
  } else if (std::isinf(v)) {
    *out += v < 0 ? "-Infinity" : "Infinity";
  } else {
    char b[64];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    *out += b;
  }
}

// Microseconds since 2000-01-01 as "YYYY-MM-DD HH:MM:SS.ffffff"; false outside years
// 1..9999.
bool copy_timestamp(int64_t us, std::string* out) {
  constexpr int64_t kDay = 86400LL * 1000000LL;
  int64_t days = us / kDay, rest = us % kDay;
  // Division rounds toward zero, so times before 2000 need a borrow: -1 microsecond gives day 0
  // and rest -1, which becomes day -1 and 86399999999, the last microsecond of 1999.
  if (rest < 0) rest += kDay, --days;
  // Days since 1970-01-01, then the civil date (proleptic Gregorian).
  int64_t z = days + 10957 + 719468;
  // An era is 400 years, or 146097 days. Years are counted from March here, which puts the leap
  // day at the end of a year.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  if (m <= 2) ++y;
  if (y < 1 || y > 9999) return false;
  const int64_t secs = rest / 1000000, frac = rest % 1000000;
  char b[64];
  std::snprintf(b, sizeof b, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%06lld", (long long)y, (long long)m,
                (long long)d, (long long)(secs / 3600), (long long)(secs / 60 % 60), (long long)(secs % 60),
                (long long)frac);
  *out += b;
  return true;
}

}  // namespace

bool db_copy_param_supported(const PgCopyParam& p) {
  if (p.shape || p.format == 0) return true;
  switch (p.type) {
    case kCopyBytea:
    case kCopyInt2:
    case kCopyInt4:
    case kCopyInt8:
    case kCopyFloat4:
    case kCopyFloat8:
    case kCopyText:
    case kCopyBpchar:
    case kCopyVarchar:
    case kCopyTimestamp: return true;
    default: return false;
  }
}

bool db_copy_text_field(const PgCopyParam& p, const char* v, int n, int32_t srid, std::string* out) {
  // The NULL mark is written unescaped; a text value of the same two characters gets its backslash
  // doubled and so stays distinct.
  if (n < 0 || !v) {
    *out += "\\N";
    return true;
  }
  const size_t len = size_t(n);
  if (p.shape) {
    // The shape's WKB as hexadecimal EWKB text under the column's srid: what
    // ST_setSRID(ST_GeomFromEWKB(...)) makes of it.
    *out += "SRID=" + std::to_string(srid) + ";";
    copy_hex(v, len, out);
    return true;
  }
  if (p.format == 0) {
    copy_escaped(v, len > 0 ? len - 1 : 0, out);  // without its terminator
    return true;
  }
  switch (p.type) {
    case kCopyInt2:
      if (n != 2) return false;
      *out += std::to_string(int16_t(copy_be(v, 2)));
      return true;
    case kCopyInt4:
      if (n != 4) return false;
      *out += std::to_string(int32_t(copy_be(v, 4)));
      return true;
    case kCopyInt8:
      if (n != 8) return false;
      *out += std::to_string(int64_t(copy_be(v, 8)));
      return true;
    case kCopyFloat4: {
      if (n != 4) return false;
      const uint32_t u = uint32_t(copy_be(v, 4));
      float f;
      std::memcpy(&f, &u, 4);
      copy_float(f, 9, out);
      return true;
    }
    case kCopyFloat8: {
      if (n != 8) return false;
      const uint64_t u = copy_be(v, 8);
      double d;
      std::memcpy(&d, &u, 8);
      copy_float(d, 17, out);
      return true;
    }
    // The field starts with two backslashes and an x: COPY takes one backslash away and the bytea
    // input then sees its \x prefix.
    case kCopyBytea:
      *out += "\\\\x";
      copy_hex(v, len, out);
      return true;
    case kCopyText:
    case kCopyBpchar:
    case kCopyVarchar:
      copy_escaped(v, len, out);
      return true;
    case kCopyTimestamp:
      if (n != 8) return false;
      return copy_timestamp(int64_t(copy_be(v, 8)), out);
    default: return false;
  }
}

// "INSERT INTO t (a, b) VALUES ($1, $2)" becomes "COPY t (a, b) FROM STDIN": the text between the
// 12 characters of the head and the first ") VALUES " is kept, with its closing bracket.
std::string db_copy_sql_for_insert(const std::string& sql) {
  static const char head[] = "INSERT INTO ";
  const size_t open = sql.find(" (");
  const size_t close = sql.find(") VALUES ");
  if (sql.compare(0, sizeof head - 1, head) != 0 || open == std::string::npos || close == std::string::npos ||
      close < open)
    return std::string();
  return "COPY " + sql.substr(sizeof head - 1, close + 1 - (sizeof head - 1)) + " FROM STDIN";
}

}  // namespace vyr::pg

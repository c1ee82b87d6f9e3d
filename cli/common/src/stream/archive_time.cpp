// A stream's archive time, kept as the ODBC timestamp its archive statements bind.
#include "vyr/cli/stream/archive_time.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <ctime>

#include "vyr/core/vtime.h"
#include "vyr/errors.h"

namespace vyr::cli {

int db_stream_set_archive_time(StreamRecord* stream, double moment) {
  if (!stream) return QO_INVALID_POINTER;
  struct tm date {};
  int32_t ms = 0;
  if (MUB_julian_day_to_vyr_date(moment, &date, &ms) != 0) return QO_INVALID_PARAM_VALUE;
  SQL_TIMESTAMP_STRUCT t{};
  t.year = SQLSMALLINT(date.tm_year), t.month = SQLUSMALLINT(date.tm_mon + 1), t.day = SQLUSMALLINT(date.tm_mday);
  t.hour = SQLUSMALLINT(date.tm_hour), t.minute = SQLUSMALLINT(date.tm_min), t.second = SQLUSMALLINT(date.tm_sec);
  // ODBC counts the fraction in billionths of a second, so 250 ms is stored as 250000000.
  t.fraction = SQLUINTEGER(ms) * 1000000u;
  static_assert(sizeof t <= sizeof stream->archive_time, "the archive time is a timestamp");
  std::memcpy(stream->archive_time, &t, sizeof t);
  return 0;
}

// Picks the moment in a fixed order: the stream's own archive time, then the transaction's, then
// the clock. Year 0 marks either of the first two as unset, so read_clock must be callable
// whenever both may be.
int db_archive_edit_moment(const StreamRecord* stream, SQL_TIMESTAMP_STRUCT* transaction_moment,
                           const std::function<int(SQL_TIMESTAMP_STRUCT*)>& read_clock, SQL_TIMESTAMP_STRUCT* out) {
  if (!stream || !out) return QO_INVALID_POINTER;
  static_assert(sizeof *out <= sizeof stream->archive_time, "the archive time is a timestamp");
  std::memcpy(out, stream->archive_time, sizeof *out);
  if (out->year != 0) return 0;
  if (transaction_moment && transaction_moment->year != 0) {
    *out = *transaction_moment;
    return 0;
  }
  *out = SQL_TIMESTAMP_STRUCT{};
  if (int rc = read_clock(out)) return rc;
  // Keeping the clock's reading gives later edits that pass the same transaction_moment one shared
  // time. A failed read has already returned and stores nothing.
  if (transaction_moment) *transaction_moment = *out;
  return 0;
}

}  // namespace vyr::cli

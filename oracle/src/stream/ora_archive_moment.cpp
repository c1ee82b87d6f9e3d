#include "stream/ora_archive_moment.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "shared_state/ora_moments.h"
#include "statement/ora_cursor.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

// The DBMS's moment: UTC as milliseconds, and the server's local SYSDATE.
int archive_dbms_now(DB_INSTANCE* inst, int64_t* utc, vyr::common::CursorTime* local) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF3'), SYSDATE FROM dual");
  if (rc == 0) rc = c.execute();
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  char text[40] = {};
  int ind = 0;
  c.getString(1, &ind, text, sizeof text);
  struct tm t {};
  int ms = 0;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d.%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec,
                  &ms) != 7)
    return QO_DB_IO_ERROR;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  *utc = int64_t(timegm(&t)) * 1000 + ms;
  return c.getDate(2, &ind, local);
}

}  // namespace

int db_archive_stream_moment(DB_STREAM* stream, int64_t* utc_ms) {
  if (!stream || !utc_ms) return QO_INVALID_POINTER;
  if (stream->archive.archive_time != 0) {
    *utc_ms = stream->archive.archive_time;
    return 0;
  }
  // Inside a user transaction every edit takes the moment of its first one, as the
  // DBMS's transaction would be seen at once: a version opened there and changed again
  // is replaced, never closed after no time.
  DB_INSTANCE* inst = stream->common.instance;
  const bool in_user = db_trans_in_user_trans(inst) != 0;
  if (in_user && inst->archive_moment_ends == inst->transaction_ends) {
    *utc_ms = inst->archive_moment;
    return 0;
  }
  vyr::common::CursorTime local;
  if (int rc = archive_dbms_now(inst, utc_ms, &local)) return rc;
  inst->archive_moment = *utc_ms;
  inst->archive_moment_ends = in_user ? inst->transaction_ends : -1;
  return 0;
}

int db_archive_current_ms(DB_INSTANCE* inst, int64_t* utc_ms) {
  if (!inst || !utc_ms) return QO_INVALID_POINTER;
  vyr::common::CursorTime local;
  return archive_dbms_now(inst, utc_ms, &local);
}

int db_archive_current_time(DB_INSTANCE* inst, double* ole_date, double* julian_day, uint8_t date[7]) {
  int64_t utc = 0;
  vyr::common::CursorTime local;
  if (int rc = archive_dbms_now(inst, &utc, &local)) return rc;
  // Both numbers are the UTC moment; the DATE is the server's local SYSDATE.
  if (ole_date) db_moment_to_ole_date(utc, ole_date);
  if (julian_day) db_moment_to_julian_day(utc, julian_day);
  if (date) {
    date[0] = uint8_t((local.tm_year + 1900) / 100 + 100);
    date[1] = uint8_t((local.tm_year + 1900) % 100 + 100);
    date[2] = uint8_t(local.tm_mon + 1);
    date[3] = uint8_t(local.tm_mday);
    date[4] = uint8_t(local.tm_hour + 1);
    date[5] = uint8_t(local.tm_min + 1);
    date[6] = uint8_t(local.tm_sec + 1);
  }
  return 0;
}

}  // namespace vyr::ora

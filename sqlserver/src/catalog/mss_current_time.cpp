// The DBMS's clock: read once per instance, then the local clock plus the offset found;
// and the conversions between the server's DATETIME values and calendar seconds.
#include <ctime>

#include "catalog/mss_time.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/connection/local_timestamps.h"
#include "vyr/common/dbms_clock.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int64_t db_time_from_timestamp(const SQL_TIMESTAMP_STRUCT& ts) { return vyr::cli::db_timestamp_seconds(ts); }

SQL_TIMESTAMP_STRUCT db_timestamp_from_time(int64_t when) { return vyr::cli::db_seconds_timestamp(when); }

int db_dbms_clock(DB_INSTANCE* inst, SQL_TIMESTAMP_STRUCT* utc, SQL_TIMESTAMP_STRUCT* local) {
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecute(inst, nullptr, u"select CONVERT(DATETIME2,GETUTCDATE()), GETDATE()", kCursorPrimary);
  int null = 0;
  if (rc == 0) rc = c.getDate(1, &null, utc);
  if (rc == 0) rc = c.getDate(2, &null, local);
  c.close();
  return rc;
}

}  // namespace vyr::sqlserver

using vyr::odbc::CliCursor;

extern "C" int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  if (!inst || !now) return QO_INVALID_POINTER;
  *now = 0;
  if (inst->dbms_clock_measured) {
    *now = int64_t(vyr::common::db_local_clock().tv_sec) + inst->dbms_clock_offset;
    return 0;
  }
  // A reading that straddles the end of a local second and carries no fraction is taken
  // again: the next one starts just past that end.
  constexpr int kReadings = 3;
  for (int i = 0;; ++i) {
    vyr::common::DbmsClockReading r;
    r.before = vyr::common::db_local_clock();
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareAndExecuteDefault(inst, nullptr, u"SELECT GETDATE() ");
    if (rc != 0) return rc;
    SQL_TIMESTAMP_STRUCT t{};
    int null = 0;
    if ((rc = cursor.getDate(1, &null, &t)) != 0) return rc;
    r.after = vyr::common::db_local_clock();
    if (null) return QO_DB_IO_ERROR;
    r.seconds = vyr::sqlserver::db_time_from_timestamp(t);
    r.ms = int32_t(t.fraction / 1000000u);
    int64_t offset = 0;
    if (!vyr::common::db_clock_offset(r, &offset)) {
      if (i + 1 < kReadings) continue;
      offset = r.seconds - int64_t(r.after.tv_sec);  // as if answered after the second's end
    }
    inst->dbms_clock_offset = offset;
    inst->dbms_clock_measured = 1;
    // The DBMS's own answer: later ones add the local clock's seconds since.
    *now = r.seconds;
    return 0;
  }
}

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


namespace {

// One reading of GETDATE(): calendar seconds of the server's local time and milliseconds.
int read_getdate(DB_INSTANCE* inst, int64_t* seconds, int32_t* ms) {
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteDefault(inst, nullptr, u"SELECT GETDATE() ");
  if (rc != 0) return rc;
  SQL_TIMESTAMP_STRUCT t{};
  int null = 0;
  if ((rc = cursor.getDate(1, &null, &t)) != 0) return rc;
  if (null) return QO_DB_IO_ERROR;
  *seconds = vyr::sqlserver::db_time_from_timestamp(t);
  *ms = int32_t(t.fraction / 1000000u);
  return 0;
}

}  // namespace

extern "C" int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  if (!inst || !now) return QO_INVALID_POINTER;
  *now = 0;
  if (inst->dbms_clock_measured) {
    *now = vyr::common::db_dbms_clock_now(inst->dbms_clock_offset);
    return 0;
  }
  int64_t offset = 0;
  auto read = [inst](int64_t* seconds, int32_t* ms) { return read_getdate(inst, seconds, ms); };
  if (int rc = vyr::common::db_measure_dbms_clock(read, &offset, now)) return rc;
  inst->dbms_clock_offset = offset;
  inst->dbms_clock_measured = 1;
  return 0;
}

// The DBMS's clock: read once per instance, then the local clock plus the offset found;
// and the conversions between the server's DATETIME values and calendar seconds.
#include <ctime>

#include "catalog/mss_time.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int64_t db_time_from_timestamp(const SQL_TIMESTAMP_STRUCT& ts) {
  std::tm local{};
  local.tm_year = ts.year - 1900;
  local.tm_mon = ts.month - 1;
  local.tm_mday = ts.day;
  local.tm_hour = ts.hour;
  local.tm_min = ts.minute;
  local.tm_sec = ts.second;
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

SQL_TIMESTAMP_STRUCT db_timestamp_from_time(int64_t when) {
  const std::time_t t = static_cast<std::time_t>(when);
  std::tm local{};
  localtime_r(&t, &local);
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(local.tm_year + 1900);
  ts.month = static_cast<SQLUSMALLINT>(local.tm_mon + 1);
  ts.day = static_cast<SQLUSMALLINT>(local.tm_mday);
  ts.hour = static_cast<SQLUSMALLINT>(local.tm_hour);
  ts.minute = static_cast<SQLUSMALLINT>(local.tm_min);
  ts.second = static_cast<SQLUSMALLINT>(local.tm_sec);
  return ts;
}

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
    *now = static_cast<int64_t>(std::time(nullptr)) + inst->dbms_clock_offset;
    return 0;
  }
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteDefault(inst, nullptr, u"SELECT GETDATE() ");
  if (rc != 0) return rc;
  SQL_TIMESTAMP_STRUCT t{};
  int null = 0;
  if ((rc = cursor.getDate(1, &null, &t)) != 0) return rc;
  if (null) return QO_DB_IO_ERROR;
  const int64_t server = vyr::sqlserver::db_time_from_timestamp(t);
  inst->dbms_clock_offset = server - static_cast<int64_t>(std::time(nullptr));
  inst->dbms_clock_measured = 1;
  *now = server;
  return 0;
}

// The DBMS's clock: read once per instance, then the local clock plus the offset found.
#include <ctime>

#include "connection/mss_cursor.h"
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using vyr::sqlserver::DBCursor;

extern "C" int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  if (!inst || !now) return QO_INVALID_POINTER;
  *now = 0;
  if (inst->dbms_clock_measured) {
    *now = static_cast<int64_t>(std::time(nullptr)) + inst->dbms_clock_offset;
    return 0;
  }
  DBCursor cursor;
  int rc = cursor.prepareAndExecuteDefault(inst, nullptr, u"SELECT GETDATE() ");
  if (rc != 0) return rc;
  SQL_TIMESTAMP_STRUCT t{};
  int16_t null = 0;
  if ((rc = cursor.getDate(1, &null, &t)) != 0) return rc;
  if (null) return QO_DB_IO_ERROR;
  // The server's local time; the fraction is left out. 64-bit throughout, so dates past
  // 2038 keep their value.
  std::tm local{};
  local.tm_year = t.year - 1900;
  local.tm_mon = t.month - 1;
  local.tm_mday = t.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  local.tm_sec = t.second;
  local.tm_isdst = -1;
  const int64_t server = static_cast<int64_t>(std::mktime(&local));
  inst->dbms_clock_offset = server - static_cast<int64_t>(std::time(nullptr));
  inst->dbms_clock_measured = 1;
  *now = server;
  return 0;
}

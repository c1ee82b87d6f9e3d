#include "vyr/cli/connection/local_timestamps.h"

#include <ctime>

namespace vyr::cli {

int64_t db_timestamp_seconds(const SQL_TIMESTAMP_STRUCT& ts) {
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

SQL_TIMESTAMP_STRUCT db_seconds_timestamp(int64_t when) {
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

}  // namespace vyr::cli

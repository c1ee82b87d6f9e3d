// Timestamps the engine's procedures answer as text.
#include <cstdio>
#include <string>

#include "shared_state/db2_time.h"
#include "vyr/core/wstring.h"

namespace vyr::db2 {

bool db_stamp_text_seconds(const std::u16string& text, int64_t* when) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(vyr::core::narrow(text).c_str(), "%4d-%2d-%2d%*c%2d%*c%2d%*c%2d", &y, &mo, &d, &h, &mi, &s) != 6)
    return false;
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = SQLSMALLINT(y);
  ts.month = SQLUSMALLINT(mo);
  ts.day = SQLUSMALLINT(d);
  ts.hour = SQLUSMALLINT(h);
  ts.minute = SQLUSMALLINT(mi);
  ts.second = SQLUSMALLINT(s);
  *when = db_timestamp_seconds(ts);
  return true;
}

}  // namespace vyr::db2

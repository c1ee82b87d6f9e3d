// The DBMS's clock: asked once per connection, then followed on the local clock.
#include <climits>
#include <ctime>

#include "catalog/ifx_time.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

constexpr char16_t kCurrentSql[] = u"SELECT CURRENT FROM sysmaster:informix.sysdual";

}  // namespace

extern "C" {

// The DBMS answers its local time: read as local time, whether daylight saving is in
// force on that day decided by the zone's rules.
int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  if (!inst || !now) return QO_INVALID_POINTER;
  *now = 0;
  if (inst->clock_offset != INT32_MAX) {
    *now = int64_t(std::time(nullptr)) + inst->clock_offset;
    return 0;
  }
  vyr::odbc::CliCursor cursor;
  SQL_TIMESTAMP_STRUCT stamp{};
  int ind = 0;
  int rc = cursor.prepare(inst, nullptr, kCurrentSql, vyr::odbc::kCursorPrimary);
  // The execution reads the one row.
  if (rc == 0) rc = cursor.executeQuery();
  if (rc == 0) rc = cursor.getDate(1, &ind, &stamp);
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  const std::time_t dbms = static_cast<std::time_t>(vyr::informix::db_timestamp_seconds(stamp));
  const std::time_t clock = std::time(nullptr);
  inst->clock_offset = static_cast<int32_t>(dbms - clock);
  *now = int64_t(dbms);
  return 0;
}

}  // extern "C"

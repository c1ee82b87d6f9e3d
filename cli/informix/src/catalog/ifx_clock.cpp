// The DBMS's clock: asked once per connection, then followed on the local clock.
#include <climits>
#include <ctime>

#include "catalog/ifx_time.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbms_clock.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

constexpr char16_t kCurrentSql[] = u"SELECT CURRENT FROM sysmaster:informix.sysdual";

// One reading of the DBMS's clock. It answers its local time: read as local time, whether
// daylight saving is in force on that day decided by the zone's rules.
int read_current(DB_INSTANCE* inst, int64_t* seconds, int32_t* ms) {
  vyr::odbc::CliCursor cursor;
  SQL_TIMESTAMP_STRUCT stamp{};
  int ind = 0;
  int rc = cursor.prepare(inst, nullptr, kCurrentSql, vyr::odbc::kCursorPrimary);
  // The execution reads the one row.
  if (rc == 0) rc = cursor.executeQuery();
  if (rc == 0) rc = cursor.getDate(1, &ind, &stamp);
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  *seconds = vyr::informix::db_timestamp_seconds(stamp);
  *ms = int32_t(stamp.fraction / 1000000u);
  return 0;
}

}  // namespace

extern "C" {

int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  if (!inst || !now) return QO_INVALID_POINTER;
  *now = 0;
  if (inst->clock_offset != INT32_MAX) {
    *now = vyr::common::db_dbms_clock_now(inst->clock_offset);
    return 0;
  }
  int64_t offset = 0;
  auto read = [inst](int64_t* seconds, int32_t* ms) { return read_current(inst, seconds, ms); };
  if (int rc = vyr::common::db_measure_dbms_clock(read, &offset, now)) return rc;
  inst->clock_offset = static_cast<int32_t>(offset);
  return 0;
}

}  // extern "C"

#include "vyr/cli/connection/dbms_clock_measure.h"

#include "vyr/common/dbms_clock.h"

namespace vyr::cli {

int db_measure_dbms_clock(DB_INSTANCE* inst, DbmsClockRead read, int64_t* offset, int64_t* now) {
  constexpr int kReadings = 3;
  for (int i = 0;; ++i) {
    vyr::common::DbmsClockReading r;
    r.before = vyr::common::db_local_clock();
    if (int rc = read(inst, &r.seconds, &r.ms)) return rc;
    r.after = vyr::common::db_local_clock();
    if (!vyr::common::db_clock_offset(r, offset)) {
      if (i + 1 < kReadings) continue;
      *offset = r.seconds - int64_t(r.after.tv_sec);
    }
    *now = r.seconds;
    return 0;
  }
}

int64_t db_dbms_clock_now(int64_t offset) { return int64_t(vyr::common::db_local_clock().tv_sec) + offset; }

}  // namespace vyr::cli

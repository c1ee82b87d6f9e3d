// The process-information rows of the shared-state tables on a CLI back-end: one read by
// connection id or server process id, all of them scanned, a row's counters updated and
// a row removed through the installed procedures. The table's and procedures' names and
// the DBMS's timestamps are the build's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/scan_step.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

struct PinfoPolicy {
  // A shared-state table or procedure by its name.
  std::u16string (*table)(const DB_INSTANCE* inst, std::u16string_view name);
  // A timestamp the DBMS gave, as the engine's time.
  int64_t (*time_from_timestamp)(const SQL_TIMESTAMP_STRUCT& ts);
  // The cursor of a read of one row: a build without a pool of connections reads on
  // its secondary connection.
  int32_t read_kind = vyr::odbc::kCursorAutocommit;
};

// The connection id and the eight counters (rcount .. fb_kbytes) in their columns' order;
// -66 for one past the 32-bit columns, refused rather than cut.
int db_pinfo_counter_values(const SM_PINFO* info, int32_t out[9]);
// The row whose `column` (vyr_id or server_id) is `key`; -112 when there is none.
int db_pinfo_get(const PinfoPolicy& p, DB_INSTANCE* inst, const char16_t* column, int32_t key, SM_PINFO* out);
// The connection's row removed (on the autonomous connection).
int db_pinfo_delete(const PinfoPolicy& p, DB_INSTANCE* inst, int32_t vyr_id);
// The row's counters written; a counter past 32 bits is refused (-66), not cut.
int db_pinfo_update(const PinfoPolicy& p, DB_INSTANCE* inst, const SM_PINFO* info);
// Mode 1 opens (on a cursor of `kind`) and gives the first row, 2 the next, 3 ends.
int db_pinfo_scan(const PinfoPolicy& p, DB_INSTANCE* inst, int32_t mode, int32_t kind, SM_PINFO* out,
                  SmScanState** scan);

}  // namespace vyr::cli

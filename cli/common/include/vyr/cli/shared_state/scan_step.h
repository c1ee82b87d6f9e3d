// An open scan of shared rows (process rows, lock rows) on a CLI back-end: its own
// statement, opened, advanced and ended by the store's scan calls.
#pragma once

#include <new>
#include <string>

#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

struct SmScanState {
  vyr::odbc::CliCursor cursor;
};

namespace vyr::cli {

// Opens (mode 1, on a cursor of the kind given) or advances (mode 2) a scan, ends it on
// mode 3, a failure or the end of the rows (-4; -14 for mode 2 without an open scan). A
// condition's "?" is bound to `bound`; rowset 1 executes without a rowset.
template <typename Read>
int db_scan_step(DB_INSTANCE* inst, int32_t mode, SmScanState** scan, int32_t kind, int32_t rowset,
                 const std::u16string& sql, bool has_marker, int64_t bound, Read read) {
  auto release = [&]() {
    delete *scan;
    *scan = nullptr;
  };
  if (mode == 3) {
    release();
    return 0;
  }
  int rc = 0;
  if (mode == 1) {
    release();
    *scan = new (std::nothrow) SmScanState();
    if (!*scan) return QO_OUT_OF_MEMORY;
    vyr::odbc::CliCursor& c = (*scan)->cursor;
    if (has_marker) {
      const int32_t pair[2] = {DB_CT_INT64, 8};
      rc = c.prepareParamsKind(inst, nullptr, sql, 1, pair, true, kind);
      if (rc == 0) rc = c.setInt64(1, 0, bound);
      if (rc == 0) rc = c.executeRowset(rowset);
    } else if (rowset > 1) {
      rc = c.prepareAndExecuteRowset(inst, nullptr, sql, kind, rowset);
    } else {
      rc = c.prepareAndExecute(inst, nullptr, sql, kind);
    }
  } else {
    if (!*scan) return QO_SCAN_NOT_OPEN;
    rc = (*scan)->cursor.fetch();
  }
  if (rc == 0) rc = read((*scan)->cursor);
  if (rc != 0) release();
  return rc;
}

}  // namespace vyr::cli

// A store's open scan of process or lock rows: the cursor it reads, kept in the
// shared-state handle between the calls of one walk.
#pragma once

#include <cstdint>

#include "statement/ora_cursor.h"
#include "vyr/errors.h"

struct SmScanState {
  vyr::ora::OraCursor cursor;
};

namespace vyr::ora {

inline void db_scan_close(SmScanState** scan) {
  delete *scan;
  *scan = nullptr;
}

// The bookkeeping of one step of a scan: mode 1 opens a new scan (closing one left
// open), 2 goes on with the open one, 3 closes it. True when the caller reads on; false
// with the call's answer in *answer (0 after a close, -14 without an open scan, -66 for
// another mode).
inline bool db_scan_begin(int32_t mode, SmScanState** scan, int32_t* answer) {
  *answer = 0;
  if (mode == 3 || mode == 1) db_scan_close(scan);
  if (mode == 3) return false;
  if (mode == 1) {
    *scan = new SmScanState;
  } else if (mode != 2) {
    *answer = QO_INVALID_PARAM_VALUE;
    return false;
  }
  if (!*scan) *answer = QO_SCAN_NOT_OPEN;
  return *answer == 0;
}

}  // namespace vyr::ora

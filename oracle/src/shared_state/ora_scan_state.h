// A store's open scan of process or lock rows: the cursor it reads, kept in the
// shared-state handle between the calls of one walk.
#pragma once

#include "statement/ora_cursor.h"

struct SmScanState {
  vyr::ora::OraCursor cursor;
};

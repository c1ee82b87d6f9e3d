// An open scan of shared rows (process rows, lock rows): its own statement.
#pragma once

#include "connection/mss_cursor.h"

struct SmScanState {
  vyr::sqlserver::DBCursor cursor;
};

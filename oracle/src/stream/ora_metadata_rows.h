// The connection's metadata scan (DB_metadata_first, DB_metadata_next).
#pragma once

#include "connection/ora_instance.h"

namespace vyr::ora {

// Ends a scan still open; the close of the instance calls it.
void db_metadata_scan_free(DB_INSTANCE* inst);

}  // namespace vyr::ora

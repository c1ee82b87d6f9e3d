// The connection's metadata scan (DB_metadata_first, DB_metadata_next).
#pragma once

#include <cstdint>
#include <vector>

#include "connection/ora_instance.h"

namespace vyr::ora {

// Ends a scan still open; the close of the instance calls it.
void db_metadata_scan_free(DB_INSTANCE* inst);
// Deletes the rows of these record ids through metadata_util.
int db_metadata_delete_ids(DB_INSTANCE* inst, const std::vector<int32_t>& ids);

}  // namespace vyr::ora

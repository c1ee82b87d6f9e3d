// The connection's metadata scan (DB_metadata_first, DB_metadata_next).
#pragma once

#include <cstdint>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/common/metadata_rows.h"

namespace vyr::ora {

// Ends a scan still open; the close of the instance calls it.
void db_metadata_scan_free(DB_INSTANCE* inst);
// What the root gives the metadata exports written once in common.
const vyr::common::MetadataTable& db_metadata_table();
// Deletes the rows of these record ids through metadata_util.
int db_metadata_delete_ids(DB_INSTANCE* inst, const std::vector<int32_t>& ids);

}  // namespace vyr::ora

// The metadata table's reads as the common exports take them (vyr/common/metadata_rows.h):
// one row by its record id, and the scan of DB_metadata_first and DB_metadata_next on the
// statement the instance keeps for it (one scan a connection).
#pragma once

#include "vyr/common/metadata_rows.h"

namespace vyr::db2 {

const vyr::common::MetadataTable& db_metadata_table();

}  // namespace vyr::db2

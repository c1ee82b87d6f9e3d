// The metadata table's reads as the common exports take them (vyr/common/metadata_rows.h):
// one row by its record id, and the scan of DB_metadata_first and DB_metadata_next on the
// statement the instance keeps for it (one scan a connection).
#pragma once

#include "vyr/cli/catalog/metadata_reads.h"
#include "vyr/common/metadata_rows.h"

namespace vyr::db2 {

const vyr::common::MetadataTable& db_metadata_table();
// The policy of those reads, for the other reads of the metadata table.
const vyr::cli::MetadataReadPolicy& db_metadata_read_policy();

}  // namespace vyr::db2

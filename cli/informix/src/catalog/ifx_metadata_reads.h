// The metadata table's reads as common's exports take them (vyr/common/metadata_rows.h).
#pragma once

#include "vyr/cli/catalog/metadata_reads.h"
#include "vyr/common/metadata_rows.h"

namespace vyr::informix {

const vyr::common::MetadataTable& db_metadata_table();
// The policy of those reads, for the other reads of the metadata table.
const vyr::cli::MetadataReadPolicy& db_metadata_read_policy();

}  // namespace vyr::informix

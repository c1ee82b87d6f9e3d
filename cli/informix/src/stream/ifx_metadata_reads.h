// The metadata table's reads as common's exports take them (vyr/common/metadata_rows.h).
#pragma once

#include "vyr/common/metadata_rows.h"

namespace vyr::informix {

const vyr::common::MetadataTable& db_metadata_table();

}  // namespace vyr::informix

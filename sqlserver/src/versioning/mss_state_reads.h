// Reading the state tree and the versions (vyr/cli/versioning/state_reads.h) over SQL
// Server's table names; the scans the instance keeps.
#pragma once

#include "connection/mss_instance.h"
#include "vyr/cli/versioning/state_reads.h"

struct MSS_VERSIONING_SCANS : vyr::cli::VersioningScans {};

namespace vyr::sqlserver {

// SQL Server's names and rules for the state and version reads.
const vyr::cli::StateReadPolicy& db_state_read_policy();

}  // namespace vyr::sqlserver

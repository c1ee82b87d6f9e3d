// Rows of VYR_table_registry read into registration records (the store's registration
// reads, shared_state/mss_sm_store.h, and the registry scans).
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/cli/shared_state/registration_reads.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

using vyr::cli::db_registration_read_row;

}  // namespace vyr::sqlserver

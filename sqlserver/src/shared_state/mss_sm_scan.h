// An open scan of shared rows (process rows, lock rows): the CLI back-ends' own.
#pragma once

#include "vyr/cli/shared_state/scan_step.h"

namespace vyr::sqlserver {

using vyr::cli::db_scan_step;

}  // namespace vyr::sqlserver

// SQL Server's statement helpers of its primary connection as the table the shared CLI
// code takes.
#pragma once

#include "vyr/cli/statement/primary_calls.h"

namespace vyr::sqlserver {

const vyr::cli::PrimaryCalls& db_primary_calls();

}  // namespace vyr::sqlserver

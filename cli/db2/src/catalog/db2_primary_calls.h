// DB2's statement helpers on the primary connection, as the shared code of the CLI
// builds takes them.
#pragma once

#include "vyr/cli/statement/primary_calls.h"

namespace vyr::db2 {

const vyr::cli::PrimaryCalls& db2_primary_calls();

}  // namespace vyr::db2

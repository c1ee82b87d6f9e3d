// The Informix build's statement helpers on its primary connection, as the shared code of
// the CLI family takes them.
#pragma once

#include "vyr/cli/statement/primary_calls.h"

namespace vyr::informix {

const vyr::cli::PrimaryCalls& ifx_primary_calls();

}  // namespace vyr::informix

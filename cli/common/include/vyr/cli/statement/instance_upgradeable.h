// Whether an instance can be upgraded, as the CLI builds answer it: their installed
// routines' release check decides.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"

namespace vyr::cli {

// The check's 1 (install again) or 0 (current) into *answer and 0; any other answer of
// the check is returned and leaves *answer as it was.
int db_connection_is_instance_upgradeable(DB_INSTANCE* inst, int32_t* answer);

}  // namespace vyr::cli

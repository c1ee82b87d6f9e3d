// Row ids of registrations whose ids the engine hands out: blocks drawn from the
// registration's sequence R<n>, and ranges a connection drew but did not use parked on
// the Oracle pipe of the registration, where any connection of the instance takes them
// again. A range from the pipe is trusted only as far as it is sane.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// A pipe found empty is not asked again for this long.
constexpr int64_t kRowidPipeRetrySeconds = 600;

// The calls are the shared-state store's (shared_state/ora_sm_store.h).

}  // namespace vyr::ora

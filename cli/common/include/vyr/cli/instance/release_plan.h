// The system-table installer's plan as a CLI back-end starts it: this library's release
// (its description the build's revision text) written to a new schema, and the stored
// releases it carries forward.
#pragma once

#include <cstdint>

#include "vyr/common/system_tables.h"

namespace vyr::cli {

vyr::common::SystemTablesPlan library_release_plan(int32_t accept_low, int32_t accept_high);

}  // namespace vyr::cli

// The areas an edit stream touches on Informix, as common's envelope exports of edits
// take them from the build.
#pragma once

#include "vyr/common/envelope_exports.h"

namespace vyr::informix {

const vyr::common::EnvelopeUpdatePolicy& db_envelope_update_policy();

}  // namespace vyr::informix

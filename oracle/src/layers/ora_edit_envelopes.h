// The envelopes of the edits of a layer's rows.
#pragma once

#include "vyr/common/envelope_exports.h"

namespace vyr::ora {

// What the root gives the envelope exports written once in common.
const vyr::common::EnvelopeUpdatePolicy& db_envelope_update_policy();

}  // namespace vyr::ora

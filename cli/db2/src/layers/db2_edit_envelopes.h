// The growth of an update's envelope on DB2 (common's envelope exports of updates).
#pragma once

#include "vyr/common/envelope_exports.h"

namespace vyr::db2 {

const vyr::common::EnvelopeUpdatePolicy& db_envelope_update_policy();

}  // namespace vyr::db2

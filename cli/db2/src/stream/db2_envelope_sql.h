// DB2's envelope SELECTs for the family's envelope exports (vyr/cli/layers/envelope_runs.h):
// the Spatial Extender's extent functions of the layer's shapes over the query's tables,
// a versioned read, a log file's rows or a row's key, the whole layer in one aggregate,
// and the readers that bind each text's markers and take NULL aggregates as no shapes.
#pragma once

#include "vyr/cli/layers/envelope_runs.h"

namespace vyr::db2 {

const vyr::cli::EnvelopePolicy& db_envelope_policy();

}  // namespace vyr::db2

// The envelope parts an edit stream needs on Informix without the layer SELECT: how an
// edit names the layer's table and its shape column, and how names compare.
#pragma once

#include "vyr/cli/layers/envelope_runs.h"

namespace vyr::informix {

// Fills the policy's edit_table, edit_shape_column and same_name.
void db_envelope_stream_parts(vyr::cli::EnvelopePolicy* policy);

}  // namespace vyr::informix

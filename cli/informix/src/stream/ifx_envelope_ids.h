// The envelope parts an edit stream needs on Informix without the layer SELECT: how an
// edit names the layer's table and its shape column, and how names compare.
#pragma once

#include <cstdint>

#include "vyr/cli/layers/envelope_runs.h"

namespace vyr::informix {

// The shape column of the stream's edit: an update's once its buffers are laid out, else
// an insert's, else the last shape-typed column of the stream's columns; -1 for none.
int16_t db_edit_shape_column(const DB_STREAM* stream);

// Fills the policy's edit_table, edit_shape_column and same_name.
void db_envelope_stream_parts(vyr::cli::EnvelopePolicy* policy);

}  // namespace vyr::informix

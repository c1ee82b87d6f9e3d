// What a table's shape-type request answers before it reads anything, alike on every
// back-end.
#pragma once

#include <cstdint>

namespace vyr::common {

// An envelope that holds nothing: its minima above its maxima. Nothing for none.
void db_envelope_set_empty(double* envelope);
// The client protocol's reserved answers, cs_kind 0 and index dimensions 2, and both
// envelopes empty; any of them may be null.
void db_shape_type_reserved_answers(int32_t* cs_kind, int32_t* index_dims, double* envelope, double* envelope2);

}  // namespace vyr::common

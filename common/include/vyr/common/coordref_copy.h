// A coordinate reference copied into a record's own: every value of the source, the
// record keeping its definition text buffer (of `text_bytes`, null for none), which takes
// the source's text.
#pragma once

#include <cstdint>

#include "vyr/shape/coordref.h"

namespace vyr::common {

// 0, -12 when the shape library runs out of memory, or its failure mapped.
int db_coordref_copy_into(const KxCoordRef* src, KxCoordRef* dst, int32_t text_bytes);

}  // namespace vyr::common

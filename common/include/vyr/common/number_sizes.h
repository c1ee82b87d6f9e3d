#pragma once
// Kept while callers move to the one header.
#include "vyr/common/number_type_bytes.h"
namespace vyr::common {
inline int32_t db_number_size(int32_t type) { return db_number_type_bytes(type); }
}  // namespace vyr::common

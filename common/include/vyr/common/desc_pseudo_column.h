// The description of the engine's integer pseudo-columns a select list may name
// (QO_ROW_ID and VYR_STATE_ID), which no table describes.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/common/backend.h"

namespace vyr::common {

// An INTEGER that is never NULL and is not one of the table's row ids, bound in 4 bytes
// as `bind_type` (the DBMS's integer type); `size` is the size the DBMS reports for it.
void db_desc_pseudo_integer(std::u16string name, int32_t size, int32_t bind_type, DescColumn* out);

}  // namespace vyr::common

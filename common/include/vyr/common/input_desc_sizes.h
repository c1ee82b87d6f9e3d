// The sizes a stream gives the caller's parameter descriptions as they are set: fixed
// sizes for the fixed types, and narrow texts bound as wide.
#pragma once

#include <cstdint>

#include "vyr/backend/stream_query.h"

namespace vyr::common {

// What differs per DBMS: the size a BLOB and a DATE parameter are bound with.
struct InputDescSizes {
  int32_t blob;
  int32_t date;
};

// The size a parameter of `type` is bound with: a fixed type's width, or the DBMS's BLOB
// and DATE size; 0 for a type the caller sizes.
int32_t db_input_desc_size(int32_t type, const InputDescSizes& sizes);

void db_input_desc_set_sizes(DB_INPUT_DESC* defs, int32_t count, const InputDescSizes& sizes);

}  // namespace vyr::common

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

void db_input_desc_set_sizes(DB_INPUT_DESC* defs, int32_t count, const InputDescSizes& sizes);

}  // namespace vyr::common

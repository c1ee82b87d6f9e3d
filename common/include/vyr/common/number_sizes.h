// The bytes of a number value of the client's column types as the engine's records and
// the CLI calls carry it: 2 for SMALLINT, 4 for INTEGER and FLOAT, 8 for DOUBLE and
// INT64; 0 for every other type.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"

namespace vyr::common {

inline int32_t db_number_size(int32_t type) {
  switch (type) {
    case DB_CT_SMALLINT: return 2;
    case DB_CT_INTEGER:
    case DB_CT_FLOAT: return 4;
    case DB_CT_DOUBLE:
    case DB_CT_INT64: return 8;
    default: return 0;
  }
}

}  // namespace vyr::common

// The arrays a table's column definitions are handed out in: one definition per column
// asked and, when the caller asks for them, the layer of each shape column. The caller
// frees both with free() once they are handed out.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"

struct QO_LAYER;

namespace vyr::common {

struct ColumnDefArrays {
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  // Zeroed arrays for `count` columns (one entry at the least); -12 with neither kept.
  int allocate(int16_t count, bool with_layers);
  void release();
};

}  // namespace vyr::common

// The arrays a table's column definitions are handed out in: one definition per column
// asked and, when the caller asks for them, the layer of each shape column. The caller
// frees both with free() once they are handed out.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"

struct QO_LAYER;
struct DB_COLUMN_REGINFO;

namespace vyr::common {

struct ColumnDefArrays {
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  // Zeroed arrays for `count` columns (one entry at the least); -12 with neither kept.
  int allocate(int16_t count, bool with_layers);
  void release();
};

// The definition a column's registration record gives: name, type, size, digits,
// nullability and row-id kind (1 engine ids, 2 the user's, 4 and 5 the same with 64-bit
// ids, 3 not the row-id column). The layer of a shape column is the caller's to find.
void db_column_def_from_record(const DB_COLUMN_REGINFO& record, int32_t registration_flags, DB_COLUMN_DEF* def);

}  // namespace vyr::common

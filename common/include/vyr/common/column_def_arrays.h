// The arrays a table's column definitions are handed out in: one definition per column
// asked and, when the caller asks for them, the layer of each shape column. The caller
// frees both with free() once they are handed out.
#pragma once

#include <cstdint>
#include <functional>

#include "vyr/column_def.h"
#include "vyr/instance_hooks.h"

struct QO_LAYER;
struct DB_COLUMN_REGINFO;
struct DB_REGINFO;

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

// What a build decides when the server's column records answer for a table: how a
// record's name matches a name asked, and the layer of a shape column (asked only when
// the caller wants layers).
struct ColumnRecordsPolicy {
  std::function<bool(const VYRWCHAR* record_name, const VYRWCHAR* asked)> same_name;
  std::function<QO_LAYER*(const DB_COLUMN_REGINFO& record)> shape_layer;
};

// The definitions of the columns asked from the table's records, read through the
// server's column-defs hook and given back to it before the return: 0 when the records
// name every column asked, 1 when one is missing (the caller describes them instead),
// else the hook's code (QO_TABLE_NOREGISTERED for a table the server does not keep);
// -10 without the hook. `out` holds `count` zeroed entries.
int db_column_defs_from_records(const DB_INSTANCE_HOOKS& hooks, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int16_t count, const VYRWCHAR* const* columns, const ColumnRecordsPolicy& policy,
                                ColumnDefArrays* out);

}  // namespace vyr::common

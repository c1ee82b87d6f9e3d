// The decision of the column-registry synchronisation for one column that has a
// registry row: what the row becomes when the DBMS describes the column otherwise, as
// a pure function of the described column, the row, the caller's definition and the
// Unicode rule.
#pragma once

#include <cstdint>

#include "vyr/column_reginfo.h"

namespace vyr::ora {

// Column flags of a registry row.
constexpr int32_t kColRowId = 0x1, kColEngineIds = 0x2, kColNullable = 0x4, kColLongRaw = 0x8, kColBlob = 0x10,
                  kColXml = 0x100000;

// A column as the DBMS describes it.
struct OraDescribedColumn {
  int32_t vyr_type = 0;
  int32_t size = 0;
  int32_t ora_type = 0;  // 24 LONG RAW, 113 BLOB, ...
  bool nullable = false;
};

// The registration's view of the row: whether the column is its row-id column and the
// registration's row-id kind (1 and 4 engine ids, 2 and 5 user ids, 3 none).
struct OraRowIdRule {
  bool is_rowid_column = false;
  int32_t kind = 0;
};

struct OraColumnSync {
  bool changed = false;     // the row must be updated
  bool reclassify = false;  // the type changed: the storage is classified again
};

// Brings `row` in line; `caller_type` is the type of the caller's definition of this
// column (0: none).
OraColumnSync db_column_registry_sync_row(const OraDescribedColumn& described, DB_COLUMN_REGINFO* row,
                                          int32_t caller_type, bool unicode_rule, const OraRowIdRule& rowid);

}  // namespace vyr::ora

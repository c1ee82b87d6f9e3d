// The PL/SQL block that walks a table in ROWID ranges and updates range by range with a
// commit after each: it numbers the row-id column 1, 2, 3 ... in ROWID order, or gives
// a new global-id column a fresh braced UUID per row.
#pragma once

#include <cstdint>

#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::ora {

// Which table the block updates.
constexpr int32_t kRangeBlockTable = 0;
constexpr int32_t kRangeBlockAdds = 1;

// The rows of one range: for a UUID column the commit base when positive, else 1000;
// for numbering 100000 without a base, else ten times the base but at least 2500.
int64_t db_row_range_commit_interval(int32_t commit_base, bool uuid);

// The block into *text: with size 0 or less a new malloc'ed text for the caller (also on
// failure), else the caller's buffer of size bytes at *text. `uuid_column` names the
// column to fill, null for numbering. -66 for another table selector, -322 for a name
// that cannot be written, -250 / -12 from the appends.
int db_make_row_range_update_block(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t commit_base,
                                   int32_t size, const VYRWCHAR* uuid_column, int32_t which, VYRWCHAR** text);

}  // namespace vyr::ora

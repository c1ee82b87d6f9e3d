// Ids read off a cursor: the first column of every row from the current one on, as a
// list or as the malloc'd array an export hands out.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/common/cursor.h"

namespace vyr::common {

// `rc` is the answer of the execute (or fetch) that made the first row current. The first
// column of that row and of every row after it is appended to *ids (a null reads as the
// cursor leaves it, 0); the answer is the call that ended the run: QO_NO_MORE_ROWS after
// the last row, else the failure (also one of `rc` itself, with nothing read).
int db_fetch_ids(Cursor& cursor, int rc, std::vector<int32_t>* ids);
int db_fetch_ids(Cursor& cursor, int rc, std::vector<int64_t>* ids);

// The same run into the caller's malloc'd array: *ids holds *room entries, *count of them
// used, and grows by 10 entries when full. *rc: the cursor's answer as above, in and out.
// 0, or QO_OUT_OF_MEMORY when the array cannot grow (what was read kept). The caller
// frees *ids, also after a failure.
int db_fetch_ids_into_array(Cursor& cursor, int* rc, int32_t** ids, int32_t* count, int32_t* room);

}  // namespace vyr::common

// Ids read off a cursor: the first column of every row from the current one on, as a
// list or as the malloc'd array an export hands out.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "vyr/common/cursor.h"
#include "vyr/errors.h"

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

// The same run with every read checked, T the column's width (int32_t or int64_t): a
// read that fails ends the run with its answer. `row(null, value)` sees each value (0
// for a null); a non-zero answer of it ends the run and is the answer. Else the answer
// is QO_NO_MORE_ROWS after the last row, or the failure (also one of `rc` itself).
template <typename T, typename Row>
int db_each_first_column(Cursor& cursor, int rc, Row&& row) {
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>);
  for (; rc == 0; rc = cursor.fetch()) {
    int ind = 0;
    T value = 0;
    if constexpr (std::is_same_v<T, int64_t>)
      rc = cursor.getInt64(1, &ind, &value);
    else
      rc = cursor.getInt(1, &ind, &value);
    if (rc != 0) break;
    if (int stop = row(ind == kCursorNull, value)) return stop;
  }
  return rc;
}

// The first column of the first row of the run `rc` began (the answer of its execute),
// T int32_t or int64_t: 0 with *value and *null read; 0 with *null set and *value left as
// it was when there is no row; else the failure (of `rc` itself or of the read).
template <typename T>
int db_first_column_value(Cursor& cursor, int rc, T* value, bool* null) {
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>);
  *null = true;
  if (rc == 0) {
    int ind = 0;
    if constexpr (std::is_same_v<T, int64_t>)
      rc = cursor.getInt64(1, &ind, value);
    else
      rc = cursor.getInt(1, &ind, value);
    if (rc == 0) *null = ind == kCursorNull;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Every value of that checked run appended to *ids, a null as 0 or, with `skip_nulls`,
// left out; the run's answer.
template <typename T>
int db_fetch_ids_checked(Cursor& cursor, int rc, std::vector<T>* ids, bool skip_nulls) {
  return db_each_first_column<T>(cursor, rc, [&](bool null, T id) {
    if (!null || !skip_nulls) ids->push_back(id);
    return 0;
  });
}

}  // namespace vyr::common

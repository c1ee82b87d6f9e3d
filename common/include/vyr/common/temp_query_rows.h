// The rows of a temporary query (BackendServices::temp_query_fetch) on the cursor face: its
// execution stands on the first row, so the cursor moves on only from the second row on;
// each value of the row is read as text by the back-end's reader.
#pragma once

#include <string>

#include "vyr/common/cursor.h"

namespace vyr::common {

// read(k, &null, &value) reads value k (from 0) into an emptied value and a cleared null
// flag. 0, the fetch's -4 after the last row, or the first failure.
template <class Read>
int db_temp_query_row(Cursor& cursor, bool* first, std::u16string* values, bool* nulls, int count, Read&& read) {
  if (!*first)
    if (int rc = cursor.fetch()) return rc;
  *first = false;
  for (int k = 0; k < count; ++k) {
    values[k].clear();
    nulls[k] = false;
    if (int rc = read(k, &nulls[k], &values[k])) return rc;
  }
  return 0;
}

}  // namespace vyr::common

/*
 * Reads table names with their modification counts from an open cursor into one growing array. The
 * caller passes in the result of the first fetch, and get_count supplies the count of the current
 * row. On success the caller owns the array.
 */
#include "vyr/common/kwx_timestamps.h"

#include <cstdlib>
#include <cstring>

#include "vyr/errors.h"

namespace vyr::common {

int db_kwx_timestamps_collect(Cursor& cursor, int rc, const std::function<int(int* null, uint32_t* value)>& get_count,
                              DB_KWX_TABLE_TIMESTAMP** list, int32_t* count) {
  DB_KWX_TABLE_TIMESTAMP* out = nullptr;
  int32_t n = 0, room = 0;
  for (; rc == 0; rc = cursor.fetch()) {
    // Room grows by ten entries, with the new part zeroed; the eleventh row raises it from 10 to
    // 20.
    if (n == room) {
      auto* grown =
          static_cast<DB_KWX_TABLE_TIMESTAMP*>(std::realloc(out, size_t(room + 10) * sizeof(DB_KWX_TABLE_TIMESTAMP)));
      if (!grown) {
        std::free(out);
        return QO_OUT_OF_MEMORY;
      }
      out = grown;
      std::memset(out + room, 0, 10 * sizeof(DB_KWX_TABLE_TIMESTAMP));
      room += 10;
    }
    int null = 0;
    if ((rc = cursor.getWString(1, &null, out[n].table_name, DB_KWX_TABLE_NAME_LEN)) != 0) break;
    uint32_t value = 0;
    if ((rc = get_count(&null, &value)) != 0) break;
    out[n].last_modified_count = null ? 0 : value;
    ++n;
  }
  // Only the end of the rows is success; with no rows at all the list is null and the count 0.
  if (rc != QO_NO_MORE_ROWS) {
    std::free(out);
    return rc;
  }
  *list = out;
  *count = n;
  return 0;
}

}  // namespace vyr::common

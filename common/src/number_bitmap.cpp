#include "vyr/common/number_bitmap.h"

#include "vyr/core/bitmap.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_cursor_number_bitmap(Cursor& c, const std::function<int()>& execute, int32_t maximum, int out_of_range,
                            int failure, MUB_BITMAP** bitmap) {
  *bitmap = nullptr;
  MUB_BITMAP* set = MUB_Bitmap_Create(maximum, 0);
  if (!set) return QO_OUT_OF_MEMORY;
  int rc = execute();
  for (; rc == 0; rc = c.fetch()) {
    int ind = 0;
    int64_t n = 0;
    c.getInt64(1, &ind, &n);
    if (n < 1 || n > maximum) {
      rc = out_of_range;
      break;
    }
    MUB_Bitmap_Set(set, n - 1, 1);
  }
  if (rc != QO_NO_MORE_ROWS) {
    MUB_Bitmap_Destroy(set);
    return rc == out_of_range || failure == 0 ? rc : failure;
  }
  *bitmap = set;
  return 0;
}

}  // namespace vyr::common

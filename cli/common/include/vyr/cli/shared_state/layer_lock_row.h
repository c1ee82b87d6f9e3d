// A layer lock as the CLI family's lock tables keep it, with INTEGER area columns: the
// letters of its kind, and its area, or none for a lock on the whole layer. A bound that
// does not fit the columns is refused, never cut: two cut areas could overlap or miss
// where the real ones do not.
#pragma once

#include <cstdint>

#include "vyr/common/sm_lock_kinds.h"

namespace vyr::cli {

struct LayerLockRow {
  vyr::sm::LockFlags flags;
  bool whole_layer;  // kinds 0 and 1: the area goes as NULLs
  int32_t area[4];   // minx, miny, maxx, maxy
};

// -66 for a kind outside the table or an area lock's bound outside 32 bits.
int db_layer_lock_row(int32_t kind, const int64_t area[4], LayerLockRow* out);

}  // namespace vyr::cli

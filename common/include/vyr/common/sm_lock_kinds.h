// How a lock's kind is kept in the lock tables: an automatic flag ('Y' or 'N') and a
// type letter. Every back-end writes and reads the same letters; only its SQL differs.
#pragma once

#include <cstdint>

namespace vyr::sm {

struct LockFlags {
  char autolock;  // 'Y' automatic, 'N' not
  char type;      // 'S' shared, 'E' exclusive; states also '-', 'X' (tree) and 'M' (mark)
};

// Layer locks: 0 shared layer, 1 update layer, 2 shared area, 3 update area, 4 automatic
// area; kinds 0 and 1 carry no area. Another kind is QO_INVALID_PARAM_VALUE.
int32_t layer_lock_flags(int32_t kind, LockFlags* out);
int32_t layer_lock_kind(LockFlags flags, bool area);
// State locks: 0 shared tree, 1 exclusive tree, 2 shared, 3 exclusive, 4 automatic shared,
// 5 automatic exclusive, 6 mark.
int32_t state_lock_flags(int32_t kind, LockFlags* out);
int32_t state_lock_kind(LockFlags flags);
// Table locks: 1 shared, 2 exclusive (never automatic).
int32_t table_lock_flags(int32_t kind, LockFlags* out);
int32_t table_lock_kind(LockFlags flags);
// Object locks: 0 shared, 1 exclusive, 2 automatic exclusive.
int32_t object_lock_flags(int32_t kind, LockFlags* out);
int32_t object_lock_kind(LockFlags flags);

}  // namespace vyr::sm

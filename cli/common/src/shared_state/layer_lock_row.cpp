#include "vyr/cli/shared_state/layer_lock_row.h"

#include <climits>

#include "vyr/errors.h"

namespace vyr::cli {

int db_layer_lock_row(int32_t kind, const int64_t area[4], LayerLockRow* out) {
  if (vyr::sm::layer_lock_flags(kind, &out->flags) != 0) return QO_INVALID_PARAM_VALUE;
  out->whole_layer = kind == 0 || kind == 1;
  for (int i = 0; i < 4; ++i) {
    out->area[i] = 0;
    if (out->whole_layer) continue;
    if (area[i] < INT32_MIN || area[i] > INT32_MAX) return QO_INVALID_PARAM_VALUE;
    out->area[i] = static_cast<int32_t>(area[i]);
  }
  return 0;
}

}  // namespace vyr::cli

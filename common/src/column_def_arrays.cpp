#include "vyr/common/column_def_arrays.h"

#include <cstdlib>

#include "vyr/errors.h"

namespace vyr::common {

int ColumnDefArrays::allocate(int16_t count, bool with_layers) {
  const size_t n = size_t(count > 0 ? count : 1);
  defs = static_cast<DB_COLUMN_DEF*>(std::calloc(n, sizeof(DB_COLUMN_DEF)));
  if (with_layers) layers = static_cast<QO_LAYER**>(std::calloc(n, sizeof(QO_LAYER*)));
  if (!defs || (with_layers && !layers)) {
    release();
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

void ColumnDefArrays::release() {
  std::free(defs);
  std::free(layers);
  defs = nullptr;
  layers = nullptr;
}

}  // namespace vyr::common

#include "vyr/common/coordref_copy.h"

#include <cstdio>

#include "vyr/errors.h"
#include "vyr/shape/errors.h"

namespace vyr::common {

int db_coordref_copy_into(const KxCoordRef* src, KxCoordRef* dst, int32_t text_bytes) {
  char* text = dst->description;
  const int32_t kx = KxCoordRefDuplicate(src, dst);
  dst->description = text;
  if (kx != 0) return kx == KX_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(kx);
  if (text) std::snprintf(text, size_t(text_bytes), "%s", src->description ? src->description : "");
  return 0;
}

}  // namespace vyr::common

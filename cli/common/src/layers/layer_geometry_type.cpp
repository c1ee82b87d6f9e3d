#include "vyr/cli/layers/layer_geometry_type.h"

namespace vyr::cli {

void db_layer_flags_to_geometry_type(int32_t eflags, int32_t* geometry_type) {
  constexpr int32_t kPoint = 0x2, kLine = 0x4 | 0x8, kArea = 0x10, kMultipart = 0x40000;
  const bool point = eflags & kPoint, line = eflags & kLine, area = eflags & kArea;
  const int kinds = int(point) + int(line) + int(area);
  if (kinds != 1) {
    *geometry_type = 0;
    return;
  }
  const int32_t single = point ? 1 : line ? 3 : 5;
  *geometry_type = eflags & kMultipart ? single + 6 : single;
}

}  // namespace vyr::cli

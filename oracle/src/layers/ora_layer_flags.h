// Bits of a layer row's flags and layer mask that more than one of the layer files reads.
#pragma once

#include <cstdint>

namespace vyr::ora {

constexpr int32_t kLayerOnView = 0x20000000;  // the layer's table is a view
constexpr int32_t kMaskSecondaryRef = 0x8;    // the layer mask: a secondary spatial reference

}  // namespace vyr::ora

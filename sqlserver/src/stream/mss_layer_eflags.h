// Layer flags (eflags) that more than one stream file reads.
#pragma once

#include <cstdint>

namespace vyr::sqlserver {

inline constexpr int32_t kEflagAnno = 0x200000;        // the layer has annotation
inline constexpr int32_t kEflagWkbPoints = 0x2000000;  // binary points kept as OGC WKB

}  // namespace vyr::sqlserver

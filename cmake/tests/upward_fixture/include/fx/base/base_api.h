// The lowest folder's header under an include root of its own.
#pragma once

namespace vyr::fx {
// defined in top/
int api_planted(int n);
}  // namespace vyr::fx

#pragma once
#include "base/base.h"

namespace vyr::fx {
// an overload of base's scale, defined here
double scale(double v, int places = 2);
namespace mid_ns {
// the same name as base_ns::open, another function
void open();
}  // namespace mid_ns
}  // namespace vyr::fx

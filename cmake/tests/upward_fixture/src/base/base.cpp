#include "base/base.h"

// a hidden upward call: declared here, defined in mid/
int mid_local(int n);

namespace vyr::fx {

int scale(int v) { return v * 2; }
int helper(int v) { return mid_local(v); }
Planted::Planted() : value_{1} {}
namespace base_ns {
void open() {}
}  // namespace base_ns

}  // namespace vyr::fx

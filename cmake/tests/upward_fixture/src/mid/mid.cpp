/*
 * Small functions in nested scopes, two of them named scale.
 */
#include "mid/mid.h"

namespace {
int scale(long v) { return int(v); }
}  // namespace

static int helper(int v) { return v + 1; }

int mid_local(int n) { return helper(n); }

namespace vyr::fx {

// The leading :: reaches the file-local scale, so 3 gives 6.
int planted_free(int n) { return n + ::scale(long(n)); }
double scale(double v, int places) { return v * places; }
namespace mid_ns {
void open() {}
}  // namespace mid_ns

}  // namespace vyr::fx

// A program that links the shape library but not GEOS: GEOS is loaded by the first call
// that needs it, not when the program starts, and answers through the opened library.
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>

#include "fixtures.h"
#include "vyr/shape/errors.h"

namespace {

bool geos_test_loaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "libgeos")) *static_cast<bool*>(data) = true;
        return 0;
      },
      &found);
  return found;
}

// 0 when GEOS was not loaded at the start nor by a point, and was by a polygon's check.
int geos_test_first_use() {
  const bool at_start = geos_test_loaded();
  TestRef r;
  TestShape points(r.ref), bow(r.ref);
  const double xy[] = {0, 0, 10, 10, 10, 0, 0, 10, 0, 0};
  const bool point_made = KxShapeGeneratePoint(1, xy, nullptr, nullptr, points.s) == 0;
  const bool before_polygon = geos_test_loaded();
  const int32_t offs[] = {0};
  const bool refused = KxShapeGeneratePolygon(5, 1, offs, xy, nullptr, nullptr, bow.s) == KX_SELF_INTERSECTING;
  return !at_start && point_made && !before_polygon && refused && geos_test_loaded() ? 0 : 1;
}

}  // namespace

// Checked in a new start of this program, where no earlier case has needed GEOS.
TEST(GeosLibrary, LoadedByTheFirstCallThatNeedsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(geos_test_first_use()), ::testing::ExitedWithCode(0), "");
}

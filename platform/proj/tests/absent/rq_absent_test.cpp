// The projection library built to open a PROJ that is not installed: a program without
// it still starts, and every call answers as for an unknown system instead of crashing.
#include "vyr/proj/rq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vyr/errors.h"

namespace {

const char kAbsentWkt[] =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
const char* const kAbsentTexts[] = {"EPSG:4326", "+proj=longlat +datum=WGS84 +no_defs", kAbsentWkt};

}  // namespace

TEST(RqWithoutProj, ObjectsAreNotMadeFromCodesOrTexts) {
  EXPECT_EQ(rq_factory_coordsys(4326), nullptr);
  EXPECT_EQ(rq_factory_geogcs(4326), nullptr);
  for (const char* text : kAbsentTexts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(rq_coordsys_from_string(text), nullptr);
    EXPECT_EQ(rq_coordsys_from_string_auth(text, "EPSG"), nullptr);
    EXPECT_EQ(rq_geogcs_from_string(text), nullptr);
  }
  EXPECT_EQ(rq_coordsys_from_string_auth("4326", "EPSG"), nullptr);
  // Asking again, once the library is known to be missing, answers the same.
  EXPECT_EQ(rq_factory_coordsys(3857), nullptr);
}

TEST(RqWithoutProj, WritersAndTestsAnswerTheirFailureCodes) {
  char text[RQ_TEXT_MAX] = "left over";
  EXPECT_EQ(rq_coordsys_to_string(nullptr, text, sizeof text), QO_FAILURE);
  EXPECT_STREQ(text, "");
  std::string name(RQ_NAME_MAX, 'x');
  EXPECT_EQ(rq_coordsys_name(nullptr, name.data(), name.size()), QO_FAILURE);
  EXPECT_EQ(name[0], '\0');
  EXPECT_EQ(rq_factory_code(nullptr), 0);
  EXPECT_EQ(rq_coordsys_p(nullptr), 0);
  EXPECT_EQ(rq_coordsys_eq(nullptr, nullptr), 1);
  RqPcsInfo info{};
  EXPECT_EQ(rq_pcsinfo_generate(nullptr, &info), QO_FAILURE);
  double a = 0, f = 0;
  EXPECT_EQ(rq_geogcs_spheroid(nullptr, &a, &f), QO_FAILURE);
  rq_coordsys_del(nullptr);
}

// The geodesic comes from PROJ too: without it the distance is the bad-argument answer,
// never a number made of uninitialised memory.
TEST(RqWithoutProj, GeodesicDistanceIsRefused) {
  const double wgs84_a = 6378137.0, f = 1 / 298.257223563;
  EXPECT_LT(rq_geodesic_distance(wgs84_a, (2 - f) * f, 0, 0, M_PI / 180, 0), 0);
  // What needs no PROJ still works.
  EXPECT_EQ(rq_double_is_nan(rq_double_nan()), 1);
  EXPECT_EQ(rq_is_little_endian(), 1);
}

#include "vyr/proj/rq.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Obj {
  RqObject* p;
  explicit Obj(RqObject* o) : p(o) {}
  ~Obj() { rq_coordsys_del(p); }
};

std::string text_of(const RqObject* o) {
  char buf[RQ_TEXT_MAX];
  return rq_coordsys_to_string(o, buf, sizeof buf) >= 0 ? std::string(buf) : std::string();
}

}  // namespace

// A code becomes an object, its text, and the text reads back to the same system
// with the same code and authority.
TEST(RqCoordSys, EpsgCodesRoundTripThroughText) {
  struct Case { int32_t code; bool projected; const char* name_part; };
  const Case cases[] = {{4326, false, "WGS"}, {3857, true, "Pseudo"}, {32633, true, "UTM"},
                        {2056, true, "LV95"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Obj o(rq_factory_coordsys(c.code));
    ASSERT_NE(o.p, nullptr);
    EXPECT_EQ(rq_factory_code(o.p), c.code);
    EXPECT_EQ(rq_projcs_p(o.p), c.projected ? 1 : 0);
    EXPECT_EQ(rq_geogcs_p(o.p), c.projected ? 0 : 1);
    EXPECT_EQ(rq_coordsys_p(o.p), 1);
    std::string t = text_of(o.p);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.find('\n'), std::string::npos);
    Obj back(rq_coordsys_from_string(t.c_str()));
    ASSERT_NE(back.p, nullptr);
    EXPECT_EQ(rq_coordsys_eq(o.p, back.p), 1);
    EXPECT_EQ(rq_factory_code(back.p), c.code);
    char name[RQ_NAME_MAX];
    ASSERT_GT(rq_coordsys_name(o.p, name, sizeof name), 0);
    EXPECT_NE(std::string(name).find(c.name_part), std::string::npos) << name;
    Obj auth(rq_object_authority(back.p));
    ASSERT_NE(auth.p, nullptr);
    ASSERT_GT(rq_authority_name(auth.p, name, sizeof name), 0);
    EXPECT_STREQ(name, "EPSG");
  }
}

TEST(RqCoordSys, UnknownInputGivesNoObject) {
  EXPECT_EQ(rq_factory_coordsys(0), nullptr);
  EXPECT_EQ(rq_factory_coordsys(-5), nullptr);
  EXPECT_EQ(rq_factory_coordsys(999999), nullptr);
  EXPECT_EQ(rq_coordsys_from_string("not a system"), nullptr);
  EXPECT_EQ(rq_coordsys_from_string(""), nullptr);
  EXPECT_EQ(rq_coordsys_from_string(nullptr), nullptr);
  EXPECT_EQ(rq_factory_code(nullptr), 0);
  EXPECT_EQ(rq_factory_geogcs(3857), nullptr);  // projected, not geographic
}

TEST(RqCoordSys, TextThatDoesNotFitIsRefusedNotCut) {
  Obj o(rq_factory_coordsys(4326));
  char small[16] = "xxxxxxxxxxxxxxx";
  EXPECT_EQ(rq_coordsys_to_string(o.p, small, sizeof small), -2);
  EXPECT_EQ(small[0], 0);
  char name[4];
  EXPECT_EQ(rq_coordsys_name(o.p, name, sizeof name), -2);
}

TEST(RqCoordSys, DifferentSystemsAreNotEqualAndClonesAre) {
  Obj a(rq_factory_coordsys(4326)), b(rq_factory_coordsys(4269)), c(rq_coordsys_clone(a.p));
  EXPECT_EQ(rq_coordsys_eq(a.p, b.p), 0);
  EXPECT_EQ(rq_coordsys_eq(a.p, c.p), 1);
  EXPECT_EQ(rq_coordsys_eq(nullptr, nullptr), 1);
  EXPECT_EQ(rq_coordsys_eq(a.p, nullptr), 0);
}

TEST(RqCoordSys, AuthorityCodeTextAndEpsgForm) {
  Obj o(rq_coordsys_from_string_auth("32633", "EPSG"));
  ASSERT_NE(o.p, nullptr);
  char buf[RQ_TEXT_MAX];
  ASSERT_GT(rq_coordsys_to_string_auth(o.p, "EPSG", buf, sizeof buf), 0);
  EXPECT_NE(std::string(buf).find("AUTHORITY[\"EPSG\",\"32633\"]"), std::string::npos);
}

TEST(RqCoordSys, ProjectedHorizonLiesInItsOwnUnits) {
  Obj o(rq_factory_coordsys(32633));
  RqPcsInfo info{};
  ASSERT_EQ(rq_pcsinfo_generate(o.p, &info), 0);
  EXPECT_EQ(info.factory_code, 32633);
  // UTM 33N spans roughly 166,000 .. 834,000 m easting around its central meridian.
  EXPECT_GT(info.minx, 100000.0);
  EXPECT_LT(info.maxx, 900000.0);
  EXPECT_LT(info.minx, 500000.0);
  EXPECT_GT(info.maxx, 500000.0);
}

TEST(RqGeodesic, DistanceOnWgs84MatchesKnownValues) {
  const double a = 6378137.0, f = 1 / 298.257223563, e2 = (2 - f) * f;
  const double d = M_PI / 180.0;
  // One degree along the equator and along the Greenwich meridian from the equator.
  EXPECT_NEAR(rq_geodesic_distance(a, e2, 0, 0, 1 * d, 0), 111319.490793, 1e-3);
  EXPECT_NEAR(rq_geodesic_distance(a, e2, 0, 0, 0, 1 * d), 110574.388558, 1e-3);
  EXPECT_EQ(rq_geodesic_distance(a, e2, 0.5, 0.5, 0.5, 0.5), 0.0);
  EXPECT_LT(rq_geodesic_distance(-1, e2, 0, 0, 1, 0), 0);
  EXPECT_LT(rq_geodesic_distance(a, 1.5, 0, 0, 1, 0), 0);
}

TEST(RqNumbers, NanAndByteOrder) {
  EXPECT_EQ(rq_double_is_nan(rq_double_nan()), 1);
  EXPECT_EQ(rq_double_is_nan(0.0), 0);
  EXPECT_EQ(rq_is_little_endian(), 1);  // x86-64
}

// Objects outlive the thread that made them, and threads may work at the same time.
TEST(RqThreads, ObjectsCrossThreadsAndCallsRunConcurrently) {
  RqObject* made = nullptr;
  std::thread([&] { made = rq_factory_coordsys(32633); }).join();
  Obj o(made);
  ASSERT_NE(o.p, nullptr);
  EXPECT_EQ(rq_factory_code(o.p), 32633);
  std::vector<std::thread> workers;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        Obj x(rq_factory_coordsys(t % 2 ? 4326 : 3857));
        if (x.p && !text_of(x.p).empty() && rq_coordsys_eq(x.p, x.p) == 1) ++ok;
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(ok.load(), 20);
}

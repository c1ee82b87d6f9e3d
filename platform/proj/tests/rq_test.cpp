#include "vyr/proj/rq.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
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

// A PROJ string names the system it describes: the authority's code when it is that
// system but for the axis order, none when several systems fit it.
TEST(RqCoordSys, ProjStringsAreIdentifiedAsTheirSystems) {
  struct Case { const char* text; int32_t code; bool geographic; };
  const Case cases[] = {{"+proj=longlat +datum=WGS84", 4326, true},
                        {" +proj=longlat +datum=WGS84 +no_defs", 4326, true},
                        {"+proj=longlat +datum=NAD83 +type=crs", 4269, true},
                        {"+proj=utm +zone=32 +datum=WGS84", 32632, false},
                        {"+proj=longlat +ellps=GRS80", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Obj o(rq_coordsys_from_string(c.text));
    ASSERT_NE(o.p, nullptr);
    EXPECT_EQ(rq_coordsys_p(o.p), 1);
    EXPECT_EQ(rq_geogcs_p(o.p), c.geographic ? 1 : 0);
    EXPECT_EQ(rq_factory_code(o.p), c.code);
    if (c.code == 0) continue;
    Obj known(rq_factory_coordsys(c.code));
    EXPECT_EQ(rq_coordsys_eq(o.p, known.p), 1);
  }
}

TEST(RqCoordSys, UnknownInputGivesNoObject) {
  EXPECT_EQ(rq_factory_coordsys(0), nullptr);
  EXPECT_EQ(rq_factory_coordsys(-5), nullptr);
  EXPECT_EQ(rq_factory_coordsys(999999), nullptr);
  EXPECT_EQ(rq_coordsys_from_string("not a system"), nullptr);
  EXPECT_EQ(rq_coordsys_from_string("UNKNOWN"), nullptr);  // the engine's unknown system
  // A bare name is not searched for in PROJ's database (seconds for each new text).
  EXPECT_EQ(rq_coordsys_from_string("WGS 84"), nullptr);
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

// The spheroid of a geographic system, by its own definition; a projected system has
// none of its own to give here.
TEST(RqGeodesic, SpheroidOfGeographicSystems) {
  struct Case {
    int32_t code;
    double a, inverse_f;
  } cases[] = {{4326, 6378137.0, 298.257223563}, {4267, 6378206.4, 294.978698214}, {4019, 6378137.0, 298.257222101}};
  for (const Case& c : cases) {
    RqObject* o = rq_factory_geogcs(c.code);
    ASSERT_NE(o, nullptr) << c.code;
    double a = 0, f = 0;
    ASSERT_EQ(rq_geogcs_spheroid(o, &a, &f), 0) << c.code;
    EXPECT_NEAR(a, c.a, 1e-3) << c.code;
    EXPECT_NEAR(1 / f, c.inverse_f, 1e-6) << c.code;
    rq_geogcs_del(o);
  }
  RqObject* utm = rq_factory_coordsys(32633);
  ASSERT_NE(utm, nullptr);
  double a = 0, f = 0;
  EXPECT_EQ(rq_geogcs_spheroid(utm, &a, &f), -1);
  EXPECT_EQ(rq_geogcs_spheroid(nullptr, &a, &f), -1);
  rq_coordsys_del(utm);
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

// PROJ is opened by the first call that needs it, not when a program linking the library
// starts: the check runs in a program of its own (a new start of this one), where no
// earlier case has opened it yet.
TEST(RqLibrary, ProjIsOpenedByTheFirstCallThatNeedsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool at_start = dlopen(VYR_PROJ_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr;
        rq_coordsys_del(nullptr);  // needs no PROJ
        const bool after_del = dlopen(VYR_PROJ_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr;
        RqObject* o = rq_factory_coordsys(4326);
        const bool after_use = dlopen(VYR_PROJ_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr;
        const bool made = o != nullptr;
        rq_coordsys_del(o);
        std::exit(!at_start && !after_del && after_use && made ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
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

namespace {

// Everything a caller can learn from an object read from a text.
struct Reading {
  bool made = false;
  int32_t code = 0;
  std::string name, text, authority;
  bool operator==(const Reading& o) const {
    return made == o.made && code == o.code && name == o.name && text == o.text && authority == o.authority;
  }
};

Reading read_text(const std::string& t) {
  Reading r;
  Obj o(rq_coordsys_from_string(t.c_str()));
  if (!o.p) return r;
  r.made = true;
  r.code = rq_factory_code(o.p);
  char name[RQ_NAME_MAX];
  if (rq_coordsys_name(o.p, name, sizeof name) >= 0) r.name = name;
  r.text = text_of(o.p);
  Obj auth(rq_object_authority(o.p));
  if (auth.p && rq_authority_name(auth.p, name, sizeof name) >= 0) r.authority = name;
  return r;
}

std::string plain_text(int32_t code) {
  Obj o(rq_factory_coordsys(code));
  return text_of(o.p);
}

std::string coded_text(int32_t code) {
  Obj o(rq_factory_coordsys(code));
  char buf[RQ_TEXT_MAX];
  return rq_coordsys_to_string_auth(o.p, "EPSG", buf, sizeof buf) > 0 ? buf : "";
}

struct TextCase {
  std::string text;
  int32_t code;  // expected factory code; 0 none; -1 the text reads as no system
};

// Texts of every form a layer's definition takes: definition texts without codes (the
// system is found by identification), with codes, authority references, PROJ strings, a
// system no authority knows, and texts that are no system.
std::vector<TextCase> text_cases() {
  return {{plain_text(4326), 4326},
          {plain_text(3857), 3857},
          {plain_text(32633), 32633},
          {plain_text(2056), 2056},
          {plain_text(4269), 4269},
          {coded_text(32633), 32633},
          {"EPSG:31467", 31467},
          {"+proj=longlat +datum=WGS84 +no_defs +type=crs", 4326},
          {"+proj=longlat +ellps=GRS80 +type=crs", 0},  // too loose to identify: many fit
          {"PROJCS[\"vyr_local_grid\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID["
           "\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\","
           "0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\","
           "12345.0],PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",7.3],"
           "PARAMETER[\"Scale_Factor\",0.9991],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]",
           0},
          {"not a system", -1},
          {"+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad", -1}};
}

void expect_expected(const TextCase& c, const Reading& r) {
  EXPECT_EQ(r.made, c.code >= 0);
  if (c.code >= 0) {
    EXPECT_EQ(r.code, c.code);
  }
  if (c.code > 0) {
    EXPECT_EQ(r.authority, "EPSG");
  }
  if (c.code == 0) {
    EXPECT_EQ(r.authority, "");
  }
  if (r.made) {
    EXPECT_FALSE(r.text.empty());
  }
}

}  // namespace

// The same text read again (now from what the first read kept) answers as the first
// read did, whatever became of the first object, and copies keep the answers.
TEST(RqTextLookup, ReadingATextAgainAnswersAsTheFirstRead) {
  for (const TextCase& c : text_cases()) {
    SCOPED_TRACE(c.text.substr(0, 60));
    Reading first = read_text(c.text);  // its object is gone before the second read
    expect_expected(c, first);
    Reading second = read_text(c.text);
    EXPECT_TRUE(first == second) << first.code << " " << second.code << "\n" << first.text << "\n" << second.text;
    if (!first.made) continue;
    Obj a(rq_coordsys_from_string(c.text.c_str())), b(rq_coordsys_from_string(c.text.c_str()));
    ASSERT_NE(a.p, nullptr);
    ASSERT_NE(b.p, nullptr);
    EXPECT_NE(a.p, b.p);
    EXPECT_EQ(rq_coordsys_eq(a.p, b.p), 1);
    Obj copy(rq_coordsys_clone(a.p));
    rq_coordsys_del(a.p);
    a.p = nullptr;
    EXPECT_EQ(rq_factory_code(copy.p), first.code);
    EXPECT_EQ(text_of(copy.p), first.text);
    EXPECT_EQ(rq_factory_code(b.p), first.code);
    // A text read under an authority reads as the plain text does.
    Obj auth(rq_coordsys_from_string_auth(c.text.c_str(), "EPSG"));
    EXPECT_EQ(rq_factory_code(auth.p), first.code);
  }
}

// Many distinct texts (more than are kept) read in turn still answer correctly, and the
// texts read first answer the same after the others pushed them out.
TEST(RqTextLookup, ManyTextsKeepTheirAnswers) {
  const std::string base = plain_text(4326);
  Reading before = read_text(base);
  ASSERT_EQ(before.code, 4326);
  for (int i = 0; i < 600; ++i) {
    // Distinct texts: transverse Mercator systems on 600 central meridians.
    std::string t = "+proj=tmerc +lat_0=0 +lon_0=" + std::to_string(i / 100.0) +
                    " +k=1 +x_0=0 +y_0=0 +ellps=WGS84 +units=m +no_defs +type=crs";
    Obj o(rq_coordsys_from_string(t.c_str()));
    ASSERT_NE(o.p, nullptr) << t;
  }
  Reading after = read_text(base);
  EXPECT_TRUE(before == after);
}

// Threads that read the same texts at once, none of them read before, all get the
// answers of a read on its own.
TEST(RqTextLookup, ConcurrentFirstReadsAgree) {
  const std::vector<TextCase> cases = text_cases();
  constexpr int kThreads = 8;
  std::vector<std::vector<Reading>> seen(kThreads, std::vector<Reading>(cases.size()));
  std::atomic<int> ready{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (size_t k = 0; k < cases.size(); ++k) {
        size_t i = (k + static_cast<size_t>(t)) % cases.size();  // each thread its own order
        seen[t][i] = read_text(cases[i].text);
      }
    });
  for (auto& w : workers) w.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text.substr(0, 60));
    expect_expected(cases[i], seen[0][i]);
    for (int t = 1; t < kThreads; ++t) EXPECT_TRUE(seen[0][i] == seen[t][i]) << "thread " << t;
    EXPECT_TRUE(seen[0][i] == read_text(cases[i].text));
  }
}

// The default-reference seeds: the values worked out for a code, and the seed file
// reading back exactly what was written (doubles bit for bit, unset tolerances as NaN);
// a seed of another definition, a wrong version line or a bad line is never used; the
// build's tool writes for each system the seed the set-up itself works out, and fails
// rather than write what PROJ without its database answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "spatial_ref/pg_coordsys.h"
#include "spatial_ref/pg_sref_seed.h"
#include "vyr_test_paths.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"

namespace vyr::pg {
namespace {

std::string text_of_code(int32_t code) {
  std::unique_ptr<RqObject, void (*)(RqObject*)> cs(rq_factory_coordsys(code), rq_coordsys_del);
  static char text[RQ_TEXT_MAX];
  if (!cs || rq_coordsys_to_string(cs.get(), text, sizeof text) <= 0) return "";
  return text;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SrefSeed, ValuesOfACode) {
  const int32_t both_axes = KX_CR_HAS_Z | KX_CR_HAS_M;
  SrefSeed s;
  // Geographic: -400 / -400 and 1e9 units, one precision choice, both extra axes, the
  // code identified from its own text, tolerances unset.
  ASSERT_EQ(db_sref_seed_compute(4326, text_of_code(4326), &s), 0);
  EXPECT_EQ(s.defaults_rc, 0);
  EXPECT_EQ(s.srid, 4326);
  EXPECT_EQ(s.identified, 4326);
  EXPECT_EQ(s.object_flags & both_axes, both_axes);
  EXPECT_EQ(s.object_flags & (KX_CR_PRECISION_64 | KX_CR_PRECISION_32), KX_CR_PRECISION_32);
  EXPECT_EQ(s.falsex, -400);
  EXPECT_EQ(s.xyunits, 1e9);
  EXPECT_EQ(s.falsez, -100000);
  EXPECT_TRUE(std::isnan(s.xy_tol));
  EXPECT_EQ(s.text_hash, db_sref_seed_hash(text_of_code(4326)));

  // The maker's own code: fixed values and srid 300000, whatever the text.
  ASSERT_EQ(db_sref_seed_compute(500000, "", &s), 0);
  EXPECT_EQ(s.srid, 300000);
  EXPECT_EQ(s.xy_tol, 0.001);
  EXPECT_EQ(s.identified, 0);  // "UNKNOWN" names no system

  // A code the projection library does not know gets no reference.
  ASSERT_EQ(db_sref_seed_compute(299999, text_of_code(4326), &s), 0);
  EXPECT_NE(s.defaults_rc, 0);

  // A text that names no known system is identified as none.
  ASSERT_EQ(db_sref_seed_compute(3857, "PROJCS[\"custom\"]", &s), 0);
  EXPECT_EQ(s.defaults_rc, 0);
  EXPECT_EQ(s.identified, 0);
  EXPECT_EQ(db_sref_seed_srtext(""), "UNKNOWN");
}

TEST(SrefSeed, FileReadsBackWhatWasWritten) {
  SrefSeed a;
  a.code = 32633;
  a.text_hash = 0xfedcba9876543210ULL;
  a.defaults_rc = 0;
  a.identified = 32633;
  a.srid = 32633;
  a.object_flags = 0x90001;
  a.falsex = -5120900.0000000009;
  a.falsey = -9998100.1;
  a.xyunits = 10000;
  a.falsez = -100000;
  a.zunits = 10000;
  a.falsem = -1e-300;
  a.munits = 0.1 + 0.2;
  a.xy_tol = rq_double_nan();
  a.z_tol = 0.001;
  a.m_tol = -1;
  SrefSeed b;
  b.code = 299999;
  b.defaults_rc = -142;
  std::string text = std::string(kSrefSeedHeader) + "\n" + db_sref_seed_format(a) + "\r\n" + db_sref_seed_format(b);
  SrefSeedMap seeds;
  ASSERT_EQ(db_sref_seed_parse(text, &seeds), 0);
  ASSERT_EQ(seeds.size(), 2u);
  const SrefSeed& r = seeds.at(32633);
  EXPECT_EQ(r.text_hash, a.text_hash);
  EXPECT_EQ(r.object_flags, a.object_flags);
  EXPECT_EQ(r.identified, a.identified);
  const double in[] = {a.falsex, a.falsey, a.xyunits, a.falsez, a.zunits, a.falsem, a.munits, a.xy_tol, a.z_tol, a.m_tol};
  const double out[] = {r.falsex, r.falsey, r.xyunits, r.falsez, r.zunits, r.falsem, r.munits, r.xy_tol, r.z_tol, r.m_tol};
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(same_bits(in[i], out[i]) || (std::isnan(in[i]) && std::isnan(out[i]))) << i;
  EXPECT_EQ(seeds.at(299999).defaults_rc, -142);
}

TEST(SrefSeed, OnlyASeedOfTheSameDefinitionIsUsed) {
  SrefSeed a;
  ASSERT_EQ(db_sref_seed_compute(4326, text_of_code(4326), &a), 0);
  SrefSeedMap seeds;
  ASSERT_EQ(db_sref_seed_parse(std::string(kSrefSeedHeader) + "\n" + db_sref_seed_format(a), &seeds), 0);
  EXPECT_NE(db_sref_seed_find(seeds, 4326, text_of_code(4326)), nullptr);
  EXPECT_EQ(db_sref_seed_find(seeds, 4326, text_of_code(4326) + " "), nullptr);
  EXPECT_EQ(db_sref_seed_find(seeds, 4269, text_of_code(4326)), nullptr);

  const std::string line = db_sref_seed_format(a);
  const struct {
    const char* name;
    std::string text;
    int bad_line;
  } cases[] = {
      {"empty", "", 0},
      {"other version", "vyr spatial reference seeds 2\n" + line, 1},
      {"field missing", std::string(kSrefSeedHeader) + "\n" + line.substr(0, line.rfind(',')) + "\n", 2},
      {"field extra", std::string(kSrefSeedHeader) + "\n" + line + line.substr(0, line.size() - 1) + ",1\n", 3},
      {"not a number", std::string(kSrefSeedHeader) + "\n4326,x1,0,4326,4326,1,1,1,1,1,1,1,1,1,1,1\n", 2},
  };
  for (const auto& c : cases) {
    SrefSeedMap out;
    int bad = 0;
    EXPECT_EQ(db_sref_seed_parse(c.text, &out, &bad), -66) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
    if (c.bad_line) {
      EXPECT_EQ(bad, c.bad_line) << c.name;
    }
  }
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of its own under /tmp, removed with what it holds when the case ends.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char name[] = "/tmp/sref_seed_tool_XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// The seed file is worked out over the tool's own indexed copy of PROJ's database, by
// worker processes; the set-up falls back on working a seed out itself over PROJ's
// database. Both must give the same line for every kind of system: geographic,
// projected, 3D, compound, a text identified as another code, one identified as none,
// one whose name PROJ maps to no name of its database, an unknown code, a text
// naming no system and the maker's own code. The copy is made in the folder it is
// given and gone when the tool ends.
TEST(SrefSeed, TheBuildToolWritesWhatTheSetUpWorksOut) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string tool = vyr_test_path(VYR_MAKE_GCSPCS);
  const std::string cref = dir.path + "/gcspcs.cref", seeds = dir.path + "/gcspcs.seed";
  const std::string work = dir.path + "/work", log = dir.path + "/log";
  ASSERT_EQ(std::system(("'" + tool + "' 'gcspcs test' 4326 2000 2036 2218 3857 3901 4386 6987 7401 32633 > '" +
                         cref + "' 2>/dev/null")
                            .c_str()),
            0);
  std::string text = file_text(cref);
  for (const CsysRecord& extra : {CsysRecord{299999, "unknown", "EPSG", "unknown", text_of_code(4326)},
                                  CsysRecord{3395, "custom", "EPSG", "custom", "PROJCS[\"custom\"]"},
                                  CsysRecord{500000, "maker", "TULO", "maker", ""}})
    text += db_coordsys_format(extra);
  std::ofstream(cref) << text;
  std::vector<CsysRecord> recs;
  ASSERT_EQ(db_coordsys_parse(text, &recs), 0);
  ASSERT_EQ(recs.size(), 14u);  // the version row, ten systems, three added

  ASSERT_EQ(std::system(("'" + tool + "' --seeds --jobs 3 --work '" + work + "' '" + cref + "' > '" + seeds +
                         "' 2> '" + log + "'")
                            .c_str()),
            0);
  // The tool says so when it reads PROJ's own database instead of its copy.
  EXPECT_EQ(file_text(log).find("make_gcspcs:"), std::string::npos) << file_text(log);
  EXPECT_TRUE(std::filesystem::is_directory(work));
  EXPECT_TRUE(std::filesystem::is_empty(work));
  std::string expected = std::string(kSrefSeedHeader) + "\n";
  for (const CsysRecord& r : recs) {
    if (r.id == 0) continue;
    SrefSeed seed;
    ASSERT_EQ(db_sref_seed_compute(r.id, r.definition, &seed), 0) << r.id;
    expected += db_sref_seed_format(seed);
  }
  EXPECT_EQ(file_text(seeds), expected);
  // The identifications the cases stand for, so that a change of PROJ that loses one
  // shows here rather than as a weaker test.
  SrefSeedMap got;
  ASSERT_EQ(db_sref_seed_parse(file_text(seeds), &got), 0);
  EXPECT_EQ(got.at(2000).identified, 2000);
  EXPECT_EQ(got.at(2036).identified, 2953);
  EXPECT_EQ(got.at(3901).identified, 0);
  EXPECT_EQ(got.at(7401).identified, 7411);
  EXPECT_NE(got.at(299999).defaults_rc, 0);
  EXPECT_EQ(got.at(3395).identified, 0);
}

// Without PROJ's database every lookup fails, which would read as every system unknown
// to PROJ: the tool fails, says why, and writes nothing, for either file, whether no
// database is found or the one found is no database.
TEST(SrefSeed, TheBuildToolFailsWithoutPROJsDatabase) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string tool = vyr_test_path(VYR_MAKE_GCSPCS);
  const std::string none = dir.path + "/none", broken = dir.path + "/broken";
  ASSERT_TRUE(std::filesystem::create_directory(none));
  ASSERT_TRUE(std::filesystem::create_directory(broken));
  std::ofstream(broken + "/proj.db") << "not a database\n";
  const std::string cref = dir.path + "/gcspcs.cref";
  std::ofstream(cref) << db_coordsys_format(CsysRecord{4326, "WGS 84", "EPSG", "WGS 84", text_of_code(4326)});
  const std::string out = dir.path + "/out", log = dir.path + "/log";
  for (const std::string& data : {none, broken}) {
    for (const std::string& args :
         {std::string("'gcspcs test' 4326 3857"), "--seeds --work '" + dir.path + "/work' '" + cref + "'"}) {
      SCOPED_TRACE(data + " " + args);
      const int rc = std::system(
          ("PROJ_DATA='" + data + "' '" + tool + "' " + args + " > '" + out + "' 2> '" + log + "'").c_str());
      EXPECT_NE(rc, 0);
      EXPECT_EQ(file_text(out), "");
      EXPECT_NE(file_text(log).find("PROJ's database (proj.db) cannot be read"), std::string::npos) << file_text(log);
    }
  }
}

}  // namespace
}  // namespace vyr::pg

// Seeding the default spatial references in one transaction gives exactly the rows the
// one-code-at-a-time path gives (count and checksum of both tables and the sequence),
// whether the values come from a seed file or from the projection library; a failing
// row leaves nothing of the run behind.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_db.h"
#include "spatial_ref/pg_coordsys.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "spatial_ref/pg_sref_seed.h"
#include "catalog/pg_systab_util.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr_test_paths.h"

namespace vyr::pg::testing {
namespace {

// The text of a factory code, as the generator writes it.
std::string text_of_code(int32_t code) {
  std::unique_ptr<RqObject, void (*)(RqObject*)> cs(rq_factory_coordsys(code), rq_coordsys_del);
  static char text[RQ_TEXT_MAX];
  if (!cs || rq_coordsys_to_string(cs.get(), text, sizeof text) <= 0) return "";
  return text;
}

// The shipped five systems and the awkward cases of the real file: a code whose text
// repeats another's (no second row), a code the projection library does not know (no
// row), a text identified as a system the table lacks (the system is added, then seeded
// by the second pass) and a text nobody can identify (added as the maker's 500000).
std::vector<CsysRecord> systems() {
  std::ifstream in(vyr_test_path(VYR_PG_TEST_DATA) + "/gcspcs.cref");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<CsysRecord> recs;
  EXPECT_EQ(db_coordsys_parse(text.str(), &recs), 0);
  auto def = [&](int32_t id) {
    for (const CsysRecord& r : recs)
      if (r.id == id) return r.definition;
    return std::string();
  };
  std::string wgs84 = def(4326), nad83 = def(4269), british = text_of_code(27700);
  EXPECT_FALSE(british.empty());
  recs.push_back({4979, "copy", "EPSG", "copy", wgs84});
  recs.push_back({299999, "unknown", "EPSG", "unknown", nad83});
  recs.push_back({2000, "other", "EPSG", "other", british});
  recs.push_back({3000, "custom", "EPSG", "custom", "PROJCS[\"custom\"]"});
  return recs;
}

std::string cref_text(const std::vector<CsysRecord>& recs) {
  std::string out;
  for (const CsysRecord& r : recs) out += db_coordsys_format(r);
  return out;
}

class SrefSeeding : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    char tmpl[] = "/tmp/vyrhome_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    std::filesystem::create_directories(home_ + "/etc");
    setenv("DIZUVEV", home_.c_str(), 1);
    recs_ = systems();
    std::ofstream(home_ + "/etc/gcspcs.cref") << cref_text(recs_);
  }
  void TearDown() override {
    unsetenv("DIZUVEV");
    std::filesystem::remove_all(home_);
    EngineDbTest<1>::TearDown();
  }

  // A session on a fresh copy with the systems loaded, as the set-up leaves it before it
  // writes the default references.
  std::unique_ptr<Session> prepared(const std::string& db) {
    auto s = std::make_unique<Session>(db);
    EXPECT_TRUE(s->ok());
    s->get()->postgis_only = 1;
    s->get()->open.system_tables = 1;
    for (const CsysRecord& r : recs_) {
      if (r.id > 0) {
        EXPECT_EQ(db_coordinate_sys_insert_row(s->get(), r), 0) << r.id;
      }
    }
    return s;
  }

  // The geographic default with srid 0, as the set-up writes it first.
  static void default_row(DB_INSTANCE* inst) {
    KxCoordRef* ref = nullptr;
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    char text[1024] = {};
    ref->description = text;
    ref->srid = -1;
    ASSERT_EQ(db_coordref_set_geographic_default(ref), 0);
    ref->object_flags |= KX_CR_HAS_Z | KX_CR_HAS_M;
    EXPECT_EQ(db_spatial_ref_insert_row(inst, ref, -1, "", "", nullptr), 0);
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }

  // The seeding as the set-up did it before: one code at a time, each committed. Codes
  // are read in the table's own order, as both paths read them.
  static void seed_row_by_row(DB_INSTANCE* inst, const std::string& db) {
    auto read = [&](const std::string& where) {
      std::vector<std::pair<int32_t, std::string>> codes;
      std::istringstream ids(admin_exec(
          "SELECT string_agg(id::text, E'\\n') FROM (SELECT id FROM vyr.vyr_coordinate_systems WHERE " + where + ") t",
          db));
      for (std::string id; std::getline(ids, id);)
        codes.emplace_back(std::stoi(id),
                           admin_exec("SELECT definition FROM vyr.vyr_coordinate_systems WHERE id = " + id, db));
      return codes;
    };
    for (const auto& [id, d] : read("id > 0 AND id <= 300000"))
      ASSERT_EQ(db_spatial_ref_create_for_code(inst, id, d.c_str(), 0, 1000000), 0) << id;
    ASSERT_EQ(db_sql_run(inst, "ALTER SEQUENCE public.vyr_spatial_references_srid_seq RESTART WITH 300001", 1, 1), 0);
    for (const auto& [id, d] :
         read("id > 0 AND id < 500000 AND id NOT IN (SELECT srid FROM public.vyr_spatial_references WHERE srid < 300000)"))
      ASSERT_EQ(db_spatial_ref_create_for_code(inst, id, d.c_str(), 2000, 300000), 0) << id;
  }

  // Count and checksum of every stored row of both tables, and the sequence.
  std::string fingerprint(const std::string& db) {
    return admin_exec(
        "SELECT (SELECT count(*) || ' ' || md5(string_agg(concat_ws('|', srid, falsex, falsey, xyunits, falsez, "
        "zunits, falsem, munits, srtext, description, organization, cs_id, object_flags, xycluster_tol, "
        "zcluster_tol, mcluster_tol), E'\\n' ORDER BY srid)) FROM public.vyr_spatial_references) || ' ' || "
        "(SELECT count(*) || ' ' || md5(string_agg(concat_ws('|', id, name, organization, definition, description), "
        "E'\\n' ORDER BY id)) FROM vyr.vyr_coordinate_systems) || ' ' || "
        "(SELECT last_value || ' ' || is_called FROM public.vyr_spatial_references_srid_seq)",
        db);
  }

  void write_seeds(const std::string& text) { std::ofstream(home_ + "/etc/gcspcs.seed") << text; }

  std::string home_;
  std::vector<CsysRecord> recs_;
};

TEST_F(SrefSeeding, OneTransactionGivesTheRowsOfTheOneCodePath) {
  ScratchDb reference_db(tpl_);
  {
    auto s = prepared(reference_db.name());
    default_row(s->get());
    seed_row_by_row(s->get(), reference_db.name());
  }
  const std::string expected = fingerprint(reference_db.name());
  // What the awkward cases leave: no row for the copy or the unknown code, the added
  // systems 27700 (seeded) and 500000 (not).
  EXPECT_EQ(admin_exec("SELECT string_agg(srid::text, ',' ORDER BY srid) FROM public.vyr_spatial_references",
                       reference_db.name()),
            "0,2000,2193,3000,3857,4269,4326,27700,32633");
  EXPECT_EQ(admin_exec("SELECT string_agg(id || organization, ',' ORDER BY id) FROM vyr.vyr_coordinate_systems "
                       "WHERE id IN (27700, 500000)",
                       reference_db.name()),
            "27700EPSG,500000TULO");

  std::string good;
  for (const CsysRecord& r : recs_) {
    if (r.id == 0) continue;
    SrefSeed seed;
    ASSERT_EQ(db_sref_seed_compute(r.id, r.definition, &seed), 0);
    good += db_sref_seed_format(seed);
  }
  // Seeds of other definitions carry wrong values: they must not be used.
  std::string stale;
  for (const CsysRecord& r : recs_) {
    if (r.id == 0) continue;
    SrefSeed seed;
    ASSERT_EQ(db_sref_seed_compute(r.id, r.definition + " ", &seed), 0);
    seed.falsex += 1;
    seed.identified = 4326;
    stale += db_sref_seed_format(seed);
  }
  const struct {
    const char* name;
    const char* seeds;  // null: no seed file
    std::string body;
  } cases[] = {
      {"no seed file", nullptr, ""},
      {"seeds of the same definitions", kSrefSeedHeader, good},
      {"seeds of other definitions", kSrefSeedHeader, stale},
      {"seed file of another version", "vyr spatial reference seeds 0", good},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(home_ + "/etc/gcspcs.seed");
    if (c.seeds) write_seeds(std::string(c.seeds) + "\n" + c.body);
    ScratchDb db(tpl_);
    {
      auto s = prepared(db.name());
      ASSERT_EQ(DB_spatial_ref_create_default(s->get()), 0) << c.name;
      // A second call finds nothing more to do.
      ASSERT_EQ(DB_spatial_ref_create_default(s->get()), 0) << c.name;
    }
    EXPECT_EQ(fingerprint(db.name()), expected) << c.name;
  }
}

TEST_F(SrefSeeding, AFailingRowLeavesNothingOfTheRun) {
  // A definition longer than the reference's text column: its row cannot be stored.
  CsysRecord longer{3001, "long", "EPSG", "long", text_of_code(4326) + std::string(1100, 'x')};
  recs_.push_back(longer);
  ScratchDb db(tpl_);
  auto s = prepared(db.name());
  EXPECT_NE(DB_spatial_ref_create_default(s->get()), 0);
  // Neither references nor the systems the run added stay.
  EXPECT_EQ(admin_exec("SELECT count(*) FROM public.vyr_spatial_references", db.name()), "1");
  EXPECT_EQ(admin_exec("SELECT count(*) FROM vyr.vyr_coordinate_systems WHERE id IN (27700, 500000)", db.name()),
            "0");
}

}  // namespace
}  // namespace vyr::pg::testing

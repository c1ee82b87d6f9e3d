// Spatial references as records on the real server: reading seeded and user rows,
// listing, creating with sequence srids, the per-instance coordinate-reference cache,
// a layer's reference by srid and the srid PostGIS gives a layer's shapes.
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "engine_db.h"
#include "statement/pg_dbms.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "spatial_ref/pg_spatial_ref_info.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::pg::testing {
namespace {

// Frees the text buffer along with the reference, so a test that stops early at a failed ASSERT
// leaks neither.
struct RefDeleter {
  void operator()(KxCoordRef* r) const { db_coordref_free_with_text(r); }
};
using RefPtr = std::unique_ptr<KxCoordRef, RefDeleter>;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed create
// the checks go on with whatever pointer the call left.
RefPtr new_ref() {
  KxCoordRef* r = nullptr;
  EXPECT_EQ(db_coordref_create_with_text(&r, DB_SREFINFO_SRTEXT_BYTES), 0);
  return RefPtr(r);
}

// A record that owns its coordinate reference, as the exports hand them out.
struct Record {
  DB_SREFINFO rec = {};
  // The raw pointer inside the record becomes the owner, so release() gives up the smart pointer's
  // claim and the destructor frees it once.
  Record() { rec.coordref = new_ref().release(); }
  ~Record() { db_coordref_free_with_text(rec.coordref); }
};

// A null reference and a null text both give an empty string, so checks against "" do not tell a
// missing buffer from an empty one.
std::string text_of(const KxCoordRef* r) { return r && r->description ? r->description : ""; }

// An instance on a fresh copy of the engine's database with the coordinate systems of
// the shipped test file loaded.
class SpatialRefInfo : public EngineDbTest<2> {
 protected:
  // The base class must run first because the session is opened on the name of its database. The
  // version call then fills the instance's own postgis_version field.
  void SetUp() override {
    EngineDbTest<2>::SetUp();
    session_ = std::make_unique<Session>(db_->name());
    ASSERT_TRUE(session_->ok());
    inst()->postgis_only = 1;
    inst()->open.system_tables = 1;
    ASSERT_EQ(db_get_postgis_version(inst(), inst()->postgis_version), 0);
  }
  void TearDown() override {
    // The test bed's instances end without DB_instance_close: empty the cache here.
    while (inst()->open.coordref_count > 0) db_spatial_ref_cache_drop(inst(), inst()->open.coordrefs[0]->srid);
    session_.reset();
    EngineDbTest<2>::TearDown();
  }
  DB_INSTANCE* inst() { return session_->get(); }
  // Expected texts are read from the loaded coordinate systems, so the tests compare with the data
  // in the database and not with a copied literal.
  std::string definition(int code) {
    return q("SELECT definition FROM vyr.vyr_coordinate_systems WHERE id = " + std::to_string(code));
  }
  std::string srids() { return q("SELECT string_agg(srid::text, ',' ORDER BY srid) FROM public.vyr_spatial_references"); }

  std::unique_ptr<Session> session_;
};

// Flags expected on both seeded rows checked below, srid 0 and srid 4326.
constexpr int32_t kSeededFlags = KX_CR_PRECISION_32 | KX_CR_HAS_Z | KX_CR_HAS_M;

// Covers both directions of a record: seeded rows are read into a record, then a record filled by
// hand is stored, read back through a second record and offered again to show that duplicates are
// recognised.
TEST_F(SpatialRefInfo, GetInfoGivesTheRowOfSeededAndUserReferences) {
  ASSERT_EQ(DB_spatial_ref_create_default(inst()), 0);

  // The default geographic reference and a seeded code.
  const struct {
    int32_t srid;
    std::string text;
  } seeded[] = {{0, ""}, {4326, definition(4326)}};
  for (const auto& c : seeded) {
    Record r;
    // A value other than the expected 0, so the check below proves that the call wrote the field.
    r.rec.auth_srid = 9;
    ASSERT_EQ(DB_spatial_ref_get_info(inst(), c.srid, &r.rec), 0) << c.srid;
    const KxCoordRef* cr = r.rec.coordref;
    EXPECT_EQ(r.rec.srid, c.srid);
    EXPECT_EQ(std::u16string(r.rec.description), u"");
    EXPECT_EQ(std::u16string(r.rec.auth_name), u"EPSG");
    // The insert records the code in cs_id; org_coordsys_id stays empty.
    EXPECT_EQ(r.rec.auth_srid, 0);
    EXPECT_EQ(cr->srid, c.srid);
    EXPECT_EQ(cr->falsex, -400.0);
    EXPECT_EQ(cr->falsey, -400.0);
    EXPECT_EQ(cr->xyunits, 1e9);
    EXPECT_EQ(cr->xy_round, 1e9);
    // Half of one grid step: 0.5 / 1e9 = 5e-10.
    EXPECT_EQ(cr->xy_half, 5e-10);
    EXPECT_EQ(cr->object_flags, kSeededFlags);
    if (c.srid == 0) {
      EXPECT_EQ(cr->falsez, -100000.0);
      EXPECT_EQ(cr->zunits, 10000.0);
      EXPECT_EQ(cr->munits, 10000.0);
      EXPECT_DOUBLE_EQ(cr->xy_cluster_tol, 8.983153e-9);
      EXPECT_DOUBLE_EQ(cr->z_cluster_tol, 0.001);
      EXPECT_EQ(text_of(cr).rfind("GEOGCS[\"GCS_WGS_1984\"", 0), 0u) << text_of(cr);
    } else {
      EXPECT_EQ(text_of(cr), c.text);
    }
  }

  // A user's reference: description and organization kept, unset (NaN) tolerances too.
  Record user;
  std::u16string desc = u"roads of the north";
  // The copy brings no terminator; the record starts zeroed, so the character after the text is
  // already null.
  std::copy(desc.begin(), desc.end(), user.rec.description);
  KxCoordRef* cr = user.rec.coordref;
  std::snprintf(cr->description, DB_SREFINFO_SRTEXT_BYTES, "%s", definition(32633).c_str());
  // The arguments are false x, false y, xy units, false z, z units, false m and m units, as the
  // values read back below confirm for the first five.
  ASSERT_EQ(KxCoordRefSetOriginsUnits(cr, -5120900, -9998100, 10000, -50, 100, 0, 1), 0);
  cr->object_flags = KX_CR_PRECISION_32 | KX_CR_HAS_Z;
  // Only the xy tolerance is set. The z tolerance stays unset and must come back as NaN, which
  // needs isnan because NaN compares unequal even to itself.
  cr->xy_cluster_tol = 0.001;
  ASSERT_EQ(DB_spatial_ref_create(inst(), &user.rec), 0);
  // The record came in with srid 0; the create picks the number and writes it back.
  EXPECT_EQ(user.rec.srid, 300001);

  Record back;
  ASSERT_EQ(DB_spatial_ref_get_info(inst(), 300001, &back.rec), 0);
  const KxCoordRef* b = back.rec.coordref;
  EXPECT_EQ(std::u16string(back.rec.description), desc);
  // The caller left auth_name empty, yet the row reads back with EPSG.
  EXPECT_EQ(std::u16string(back.rec.auth_name), u"EPSG");
  EXPECT_EQ(b->srid, 300001);
  EXPECT_EQ(b->falsex, -5120900.0);
  EXPECT_EQ(b->falsey, -9998100.0);
  EXPECT_EQ(b->xyunits, 10000.0);
  EXPECT_EQ(b->falsez, -50.0);
  EXPECT_EQ(b->zunits, 100.0);
  // Half of a z step again: 0.5 / 100 = 0.005.
  EXPECT_EQ(b->z_half, 0.005);
  EXPECT_EQ(b->object_flags, KX_CR_PRECISION_32 | KX_CR_HAS_Z);
  EXPECT_EQ(b->xy_cluster_tol, 0.001);
  EXPECT_TRUE(std::isnan(b->z_cluster_tol));
  EXPECT_EQ(text_of(b), definition(32633));

  // The same reference again is found, not stored twice.
  user.rec.srid = 0;
  // The record's srid was reset to 0, so the 300001 checked next comes from the match with the
  // stored row.
  EXPECT_EQ(DB_spatial_ref_create(inst(), &user.rec), -254);
  EXPECT_EQ(user.rec.srid, 300001);
  EXPECT_EQ(q("SELECT count(*) FROM public.vyr_spatial_references WHERE srid > 300000"), "1");
}

// This test does not create the default references, so the table is empty: srid 42 has no row, and
// the closing count of 0 shows that the refused insert left nothing.
TEST_F(SpatialRefInfo, MissingArgumentsRowsAndRefusedInsertsGiveTheirCodes) {
  Record r;
  EXPECT_EQ(DB_spatial_ref_get_info(inst(), 0, nullptr), -65);
  EXPECT_EQ(DB_spatial_ref_get_info(inst(), 42, &r.rec), -255);
  // A record without a coordinate reference is refused with the same code as a null record.
  DB_SREFINFO bare = {};
  EXPECT_EQ(DB_spatial_ref_create(inst(), &bare), -65);
  EXPECT_EQ(DB_spatial_ref_create(inst(), nullptr), -65);
  DB_SREFINFO* list = nullptr;
  EXPECT_EQ(DB_spatial_ref_get_info_list(inst(), &list, nullptr), -65);

  // Units the table refuses: nothing stored and the srid cleared.
  std::snprintf(r.rec.coordref->description, DB_SREFINFO_SRTEXT_BYTES, "%s", definition(4326).c_str());
  r.rec.coordref->xyunits = 0.5;
  // Preset so that the 0 expected after the refused insert shows the field was cleared.
  r.rec.srid = 77;
  EXPECT_EQ(DB_spatial_ref_create(inst(), &r.rec), -51);
  std::string state;
  state = vyr::core::narrow(inst()->common.xerr.text);
  EXPECT_EQ(state, "SQL state: 23514");  // the units check of the table
  EXPECT_EQ(r.rec.srid, 0);
  EXPECT_EQ(q("SELECT count(*) FROM public.vyr_spatial_references"), "0");
}

TEST_F(SpatialRefInfo, CheckAlterAndTextOfStoredReferences) {
  ASSERT_EQ(DB_spatial_ref_create_default(inst()), 0);
  Record r;
  ASSERT_EQ(DB_spatial_ref_get_info(inst(), 4326, &r.rec), 0);
  // With the srid cleared, the check has to find the row by its values and fill in 4326 itself.
  r.rec.srid = 0;
  EXPECT_EQ(DB_spatial_ref_check(inst(), &r.rec), -254);
  EXPECT_EQ(r.rec.srid, 4326);
  // The stored row has -400, so this one changed value is enough for no row to match.
  r.rec.coordref->falsex = -300;
  EXPECT_EQ(DB_spatial_ref_check(inst(), &r.rec), -255);
  EXPECT_EQ(DB_spatial_ref_check(inst(), nullptr), -65);

  // Altering rewrites the row and the instance's cached copy; a used or missing srid stays.
  RefPtr cached = new_ref();
  // Fills the cache before the alter. Without this, the read after it would load the new row from
  // the server and say nothing about a stale copy.
  ASSERT_EQ(db_spatial_ref_cache_get(inst(), 4326, cached.get()), 0);
  std::u16string desc = u"moved";
  std::copy(desc.begin(), desc.end(), r.rec.description);
  // The alter chooses its row by this field, so it is set explicitly after the checks above.
  r.rec.srid = 4326;
  ASSERT_EQ(DB_spatial_ref_alter(inst(), &r.rec), 0);
  // Number and description are joined into one string, so a single comparison covers both columns.
  EXPECT_EQ(q("SELECT falsex::float8 || description FROM public.vyr_spatial_references WHERE srid = 4326"),
            "-300moved");
  ASSERT_EQ(db_spatial_ref_cache_get(inst(), 4326, cached.get()), 0);
  EXPECT_EQ(cached->falsex, -300.0);
  r.rec.srid = 42;
  EXPECT_EQ(DB_spatial_ref_alter(inst(), &r.rec), -255);
  ASSERT_EQ(q("SELECT vyr.VYR_layer_def_insert(1, 'd', 'db', 'roads', 'editor1', 'editor1', 'shape', 0, 0, 1, 0, 0, "
              "0, 0, 10, 10, NULL, NULL, NULL, NULL, 0, 'DEFAULTS', 0, 0, 0, 4269, 1, NULL)"),
            "0");
  r.rec.srid = 4269;
  // The layer just registered uses 4269, so the alter is refused and the row keeps its false x of
  // -400.
  EXPECT_EQ(DB_spatial_ref_alter(inst(), &r.rec), -256);
  EXPECT_EQ(q("SELECT falsex::float8 FROM public.vyr_spatial_references WHERE srid = 4269"), "-400");

  // Text of a code the projection library knows, else of the stored srid.
  ASSERT_EQ(q("INSERT INTO public.vyr_spatial_references (srid, falsex, falsey, xyunits, falsez, zunits, falsem, "
              "munits, srtext) SELECT 700002, 0, 0, 10, 0, 1, 0, 1, definition FROM vyr.vyr_coordinate_systems "
              "WHERE id = 32633 UNION ALL SELECT 700000, 0, 0, 10, 0, 1, 0, 1, 'not a coordinate system'"),
            "");
  VYRWCHAR text[DB_SRTEXT_WIDE_LEN];
  // The four cases are a known code, a code that exists only as a stored row with a readable text,
  // a stored row whose text cannot be read, and a srid with no row. The last two give the same
  // code.
  const struct {
    int32_t srid;
    int rc;
    std::string prefix;
  } texts[] = {{4326, 0, "GEOGCS[\"GCS_WGS_1984\""},
               {700002, 0, "PROJCS[\"WGS_1984_UTM_Zone_33N\""},
               {700000, -142, ""},
               {700001, -142, ""}};
  for (const auto& c : texts) {
    // Preset so that an empty result after a failure proves the buffer was cleared.
    text[0] = u'x';
    EXPECT_EQ(DB_connection_get_srtext(inst(), c.srid, text), c.rc) << c.srid;
    std::string got;
    got = vyr::core::narrow(text);
    EXPECT_EQ(got.substr(0, c.prefix.size()), c.prefix) << c.srid;
    // An empty prefix matches any text, so the failing cases need this check of the whole string.
    if (c.rc != 0) {
      EXPECT_EQ(got, "") << c.srid;
    }
  }
}

// Renaming the table makes the same two reads meet a missing relation twice; only the
// system_tables flag differs between the rounds.
TEST_F(SpatialRefInfo, WithoutTheSystemTablesAFailedReadIsAnEmptyAnswer) {
  ASSERT_EQ(q("ALTER TABLE public.vyr_spatial_references RENAME TO sref_elsewhere"), "");
  Record r;
  // The record is filled with leftovers first, so the zeros expected below show that the call
  // emptied it and did not just return 0.
  r.rec.srid = 12;
  r.rec.description[0] = u'x';
  r.rec.auth_name[0] = u'y';
  r.rec.auth_srid = 5;
  DB_SREFINFO* list = nullptr;
  int32_t count = -1;
  inst()->open.system_tables = 0;
  EXPECT_EQ(DB_spatial_ref_get_info(inst(), 4326, &r.rec), 0);
  EXPECT_EQ(r.rec.srid, 0);
  EXPECT_EQ(r.rec.description[0], 0);
  EXPECT_EQ(r.rec.auth_name[0], 0);
  EXPECT_EQ(r.rec.auth_srid, 0);
  EXPECT_EQ(DB_spatial_ref_get_info_list(inst(), &list, &count), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  // With the flag set, the same calls must report the failure.
  inst()->open.system_tables = 1;
  EXPECT_EQ(DB_spatial_ref_get_info(inst(), 4326, &r.rec), -37);
  EXPECT_EQ(DB_spatial_ref_get_info_list(inst(), &list, &count), -37);
  // Four calls were made, but just two log lines are expected.
  EXPECT_EQ(session_->log_lines({"S_sref_query"}).size(), 2u);
}

TEST_F(SpatialRefInfo, ListsEveryRowOverSeveralFetchBlocksAndOneSridBound) {
  ASSERT_EQ(DB_spatial_ref_create_default(inst()), 0);
  ASSERT_EQ(q("INSERT INTO public.vyr_spatial_references (srid, falsex, falsey, xyunits, falsez, zunits, falsem, "
              "munits, srtext, description, organization, org_coordsys_id) SELECT g, -g, 0, 10, 0, 1, 0, 1, "
              "'UNKNOWN', 'row ' || g, 'TULO', g FROM generate_series(400000, 400249) g"),
            "");
  DB_SREFINFO* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_spatial_ref_get_info_list(inst(), &list, &count), 0);
  // The 250 inserted rows, 400000 to 400249, plus the 6 that the default create stores.
  ASSERT_EQ(count, 256);
  // As many distinct srids as rows means that no row was returned twice or lost where one fetch
  // block ends and the next begins.
  std::set<int32_t> seen;
  for (int32_t i = 0; i < count; ++i) {
    seen.insert(list[i].srid);
    ASSERT_NE(list[i].coordref, nullptr);
    EXPECT_EQ(list[i].coordref->srid, list[i].srid);
    if (list[i].srid == 400123) {
      EXPECT_EQ(std::u16string(list[i].description), u"row 400123");
      EXPECT_EQ(std::u16string(list[i].auth_name), u"TULO");
      EXPECT_EQ(list[i].auth_srid, 400123);
      EXPECT_EQ(list[i].coordref->falsex, -400123.0);
      EXPECT_EQ(text_of(list[i].coordref), "");  // "UNKNOWN" reads as no text
      EXPECT_EQ(list[i].coordref->xy_cluster_tol, 0.0);
    }
  }
  // The count is needed because the entries carry coordinate references of their own. The list is
  // freed before the variable is used again below.
  db_spatial_ref_list_free(list, count);
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 400249);

  // Reading a list for a srid without a row succeeds with a count of 0, unlike the single read,
  // which gives -255. A negative srid is bound like any other and does not mean the whole table.
  const struct {
    int32_t srid;
    int32_t count;
  } one[] = {{4326, 1}, {400000, 1}, {99, 0}, {-2, 0}};
  for (const auto& c : one) {
    ASSERT_EQ(db_spatial_ref_get_list(inst(), c.srid, &list, &count), 0) << c.srid;
    EXPECT_EQ(count, c.count) << c.srid;
    if (count) {
      EXPECT_EQ(list[0].srid, c.srid);
    }
    db_spatial_ref_list_free(list, count);
  }
}

// Follows one cache entry through its life: loaded by the first read, answering the next ones,
// removed with the row, and not created at all when the text is unreadable.
TEST_F(SpatialRefInfo, CacheAnswersWithoutTheServerUntilTheRowIsDeleted) {
  ASSERT_EQ(DB_spatial_ref_create_default(inst()), 0);
  RefPtr out = new_ref();
  // Remembered to show that the text is copied into the caller's buffer and that the pointer is
  // not replaced by one of the cache's.
  char* own_text = out->description;
  ASSERT_EQ(db_spatial_ref_cache_get(inst(), 4326, out.get()), 0);
  EXPECT_EQ(out->srid, 4326);
  EXPECT_EQ(out->xyunits, 1e9);
  EXPECT_NE(out->coordsys, nullptr);
  EXPECT_EQ(out->description, own_text);
  EXPECT_EQ(text_of(out.get()), definition(4326));

  // Changed behind the instance's back: the cached values still answer.
  ASSERT_EQ(q("UPDATE public.vyr_spatial_references SET xyunits = 5 WHERE srid = 4326"), "");
  // A fresh reference, so the old units and the coordinate system can only come from this call.
  RefPtr again = new_ref();
  ASSERT_EQ(db_spatial_ref_cache_get(inst(), 4326, again.get()), 0);
  EXPECT_EQ(again->xyunits, 1e9);
  EXPECT_NE(again->coordsys, nullptr);
  // Two reads of one srid leave a single entry.
  EXPECT_EQ(inst()->open.coordref_count, 1);

  // A reference the caller gives without a text buffer gets one of its own.
  KxCoordRef* bare = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&bare), 0);
  // Ownership is taken before the cache call, so the buffer that call adds is freed together with
  // the reference.
  RefPtr bare_owned(bare);
  ASSERT_EQ(db_spatial_ref_cache_get(inst(), 4326, bare), 0);
  EXPECT_EQ(text_of(bare), definition(4326));

  // The delete has to drop the cached entry as well as the row; otherwise the next read would
  // still answer for a reference that is gone. Afterwards 4326 gives the same code as 999, which
  // has no row.
  ASSERT_EQ(DB_spatial_ref_delete(inst(), 4326), 0);
  EXPECT_EQ(inst()->open.coordref_count, 0);
  EXPECT_EQ(db_spatial_ref_cache_get(inst(), 4326, out.get()), -142);
  EXPECT_EQ(db_spatial_ref_cache_get(inst(), 999, out.get()), -142);

  // A text the projection library cannot read: its code, and nothing cached.
  ASSERT_EQ(q("INSERT INTO public.vyr_spatial_references (srid, falsex, falsey, xyunits, falsez, zunits, falsem, "
              "munits, srtext) VALUES (500, 0, 0, 10, 0, 1, 0, 1, 'not a coordinate system')"),
            "");
  EXPECT_EQ(db_spatial_ref_cache_get(inst(), 500, out.get()), -142);
  EXPECT_EQ(inst()->open.coordref_count, 0);
}

// The layer's reference is filled in place: one layer is loaded twice, first without and then with
// a secondary reference, to show what is reused and what is reset.
TEST_F(SpatialRefInfo, LayerTakesTheRowIntoItsOwnReference) {
  ASSERT_EQ(DB_spatial_ref_create_default(inst()), 0);
  ASSERT_EQ(q("INSERT INTO public.vyr_spatial_references (srid, falsex, falsey, xyunits, falsez, zunits, falsem, "
              "munits, srtext, object_flags, xycluster_tol, zcluster_tol, mcluster_tol) VALUES (600, 1, 2, 1000, 3, "
              "10, 4, 100, 'UNKNOWN', 1, 0.5, -1, NULL)"),
            "");
  QO_LAYER layer = {};
  ASSERT_EQ(db_coordref_create_with_text(&layer.coordref, 3072), 0);
  // The buffer is kept by address and given old content, so the checks can tell that the text was
  // replaced while the buffer stayed the same.
  char* own_text = layer.coordref->description;
  std::snprintf(own_text, 3072, "old text");
  CommonInstanceState* st = common_state(inst());

  ASSERT_EQ(db_layer_load_spatial_ref(inst(), 4326, &layer), 0);
  EXPECT_EQ(layer.coordref->description, own_text);
  EXPECT_EQ(text_of(layer.coordref), definition(4326));
  EXPECT_EQ(layer.coordref->srid, 4326);
  EXPECT_EQ(layer.coordref->xyunits, 1e9);
  // A missing secondary reference is not created, and the allocation counters stay at 0 because
  // the layer brought its own primary one.
  EXPECT_EQ(layer.secondary_coordref, nullptr);
  EXPECT_EQ(st->layer_coordref_alloc, 0);
  EXPECT_EQ(st->layer_sec_coordref_alloc, 0);

  // Negative and missing tolerances read as 0 here; "UNKNOWN" as no text.
  ASSERT_EQ(db_coordref_create_with_text(&layer.secondary_coordref, 1024), 0);
  ASSERT_EQ(db_layer_load_spatial_ref(inst(), 600, &layer), 0);
  const KxCoordRef* c = layer.coordref;
  EXPECT_EQ(text_of(c), "");
  EXPECT_EQ(c->falsex, 1.0);
  EXPECT_EQ(c->falsey, 2.0);
  EXPECT_EQ(c->xyunits, 1000.0);
  EXPECT_EQ(c->falsez, 3.0);
  EXPECT_EQ(c->zunits, 10.0);
  EXPECT_EQ(c->falsem, 4.0);
  EXPECT_EQ(c->munits, 100.0);
  // Half of an m step: 0.5 / 100 = 0.005.
  EXPECT_EQ(c->m_half, 0.005);
  // The row holds 0.5, -1 and NULL for the three tolerances; only the positive one is kept as it
  // is.
  EXPECT_EQ(c->xy_cluster_tol, 0.5);
  EXPECT_EQ(c->z_cluster_tol, 0.0);
  EXPECT_EQ(c->m_cluster_tol, 0.0);
  // The secondary reference now exists, and loading the primary one marks it as empty.
  EXPECT_TRUE(layer.secondary_coordref->state_flags & KX_CR_STATE_EMPTY);

  // Here a srid without a row gives -255, where the cache read gives -142.
  EXPECT_EQ(db_layer_load_spatial_ref(inst(), 601, &layer), -255);
  // The layer is a plain local struct without an owner for its references, so both are freed by
  // hand.
  db_coordref_free_with_text(layer.coordref);
  db_coordref_free_with_text(layer.secondary_coordref);
}

// The tables separate the sources: pts has a shape with a srid, declared has no rows and only its
// column type to go by, and the two plain tables have no srid in either place, which reads as -1.
TEST_F(SpatialRefInfo, PostgisSridOfALayerComesFromItsShapesOrItsDeclaration) {
  ASSERT_EQ(q("CREATE TABLE vyr.pts (g geometry(Point, 4326)); INSERT INTO vyr.pts VALUES "
              "(ST_SetSRID(ST_MakePoint(1, 2), 4326)); "
              "CREATE TABLE vyr.declared (g geometry(Point, 3857)); "
              "CREATE TABLE vyr.plain (g geometry); INSERT INTO vyr.plain VALUES (ST_MakePoint(1, 2)); "
              "CREATE TABLE vyr.plain_empty (g geometry)"),
            "");
  // A table that does not exist and a name that is not acceptable fail differently: the first
  // gives -37 with srid -1, the second -322 with srid -998.
  const struct {
    const char16_t* table;
    const char16_t* column;
    int rc;
    int32_t srid;
  } cases[] = {
      {u"pts", u"g", 0, 4326},
      {u"PTS", u"G", 0, 4326},  // unquoted names fold
      {u"declared", u"g", 0, 3857},
      {u"plain", u"g", 0, -1},
      {u"plain_empty", u"g", 0, -1},
      {u"missing", u"g", -37, -1},
      {u"pts\"; drop table vyr.pts; --", u"g", -322, -998},
      {u"pts", u"g) from vyr.pts; --", -322, -998},
  };
  for (const auto& c : cases) {
    // Matches none of the expected results, so the output must be written in the failing cases
    // too.
    int32_t srid = 5;
    EXPECT_EQ(db_layer_get_postgis_srid(inst(), u"vyr", c.table, c.column, &srid), c.rc)
        << std::string(c.table, c.table + std::char_traits<char16_t>::length(c.table));
    EXPECT_EQ(srid, c.srid);
  }
  // The last two names carry SQL text; the table and its one row must still be there.
  EXPECT_EQ(q("SELECT count(*) FROM vyr.pts"), "1");
}

}  // namespace
}  // namespace vyr::pg::testing

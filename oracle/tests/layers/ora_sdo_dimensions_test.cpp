// A layer's Oracle Spatial dimensions from its coordinate reference, its envelope and
// its DBTUNE keyword, the geodetic override and the dimensions of z and measures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/ora_sdo_dimensions.h"
#include "layers/ora_valid_srid.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;
using vyr::ora::testing::w;

// The answer is whether a row comes back: a row means the srid is geographic, no row means it is
// projected.
const char* kGeographic = "select srid from MDSYS.cs_srs where srid= :srid and wktext like 'GEOGCS%' ";

// The fixture holds a keyword, a coordinate reference and a layer in memory, and
// db_sdo_build_dimensions combines them into metadata. The scripted client comes into play just
// for srid look-ups, so a test without an srid can demand that nothing was executed.
class OraSdoDimensionsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.dbms_release = 17;
    ASSERT_EQ(db_dbtune_keyword_init(&keyword), 0);
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    // The arguments are the x and y origins, the xy units, then origin and units for z and for
    // measures. With origin -400 and units 1e9 the largest x is 2147483647 / 1e9 - 400, about
    // -397.85.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
    layer.coordref = ref;
    // The envelope differs from the reference's range in every bound checked, so a result shows
    // which of the two sources was used.
    layer.minx = 1, layer.miny = 2, layer.maxx = 3, layer.maxy = 4;
  }
  // The layer merely points at the reference; the fixture owns it and frees it once.
  void TearDown() override {
    vyr::common::db_dbtune_keyword_free(&keyword);
    KxCoordRefFree(ref);
    OraInstanceTest::TearDown();
  }
  // A failed ASSERT returns from this helper alone, so a refused parameter is reported while the
  // calling test carries on.
  void set(const char* name, const char* value) {
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&keyword, false, w(name).c_str(), w(value)), 0);
  }
  DB_DBTUNE_KEYWORD keyword{};
  KxCoordRef* ref = nullptr;
  QO_LAYER layer{};
};

TEST_F(OraSdoDimensionsTest, TheReferenceGivesTheBoundsAndTheKeywordWinsWhereItSetsThem) {
  // from_reference chooses between the reference's range (1) and the layer's envelope (0).
  // last_name is the name of the last dimension; it is empty in the two-dimensional cases, where
  // the keyword sets no name.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> params;
    int32_t from_reference;
    int32_t eflags;
    int32_t count;
    double x_lower, x_upper, y_upper, tolerance1, tolerance2;
    const char* last_name;
  } cases[] = {
      {"from the reference", {}, 1, 0, 2, -400, 2147483647.0 / 1e9 - 400, 2147483647.0 / 1e9 - 400, 5e-7, 5e-7, ""},
      {"from the envelope", {}, 0, 0, 2, 1, 3, 4, 5e-7, 5e-7, ""},
      {"the keyword's bounds and one tolerance", {{"SDO_LB_1", "0"}, {"SDO_UB_1", "10"}, {"SDO_TOLERANCE_1", "0.05"}},
       1, 0, 2, 0, 10, 2147483647.0 / 1e9 - 400, 0.05, 5e-7, ""},
      {"measures without z make a third dimension M", {}, 1, 0x80000, 3, -400, 2147483647.0 / 1e9 - 400,
       2147483647.0 / 1e9 - 400, 5e-7, 5e-7, "M"},
      {"z and measures", {{"SDO_DIMNAME_4", "MEASURE"}}, 1, 0x90000, 4, -400, 2147483647.0 / 1e9 - 400,
       2147483647.0 / 1e9 - 400, 5e-7, 5e-7, "MEASURE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty keyword. Otherwise the SDO_LB_1 of 0 from the third case
    // would replace the -400 that the next one expects.
    ASSERT_EQ(db_dbtune_keyword_init(&keyword), 0);
    for (const auto& [name, value] : c.params) set(name, value);
    layer.eflags = c.eflags;
    OraSdoMetadata md;
    ASSERT_EQ(db_sdo_build_dimensions(&inst, &layer, &keyword, c.from_reference, &md), 0);
    EXPECT_EQ(md.srid, -1);
    // This has to be an ASSERT, because the count is used below as an index into the dimensions.
    ASSERT_EQ(md.count, c.count);
    EXPECT_DOUBLE_EQ(md.dims[0].lower, c.x_lower);
    EXPECT_DOUBLE_EQ(md.dims[0].upper, c.x_upper);
    EXPECT_DOUBLE_EQ(md.dims[1].upper, c.y_upper);
    EXPECT_DOUBLE_EQ(md.dims[0].tolerance, c.tolerance1);
    EXPECT_DOUBLE_EQ(md.dims[1].tolerance, c.tolerance2);
    EXPECT_EQ(vyr::core::narrow(std::u16string(md.dims[c.count - 1].name)), c.last_name);
    // Bit 0x10000 puts heights in the third place and moves measures to the fourth, which is why
    // the last case names its measures through SDO_DIMNAME_4. The lower bound is the reference's z
    // origin.
    if (c.eflags & 0x10000) {
      EXPECT_EQ(vyr::core::narrow(std::u16string(md.dims[2].name)), "DEFAULT_3D");
      EXPECT_DOUBLE_EQ(md.dims[2].lower, -100000);
    }
  }
  // This checks the table's own arithmetic: 2.147483647 - 400 is -397.8525, within 0.01 of the
  // rounded figure.
  EXPECT_NEAR(2147483647.0 / 1e9 - 400, -397.85, 0.01);
  EXPECT_EQ(script.counts().executes, 0);
}

TEST_F(OraSdoDimensionsTest, AGeodeticLayerTakesTheEarthsBoundsOverTheKeyword) {
  set("SDO_SRID", "4326");
  set("SDO_LB_1", "0");
  set("SDO_UB_1", "10");
  set("SDO_LB_2", "0");
  set("SDO_UB_2", "10");
  script.expect(kGeographic);
  script.binds({":srid 3/4=4326"});
  script.row({"4326"});
  // The keyword asks for 0 to 10 on both axes, yet the row returned for 4326 makes the layer
  // geodetic and the earth's bounds win. xy_from_dbtune is still 1, so that flag does not tell
  // which bounds ended up in the metadata.
  OraSdoMetadata md;
  ASSERT_EQ(db_sdo_build_dimensions(&inst, &layer, &keyword, 1, &md), 0);
  EXPECT_EQ(md.srid, 4326);
  EXPECT_EQ(layer.layer_mask, 0x2) << "the geodetic bit every reader of the mask takes";
  EXPECT_EQ(md.xy_from_dbtune, 1);
  EXPECT_DOUBLE_EQ(md.dims[0].lower, -180);
  EXPECT_DOUBLE_EQ(md.dims[0].upper, 180);
  EXPECT_DOUBLE_EQ(md.dims[1].lower, -90);
  EXPECT_DOUBLE_EQ(md.dims[1].upper, 90);
  EXPECT_DOUBLE_EQ(md.dims[0].tolerance, 0.001);
  // A projected srid keeps the keyword's bounds.
  layer.layer_mask = 0;
  script.expect(kGeographic);
  script.binds({":srid 3/4=4326"});
  // A described column without a row is an empty result, so the same srid 4326 now counts as
  // projected. The mask was cleared just before, as the bit from the first call would otherwise
  // still be there.
  script.column("SRID", SQLT_NUM, 22, 10, 0);
  ASSERT_EQ(db_sdo_build_dimensions(&inst, &layer, &keyword, 1, &md), 0);
  EXPECT_EQ(layer.layer_mask & kLayerMaskGeodetic, 0);
  EXPECT_DOUBLE_EQ(md.dims[0].upper, 10);
  EXPECT_EQ(script.faults(), "");
}

// Without the keyword's SDO_SRID the metadata takes the srid Oracle holds for the
// layer's own system (a column whose metadata names none refuses values that carry one):
// a projected system keeps the reference's bounds, a geographic one makes the layer
// geodetic, and a system Oracle does not hold leaves the metadata without an srid.
TEST_F(OraSdoDimensionsTest, WithoutTheKeywordsSridTheMetadataTakesTheOneOracleHoldsForTheSystem) {
  // This hook makes the srid look-up possible; the tests above leave it unset and set no srid of
  // their own beyond the keyword's.
  inst.valid_srid = &db_connection_valid_srid;
  // The reference points at this local buffer, so each case can change the system by rewriting the
  // text. The pointer is cleared at the end, before TearDown hands the reference to
  // KxCoordRefFree.
  char text[1024] = {};
  ref->description = text;
  const struct {
    int32_t code;
    bool known, geographic;
    int32_t srid;
    double x_lower, tolerance;
  } cases[] = {
      {3395, true, false, 3395, -400, 0.001},
      {4326, true, true, 4326, -180, 0.001},
      {3395, false, false, -1, -400, 5e-7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.known ? " known" : " unknown"));
    // The object is needed just long enough to write the system's text into the buffer the
    // reference describes itself with.
    RqObject* cs = rq_factory_coordsys(c.code);
    ASSERT_NE(cs, nullptr);
    ASSERT_GE(rq_coordsys_to_string(cs, text, sizeof text), 0);
    rq_coordsys_del(cs);
    // The case of 4326 sets the geodetic bit, and the case after it expects the bit to be clear.
    layer.layer_mask = 0;
    const std::string bound = ":srid 3/4=" + std::to_string(c.code);
    // The existence query comes first. A hit leads on to the geographic test; a miss leads to a
    // second existence query and then to srid -1, with tolerance 5e-7 in place of 0.001.
    script.expect("select 1 from MDSYS.SDO_COORD_REF_SYSTEM where srid = :srid");
    script.binds({bound.c_str()});
    script.column("1", SQLT_NUM, 22);
    if (c.known) {
      script.row({"1"});
      script.expect(kGeographic);
      script.binds({bound.c_str()});
      script.column("SRID", SQLT_NUM, 22, 10, 0);
      if (c.geographic) script.row({std::to_string(c.code).c_str()});
    } else {
      // Nor under Oracle's own code for it.
      script.expect("select 1 from MDSYS.SDO_COORD_REF_SYSTEM where srid = :srid");
      script.binds({bound.c_str()});
      script.column("1", SQLT_NUM, 22);
    }
    OraSdoMetadata md;
    ASSERT_EQ(db_sdo_build_dimensions(&inst, &layer, &keyword, 1, &md), 0);
    EXPECT_EQ(md.srid, c.srid);
    EXPECT_EQ(layer.layer_mask & kLayerMaskGeodetic, c.geographic ? kLayerMaskGeodetic : 0);
    EXPECT_DOUBLE_EQ(md.dims[0].lower, c.x_lower);
    EXPECT_DOUBLE_EQ(md.dims[0].tolerance, c.tolerance);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  ref->description = nullptr;
}

}  // namespace

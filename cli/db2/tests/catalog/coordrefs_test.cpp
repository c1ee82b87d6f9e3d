// Coordinate references of table columns built from the Spatial Extender's catalogue
// (the auxiliary row made on first use), and the srid a coordinate reference can be
// stored under.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// The text names no authority code, so a code bound next to it has to come from recognising the
// system itself.
constexpr const char* kCrWgs = "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
                             "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]]";
constexpr const char* kCrGeocol =
    " SELECT SRS_ID  FROM GISDB.DB2GSE.ST_GEOMETRY_COLUMNS  WHERE TABLE_SCHEMA = ?  AND TABLE_NAME = ?  AND "
    "COLUMN_NAME = ?  AND SRS_ID IS NOT NULL ";
// The select list fixes the order in which expect_srs describes its columns and fills its row; a
// change here has to be repeated there.
constexpr const char* kCrSrs =
    " SELECT ORGANIZATION_COORDSYS_ID,         X_OFFSET,         Y_OFFSET,         X_SCALE,         Z_OFFSET,         "
    "Z_SCALE,         M_OFFSET,         M_SCALE,         DEFINITION  FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS  "
    "WHERE SRS_ID = ? ";
constexpr const char* kCrAux =
    " SELECT OBJECT_FLAGS,         XYCLUSTER_TOL,         ZCLUSTER_TOL,         MCLUSTER_TOL  FROM "
    "GISDB.VYR.SPATIAL_REFERENCE_AUX  WHERE SRS_ID = ? ";
// Each stored number may differ from the wanted one by its own size divided by 10^15: a stored
// X_SCALE of 1000000 allows 0.000000001, while a stored offset of 0 matches only exactly 0. Srids
// from 2000000000 to 2000001000, both ends included, are never returned. The ten markers are the
// seven numbers, then the definition, the organization and its code.
constexpr const char* kCrValid =
    " SELECT SRS_ID  FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE (SRS_ID < 2000000000 OR SRS_ID > "
    "2000001000)  AND ABS( X_OFFSET - ? ) <= ABS( X_OFFSET / POWER(10.0,15) )  AND ABS( Y_OFFSET - ? ) <= ABS( "
    "Y_OFFSET / POWER(10.0,15) )  AND ABS( X_SCALE  - ? ) <= ABS( X_SCALE  / POWER(10.0,15) )  AND ABS( Z_OFFSET - "
    "? ) <= ABS( Z_OFFSET / POWER(10.0,15) )  AND ABS( Z_SCALE  - ? ) <= ABS( Z_SCALE  / POWER(10.0,15) )  AND ABS( "
    "M_OFFSET - ? ) <= ABS( M_OFFSET / POWER(10.0,15) )  AND ABS( M_SCALE  - ? ) <= ABS( M_SCALE  / POWER(10.0,15) ) "
    " AND ( DEFINITION = ? OR        ( ORGANIZATION = ? AND          ORGANIZATION_COORDSYS_ID = ? ) )";

// The expect_ helpers queue one statement each with its binds and answer, so a test calls them in
// the order the code under test runs its SQL: geometry column, reference system, auxiliary row.
class Db2Coordrefs : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    ASSERT_EQ(db_coordref_create_with_text(&ref_, 1024), 0);
  }
  // The reference is released first, then the base fixture takes down what open_as set up.
  void TearDown() override {
    db_coordref_free_with_text(ref_);
    Db2OpenTest::TearDown();
  }
  // The tests ask for gis.roads and shape in lower case; these binds hold only if the names are
  // split at the dot and folded to upper case before the lookup.
  void expect_registered(const char* srid) {
    scripted_db2().expect(kCrGeocol);
    scripted_db2().binds({"GIS", "ROADS", "SHAPE"});
    scripted_db2().column("SRS_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({srid});
  }
  // A null code stands for an SQL NULL. With found false the columns are still described but no
  // row follows, which is how an srid without a system looks.
  void expect_srs(const char* srid, const char* code, const char* definition, bool found = true) {
    scripted_db2().expect(kCrSrs);
    scripted_db2().binds({srid});
    scripted_db2().column("ORGANIZATION_COORDSYS_ID", SQL_INTEGER, 10, 0, true);
    for (const char* d : {"X_OFFSET", "Y_OFFSET", "X_SCALE", "Z_OFFSET", "Z_SCALE", "M_OFFSET", "M_SCALE"})
      scripted_db2().column(d, SQL_DOUBLE, 15, 0, false);
    scripted_db2().column("DEFINITION", SQL_VARCHAR, 2048, 0, false);
    if (found) scripted_db2().row({code, "-180", "-90", "1000000", "-1000", "100", "0", "10", definition});
  }
  void expect_aux(const char* srid, bool found) {
    scripted_db2().expect(kCrAux);
    scripted_db2().binds({srid});
    scripted_db2().column("OBJECT_FLAGS", SQL_INTEGER, 10, 0, true);
    for (const char* d : {"XYCLUSTER_TOL", "ZCLUSTER_TOL", "MCLUSTER_TOL"})
      scripted_db2().column(d, SQL_DOUBLE, 15, 0, true);
    // The NULL in the Z tolerance is deliberate: the caller has to turn it into 0.
    if (found) scripted_db2().row({"3", "0.5", nullptr, "0.25"});
  }
  // Gives ref_ the same seven numbers that expect_valid binds, so the two must change together.
  // Until this runs, the reference counts as inactive.
  void active(const char* text) {
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_, -180, -90, 1000000, -1000, 100, 0, 10), 0);
    std::strcpy(ref_->description, text);
  }
  // A null found leaves the result empty, meaning that no stored system matches.
  void expect_valid(const char* text, const char* organization, const char* code, const char* found) {
    scripted_db2().expect(kCrValid);
    scripted_db2().binds({"-180", "-90", "1000000", "-1000", "100", "0", "10", text, organization, code});
    scripted_db2().column("SRS_ID", SQL_INTEGER, 10, 0, false);
    if (found) scripted_db2().row({found});
  }
  KxCoordRef* ref_ = nullptr;
};

TEST_F(Db2Coordrefs, AColumnsReferenceComesFromItsSystemAndItsAuxiliaryRowIsMadeOnce) {
  expect_registered("12");
  expect_srs("12", nullptr, kCrWgs);
  expect_aux("12", false);
  // Marks the end of the transaction log so that the later comparison sees only what this one call
  // did.
  const size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect("call VYR.vyr_insert_sref_ax (?,?,?,?,?,?,?) ");
  // The tolerances equal one over each scale from expect_srs: 1/1000000 for XY (printed with 17
  // digits), 1/100 for Z and 1/10 for M.
  scripted_db2().binds({"12", "1", "9.9999999999999995e-07", "0.01", "0.10000000000000001", "<out>", "<out>"});
  scripted_db2().output(6, "0");
  scripted_db2().output(7, "");
  ASSERT_EQ(DB_table_get_coordref(inst_, u"EDITOR1", u"gis.roads", u"shape", 0, ref_), 0);
  EXPECT_EQ(ref_->srid, 12);
  EXPECT_EQ(ref_->falsex, -180);
  EXPECT_EQ(ref_->xyunits, 1000000);
  EXPECT_STREQ(ref_->description, kCrWgs) << "a system without an organization code is its definition";
  // Only the two lowest bits are compared here: the first must be set and the second clear.
  EXPECT_EQ(ref_->object_flags & 0x3, 0x1);
  EXPECT_DOUBLE_EQ(ref_->z_cluster_tol, 0.01);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");

  // No procedure call is queued this time, so finding the auxiliary row has to be enough to skip
  // the insert.
  expect_registered("12");
  expect_srs("12", nullptr, kCrWgs);
  expect_aux("12", true);
  ASSERT_EQ(DB_table_get_coordref(inst_, u"EDITOR1", u"gis.roads", u"shape", 0, ref_), 0);
  EXPECT_EQ(ref_->object_flags, 3) << "the stored row's values";
  EXPECT_EQ(ref_->xy_cluster_tol, 0.5);
  // ref_ is reused and held 0.01 from the first read, so 0 shows that the NULL column overwrote
  // the old value.
  EXPECT_EQ(ref_->z_cluster_tol, 0);
}

TEST_F(Db2Coordrefs, AColumnsReferenceFailsOnAnUnknownSystem) {
  struct Case {
    const char* code;
    const char* definition;
    int result;
  };
  // Without a code the definition itself must parse, and this one does not; with a code, 999999 is
  // what has to be known. Neither case queues the auxiliary read, because the failure comes before
  // it.
  const Case cases[] = {{nullptr, "no such system", QO_COORDSYS_UNREADABLE}, {"999999", "", QO_COORDSYS_UNKNOWN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    expect_registered("12");
    expect_srs("12", c.code, c.definition);
    EXPECT_EQ(DB_table_get_coordref(inst_, u"EDITOR1", u"gis.roads", u"shape", 0, ref_), c.result);
  }
  expect_registered("13");
  expect_srs("13", nullptr, nullptr, false);
  EXPECT_EQ(DB_table_get_coordref(inst_, u"EDITOR1", u"gis.roads", u"shape", 0, ref_), QO_SRID_UNKNOWN);
}

TEST_F(Db2Coordrefs, AValidSridIsSearchedByValuesAndByDefinitionOrOrganization) {
  int32_t srid = 0;
  // Nothing is queued for the first three calls, so each must be answered without reaching the
  // database.
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 0, ref_, &srid), QO_COORDREF_INACTIVE);
  active("");
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 0, ref_, &srid), QO_COORDSYS_UNKNOWN);
  // The failure overwrites the 0 that srid started with, so a caller cannot take the old value for
  // a result.
  EXPECT_EQ(srid, -999);
  active("not a system");
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 0, ref_, &srid), QO_COORDSYS_UNKNOWN) << "no SQL for it";

  active("UNKNOWN");
  // The unknown system has no authority, yet the search still binds an organization and code for
  // it. The srid found is 0, a valid answer here, so success shows in the return code.
  expect_valid("UNKNOWN", "TULO", "500000", "0");
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 0, ref_, &srid), 0);
  EXPECT_EQ(srid, 0);

  // A system the projection library knows is looked for by its authority's code too.
  active(kCrWgs);
  expect_valid(kCrWgs, "EPSG", "4326", nullptr);
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 0, ref_, &srid), QO_SRID_UNKNOWN);
  expect_valid(kCrWgs, "EPSG", "4326", nullptr);
  // Applies to the search just queued, which is otherwise identical to the previous one; only the
  // driver error separates the two results.
  scripted_db2().fail("08S01", -30081, "communication error");
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 0, ref_, &srid), QO_DB_IO_ERROR)
      << "a failed search is not a missing reference";
}

}  // namespace

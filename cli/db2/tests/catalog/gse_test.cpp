// The Spatial Extender's catalogue: the message codes of its procedures as one table,
// the calls' texts and bound values, the srs_id and coordinate-system name taken under
// a lock, and which outcomes commit or roll back.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "catalog/db2_gse.h"
#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;
using vyr::db2::GseProcedure;

constexpr const char* kLock = "LOCK TABLE GISDB.VYR.SPATIAL_REFERENCE_AUX IN EXCLUSIVE MODE";
// Finds a coordinate system by its definition text. When it returns no row, kAllCoordsys is read
// to choose a name for a new one.
constexpr const char* kFindCoordsys =
    "SELECT coordsys_name FROM GISDB.DB2GSE.ST_COORDINATE_SYSTEMS WHERE definition = ?";
constexpr const char* kAllCoordsys = "SELECT coordsys_name FROM GISDB.DB2GSE.ST_COORDINATE_SYSTEMS";
// The bound keeps ids from 1999999999 upwards out of the maximum, so they don't affect the next
// id. MAX without a group returns one row even when nothing matches, holding null.
constexpr const char* kMaxSrs =
    "SELECT MAX(SRS_ID) FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE SRS_ID < 1999999999";
// Fourteen markers: the twelve inputs listed by srs_binds, then the two outputs that expect_call
// adds.
constexpr const char* kCreateSrs = "call db2gse.ST_create_srs (?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kSrsName = "SELECT srs_name FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?";
constexpr const char* kWgs = "GEOGCS[\"GCS_WGS_1984\"]";

// The same code can mean different things by procedure. -1006 is QO_LAYER_NOEXIST for both
// unregistering and index creation, but only the latter rolls back; 1 is a success except for
// kCreateCoordsys, where it is an error without a rollback. For kRegister, -6 also counts as
// success. Negative codes with no meaning of their own, such as -5 or -12, give QO_DB_IO_ERROR and
// a rollback.
TEST(Db2GseCodes, EachProcedureMapsItsMessageCodes) {
  struct Case {
    GseProcedure p;
    int32_t code;
    int result;
    bool roll_back;
  };
  const Case cases[] = {
      {GseProcedure::kRegister, 1, 0, false},
      {GseProcedure::kRegister, -6, 0, false},
      {GseProcedure::kRegister, -8, QO_INVALID_SPATIAL_COLUMN, true},
      {GseProcedure::kRegister, -1003, QO_ALREADY_REGISTERED, true},
      {GseProcedure::kRegister, -5, QO_DB_IO_ERROR, true},
      {GseProcedure::kUnregister, -1006, QO_LAYER_NOEXIST, false},
      {GseProcedure::kUnregister, -1009, QO_LAYER_NOEXIST, false},
      {GseProcedure::kUnregister, 1, 0, false},
      {GseProcedure::kUnregister, -3, QO_DB_IO_ERROR, true},
      {GseProcedure::kCreateSrs, 1, 0, false},
      {GseProcedure::kAlterSrs, -2, QO_DB_IO_ERROR, true},
      {GseProcedure::kAlterCoordsys, 1, 0, false},
      {GseProcedure::kDropSrs, 1, 0, false},
      {GseProcedure::kDropSrs, -7, QO_SRID_UNKNOWN, true},
      {GseProcedure::kDropSrs, -1045, QO_SRID_IN_USE, true},
      {GseProcedure::kDropSrs, -9, QO_DB_IO_ERROR, true},
      {GseProcedure::kCreateCoordsys, 1, QO_DB_IO_ERROR, false},
      {GseProcedure::kCreateCoordsys, -4, QO_DB_IO_ERROR, true},
      {GseProcedure::kCreateIndex, 1, 0, false},
      {GseProcedure::kCreateIndex, -1006, QO_LAYER_NOEXIST, true},
      {GseProcedure::kCreateIndex, -1009, QO_LAYER_NOEXIST, true},
      {GseProcedure::kCreateIndex, -219, QO_INDEX_EXISTS, true},
      {GseProcedure::kCreateIndex, -12, QO_DB_IO_ERROR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.p)) + " " + std::to_string(c.code));
    const vyr::db2::GseAnswer a = vyr::db2::db_gse_code_answer(c.p, c.code);
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(a.roll_back, c.roll_back);
  }
}

// The helpers script one exchange each and must be called in the order in which the code under
// test sends its statements. expect_answer depends on the expect_call before it, which records how
// many markers the call has.
class Db2Gse : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    // Clearing first leaves every member not set below at zero or null, so the bound values depend
    // on nothing but these assignments.
    std::memset(&ref_, 0, sizeof ref_);
    ref_.falsex = -180;
    ref_.falsey = -90;
    ref_.xyunits = 1000000;
    ref_.falsez = -100;
    ref_.zunits = 10;
    ref_.falsem = 0;
    ref_.munits = 1;
    // The reference points into the fixture's own array, so a test may use ref_ for as long as it
    // runs without freeing anything. The text copied there is the key that kFindCoordsys binds.
    ref_.description = description_;
    std::strcpy(description_, kWgs);
    std::memset(&layer_, 0, sizeof layer_);
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    // The lower-case name tells the calls apart: registering binds "shape" as it stands, while
    // index creation must bind "SHAPE".
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    layer_.gsize1 = 100;
    layer_.gsize2 = 0;
    layer_.gsize3 = 0;
  }
  // The procedures return their message code and message text in the last two markers, counted
  // from 1. For ST_unregister_spatial_column with five markers, the code goes to 4 and the text to
  // 5.
  void expect_answer(const char* code, const char* message = "") {
    scripted_db2().output(int(last_markers_ - 1), code);
    scripted_db2().output(int(last_markers_), message);
  }
  // Callers list the inputs alone. The vector is taken by value, so the two "<out>" entries are
  // added to a copy: {"42"} for ST_drop_srs becomes three binds, matching its three markers.
  void expect_call(const char* sql, std::vector<std::string> binds) {
    binds.push_back("<out>");
    binds.push_back("<out>");
    last_markers_ = binds.size();
    scripted_db2().expect(sql);
    scripted_db2().binds(binds);
  }
  // A null value here means a result set without rows, that is, nothing found. This differs from
  // expect_max_srs, where null is the content of the one row.
  void expect_one(const char* sql, const std::vector<std::string>& binds, const char* value) {
    scripted_db2().expect(sql);
    if (!binds.empty()) scripted_db2().binds(binds);
    scripted_db2().column("1", SQL_VARCHAR, 128, 0, true);
    if (value) scripted_db2().row({value});
  }
  void expect_max_srs(const char* value) {
    scripted_db2().expect(kMaxSrs);
    scripted_db2().column("1", SQL_INTEGER, 10, 0, true);
    scripted_db2().row({value});
  }
  // The id is bound twice, first as the system's name and then as its number, so a new system is
  // named after its id. xyunits also appears twice, as the scale of x and of y. The last, empty
  // value is the description.
  std::vector<std::string> srs_binds(const char* id, const char* coordsys) {
    return {id, id, "-180", "1000000", "-90", "1000000", "-100", "10", "0", "1", coordsys, ""};
  }
  // Returns the commits and rollbacks logged since the last mark(), so mark() has to come before
  // the call being judged.
  std::string ends() { return scripted_db2().transactions().substr(mark_); }
  void mark() { mark_ = scripted_db2().transactions().size(); }
  KxCoordRef ref_;
  char description_[64];
  QO_LAYER layer_;
  size_t last_markers_ = 0, mark_ = 0;
};

// With no user system below the bound, MAX yields null and numbering starts at 1. Since the
// definition is found, no ST_create_coordsys call is expected, and the single commit at the end
// also releases the table lock.
TEST_F(Db2Gse, TheFirstUserSrsIsOneAndItsCoordinateSystemIsFoundByItsDefinition) {
  mark();
  scripted_db2().expect(kLock);
  expect_one(kFindCoordsys, {kWgs}, "GCS_WGS_1984");
  expect_max_srs(nullptr);
  expect_call(kCreateSrs, srs_binds("1", "GCS_WGS_1984"));
  expect_answer("0");
  int32_t srid = 0;
  ASSERT_EQ(vyr::db2::db_sp_gsespatialref_def_insert(inst_, &ref_, &srid), 0);
  EXPECT_EQ(srid, 1);
  EXPECT_EQ(ends(), "commit " + std::to_string(primary_) + ";") << "one unit of work, its lock held to the end";
}

// Only names that are wholly digits count, and they compare as numbers: of 3, 12 and 7 the highest
// is 12, so the new name is 13. GCS_WGS_1984 and 12A are passed over. The srs_id is separate:
// 1000004 gives 1000005.
TEST_F(Db2Gse, ANewCoordinateSystemIsNamedAfterTheHighestNumberedOne) {
  mark();
  scripted_db2().expect(kLock);
  expect_one(kFindCoordsys, {kWgs}, nullptr);
  scripted_db2().expect(kAllCoordsys);
  scripted_db2().column("COORDSYS_NAME", SQL_VARCHAR, 128, 0, false);
  for (const char* name : {"GCS_WGS_1984", "3", "12", "7", "12A"}) scripted_db2().row({name});
  expect_call("call db2gse.ST_create_coordsys (?,?,?,?,?,?,?)", {"13", kWgs, "<null>", "<null>", "<null>"});
  expect_answer("0");
  // The highest srs_id is read after the coordinate system has been created, and the new name "13"
  // is then bound in the ST_create_srs call. Both creations share one commit.
  expect_max_srs("1000004");
  expect_call(kCreateSrs, srs_binds("1000005", "13"));
  expect_answer("0");
  int32_t srid = 0;
  ASSERT_EQ(vyr::db2::db_sp_gsespatialref_def_insert(inst_, &ref_, &srid), 0);
  EXPECT_EQ(srid, 1000005);
  EXPECT_EQ(ends(), "commit " + std::to_string(primary_) + ";");
}

// Although 42 was chosen, the caller's srid stays 0 because the system was not created. The
// procedure's code and text must still be in the extended error after the rollback has run.
TEST_F(Db2Gse, AFailedSrsCreationRollsBackAndKeepsTheProceduresMessage) {
  mark();
  scripted_db2().expect(kLock);
  expect_one(kFindCoordsys, {kWgs}, "GCS_WGS_1984");
  expect_max_srs("41");
  expect_call(kCreateSrs, srs_binds("42", "GCS_WGS_1984"));
  expect_answer("-2", "GSE0002N name in use");
  int32_t srid = 0;
  EXPECT_EQ(vyr::db2::db_sp_gsespatialref_def_insert(inst_, &ref_, &srid), QO_DB_IO_ERROR);
  EXPECT_EQ(srid, 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -2);
  EXPECT_EQ(vyr::core::narrow(inst_->common.xerr.message), "GSE0002N name in use");
  EXPECT_EQ(ends(), "rollback " + std::to_string(primary_) + ";");
}

// The procedure takes the system's name and not its number, so the name is looked up first.
// Without a row for srid 8 the lookup's QO_NO_MORE_ROWS is returned and no procedure is called.
TEST_F(Db2Gse, RegisteringTakesTheSrsNameAndAnUnknownSridCallsNothing) {
  expect_one(kSrsName, {"7"}, "WGS84_SRS_1003");
  expect_call("call db2gse.ST_register_spatial_column (?,?,?,?,?,?)", {"GIS", "ROADS", "shape", "WGS84_SRS_1003"});
  expect_answer("-1003", "already registered");
  mark();
  EXPECT_EQ(vyr::db2::db_sp_gselayers_def_insert(inst_, &layer_, 7), QO_ALREADY_REGISTERED);
  EXPECT_EQ(ends(), "rollback " + std::to_string(primary_) + ";");
  expect_one(kSrsName, {"8"}, nullptr);
  EXPECT_EQ(vyr::db2::db_sp_gselayers_def_insert(inst_, &layer_, 8), QO_NO_MORE_ROWS);
  // A column the Spatial Extender refuses (SQLSTATE 23512) is an invalid spatial column.
  expect_one(kSrsName, {"7"}, "WGS84_SRS_1003");
  expect_call("call db2gse.ST_register_spatial_column (?,?,?,?,?,?)", {"GIS", "ROADS", "shape", "WGS84_SRS_1003"});
  // Here the CALL statement itself fails, so there are no output markers to script. The SQLSTATE
  // leads to the same result that message code -8 has in the table of codes.
  scripted_db2().fail("23512", -545, "check constraint");
  EXPECT_EQ(vyr::db2::db_sp_gselayers_def_insert(inst_, &layer_, 7), QO_INVALID_SPATIAL_COLUMN);
}

TEST_F(Db2Gse, UnregisteringANotRegisteredColumnGoesOnWithoutARollback) {
  // The three rows are the three possible endings: success commits, a column that was not
  // registered leaves the unit of work open for the caller, and any other failure rolls back. The
  // int casts give the tuples one common type, which the braced list needs.
  for (const auto& [code, result, end] :
       {std::tuple{"0", 0, "commit"}, std::tuple{"-1006", int(QO_LAYER_NOEXIST), ""}, std::tuple{"-3", int(QO_DB_IO_ERROR), "rollback"}}) {
    SCOPED_TRACE(code);
    expect_call("call db2gse.ST_unregister_spatial_column (?,?,?,?,?)", {"GIS", "ROADS", "SHAPE"});
    expect_answer(code);
    mark();
    EXPECT_EQ(vyr::db2::db_sp_gselayers_def_delete(inst_, u"GIS", u"ROADS", u"SHAPE"), result);
    // An empty ending must match an empty log; otherwise the connection number is added, as in
    // "commit 1;" if primary_ is 1.
    EXPECT_EQ(ends(), std::string(end).empty() ? "" : std::string(end) + " " + std::to_string(primary_) + ";");
  }
}

// As with registering, the id is first turned into a name, and that name is what ST_drop_srs
// receives. An id without a name gives QO_DB_IO_ERROR here, whereas registering gives
// QO_NO_MORE_ROWS.
TEST_F(Db2Gse, DroppingAnSrsMapsItsCodes) {
  expect_one(kSrsName, {"42"}, "42");
  expect_call("call db2gse.ST_drop_srs (?,?,?)", {"42"});
  expect_answer("-1045", "in use");
  EXPECT_EQ(vyr::db2::db_sp_gsespatialref_def_delete(inst_, 42), QO_SRID_IN_USE);
  expect_one(kSrsName, {"42"}, "42");
  expect_call("call db2gse.ST_drop_srs (?,?,?)", {"42"});
  expect_answer("-7");
  EXPECT_EQ(vyr::db2::db_sp_gsespatialref_def_delete(inst_, 42), QO_SRID_UNKNOWN);
  expect_one(kSrsName, {"43"}, nullptr);
  EXPECT_EQ(vyr::db2::db_sp_gsespatialref_def_delete(inst_, 43), QO_DB_IO_ERROR) << "no such system";
}

// The three grid sizes come from the layer (100, 0, 0), and the owner is bound twice, before the
// table and before the index name. Nine inputs and two outputs make the eleven markers.
TEST_F(Db2Gse, AGridIndexNamesTheColumnInCapitals) {
  expect_call("call db2gse.ST_create_index (?,?,?,?,?,?,?,?,?,?,?)",
              {"GIS", "ROADS", "SHAPE", "GIS", "A12_IX1", "<null>", "100", "0", "0"});
  expect_answer("-219");
  EXPECT_EQ(vyr::db2::db_sp_gsespatialindex_def_create(inst_, &layer_, u"ROADS", u"A12_IX1"), QO_INDEX_EXISTS);
}

// ST_alter_srs is given every value of the system, so the stored name and description are read
// first and passed back unchanged. The name and number therefore differ here ("ROADS_SRS" and
// "42"), unlike on creation.
TEST_F(Db2Gse, AlteringAnSrsKeepsItsNameAndDescriptionAndTakesTheReferencesValues) {
  DB_SREFINFO record{};
  record.srid = 42;
  // The record only points to ref_, so the offsets and scales bound below are those set in SetUp.
  record.coordref = &ref_;
  const char* read = "SELECT srs_name, description FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?";
  mark();
  scripted_db2().expect(kLock);
  expect_one(kFindCoordsys, {kWgs}, "GCS_WGS_1984");
  scripted_db2().expect(read);
  scripted_db2().binds({"42"});
  scripted_db2().column("SRS_NAME", SQL_VARCHAR, 128, 0, true);
  scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 128, 0, true);
  scripted_db2().row({"ROADS_SRS", "kept text"});
  expect_call("call db2gse.ST_alter_srs (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
              {"ROADS_SRS", "42", "-180", "1000000", "-90", "1000000", "-100", "10", "0", "1", "GCS_WGS_1984",
               "kept text"});
  expect_answer("0");
  ASSERT_EQ(vyr::db2::db_sp_gsespatialref_def_alter(inst_, &record), 0);
  EXPECT_EQ(ends(), "commit " + std::to_string(primary_) + ";");

  // An srid the Spatial Extender does not hold: no call, the unit of work rolled back.
  mark();
  scripted_db2().expect(kLock);
  expect_one(kFindCoordsys, {kWgs}, "GCS_WGS_1984");
  // The columns are described but no row is added, so the read finds nothing. By then the lock is
  // already taken, which is why the failure must still end the unit of work with a rollback.
  scripted_db2().expect(read);
  scripted_db2().binds({"42"});
  scripted_db2().column("SRS_NAME", SQL_VARCHAR, 128, 0, true);
  scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 128, 0, true);
  EXPECT_EQ(vyr::db2::db_sp_gsespatialref_def_alter(inst_, &record), QO_DB_IO_ERROR);
  EXPECT_EQ(ends(), "rollback " + std::to_string(primary_) + ";");
}

// Despite its name, the function called here updates the definition through ST_alter_coordsys. The
// comparison respects case: "gcs_wgs_1984" differs from "GCS_WGS_1984" and leads to a call, while
// an identical text leads to none.
TEST_F(Db2Gse, ACoordinateSystemTakesTheReferencesDefinitionOnlyWhenItDiffers) {
  // The srid in the reference selects the row: it is the single value bound by the read below.
  ref_.srid = 42;
  const char* read =
      "SELECT cr.coordsys_name, cr.organization, cr.organization_coordsys_id, cr.description, cr.definition FROM "
      "GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr, GISDB.DB2GSE.ST_COORDINATE_SYSTEMS cr WHERE sr.srs_id = ? AND "
      "sr.coordsys_name = cr.coordsys_name";
  // With row set to false the result set is described but empty, and the definition argument is
  // not used.
  auto expect_read = [&](const char* definition, bool row = true) {
    scripted_db2().expect(read);
    scripted_db2().binds({"42"});
    scripted_db2().column("COORDSYS_NAME", SQL_VARCHAR, 128, 0, true);
    scripted_db2().column("ORGANIZATION", SQL_VARCHAR, 128, 0, true);
    scripted_db2().column("ORGANIZATION_COORDSYS_ID", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 256, 0, true);
    scripted_db2().column("DEFINITION", SQL_VARCHAR, 2048, 0, true);
    if (row) scripted_db2().row({"7", "EPSG", "4326", nullptr, definition});
  };
  mark();
  expect_read(kWgs);
  EXPECT_EQ(vyr::db2::db_sp_gsecoordsysref_def_delete(inst_, &ref_), 0) << "the same definition calls nothing";
  expect_read("GEOGCS[\"gcs_wgs_1984\"]");
  // Name, organization, organization id and description go back as they were read, with the null
  // description still bound as null; only the definition comes from the reference.
  expect_call("call db2gse.ST_alter_coordsys (?,?,?,?,?,?,?)", {"7", kWgs, "EPSG", "4326", "<null>"});
  expect_answer("0");
  EXPECT_EQ(vyr::db2::db_sp_gsecoordsysref_def_delete(inst_, &ref_), 0);
  // The mark was set before the first call, so this covers both the unchanged and the altered
  // case: neither commits nor rolls back, and changes made by the caller stay in the same unit of
  // work.
  EXPECT_EQ(ends(), "") << "the caller ends the unit of work";
  expect_read(nullptr, false);
  EXPECT_EQ(vyr::db2::db_sp_gsecoordsysref_def_delete(inst_, &ref_), QO_SRID_UNKNOWN);
}

// Raster columns go through the same two procedures and the same code mapping as layers: -1003 on
// registering is QO_ALREADY_REGISTERED, and -1009 on unregistering is QO_LAYER_NOEXIST.
// Registering needs the srs name looked up first, unregistering does not.
TEST_F(Db2Gse, ARasterColumnIsRegisteredAsALayersColumn) {
  QO_RASTERCOLUMN column{};
  vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(column.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(column.column_name, QO_RASTERCOLUMN_NAME_LEN, u"RASTER");
  expect_one(kSrsName, {"7"}, "WGS84_SRS_1003");
  expect_call("call db2gse.ST_register_spatial_column (?,?,?,?,?,?)", {"GIS", "IMAGES", "RASTER", "WGS84_SRS_1003"});
  expect_answer("-1003");
  EXPECT_EQ(vyr::db2::db_sp_gselayers_def_raster_insert(inst_, &column, 7), QO_ALREADY_REGISTERED);
  expect_call("call db2gse.ST_unregister_spatial_column (?,?,?,?,?)", {"GIS", "IMAGES", "RASTER"});
  expect_answer("-1009");
  EXPECT_EQ(vyr::db2::db_sp_gselayers_def_raster_delete(inst_, u"GIS", u"IMAGES", u"RASTER"), QO_LAYER_NOEXIST);
}

}  // namespace

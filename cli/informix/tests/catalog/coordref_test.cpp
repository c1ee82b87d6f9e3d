// A spatial reference read into a coordinate reference (by its authority's code, from its
// stored text without one, or as the unknown system), a table column's SRID from the
// catalogue or its first shape, the stored SRID of a reference found by its values, and
// the probe of both connections.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "catalog/ifx_coordref.h"
#include "vyr/backend/layers.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace {

// Drives the backend's spatial-reference calls against a scripted ODBC connection: a test queues
// the statements it expects with their binds and rows, makes the call, then checks the return code
// and the reference it filled. Reading goes from a table column to an SRID, first from the
// catalogue and then from a shape, and from that SRID to the stored parameters. Finding goes the
// other way, from origins, units and text to an SRID. Expectations must be queued in the order the
// backend sends its statements, and the one reference of the fixture carries its state from call
// to call within a test.
constexpr const char* kFirstShapeSrid =
    " SELECT FIRST 1 ST_SRID ( shape )  FROM ann.parcels  WHERE shape IS NOT NULL  AND NOT ST_IsEmpty ( shape ) ";
// Expected only after system_tables is set to 1; the first read of the same column runs without
// it.
constexpr const char* kTolerances =
    " SELECT object_flags,         xycluster_tol,         zcluster_tol,         mcluster_tol  FROM "
    "VYRSCRIPT:vyr.spatial_references  WHERE srid = ? ";
// Ten markers: the seven numbers in the order falsex, falsey, xyunits, falsez, zunits, falsem,
// munits, then the text, the authority's name and its code. The tolerance is relative to the
// stored value: a stored falsex of -400 accepts a difference of up to 4e-13, and a stored 0
// accepts only 0. The text and the authority are alternatives, so either one is enough beside the
// numbers.
constexpr const char* kMatching =
    " SELECT srid  FROM VYRSCRIPT:vyr.spatial_references  WHERE ABS( falsex  - ? ) <= ABS( falsex  / POW(10.0,15) )  "
    "AND ABS( falsey  - ? ) <= ABS( falsey  / POW(10.0,15) )  AND ABS( xyunits  - ? ) <= ABS( xyunits  / "
    "POW(10.0,15) )  AND ABS( falsez  - ? ) <= ABS( falsez  / POW(10.0,15) )  AND ABS( zunits  - ? ) <= ABS( zunits  "
    "/ POW(10.0,15) )  AND ABS( falsem  - ? ) <= ABS( falsem  / POW(10.0,15) )  AND ABS( munits  - ? ) <= ABS( munits "
    " / POW(10.0,15) )  AND ( srtext = ?  OR ( auth_name = ?  AND auth_srid = ? ) ) ";

class InformixCoordref : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  void expect_geocol(const char* srid) { ifxtest::expect_geocol_srid(odbc_, first_, srid); }
  void expect_params(const char* srid, const char* auth_srid, const char* text) {
    ifxtest::expect_srid_params(odbc_, first_, srid, auth_srid, text);
  }
  // The two pointers below are initialised from this member, so it has to stay declared before
  // them.
  ifxtest::TextCoordRef cr_;
  KxCoordRef* const ref_ = cr_.ref;
  char* const text_ = cr_.text;
};

TEST_F(InformixCoordref, TheCatalogueSridsAuthorityBuildsTheSystemAndTheUnitsTheTolerances) {
  // The catalogue's 4326 becomes the key of the parameters query, and the authority code in that
  // row, not its text, builds the system.
  expect_geocol("4326");
  expect_params("4326", "4326", "GEOGCS[\"stored\"]");
  ASSERT_EQ(DB_table_get_coordref(inst_, u"ann", u"parcels", u"shape", 0, ref_), 0);
  EXPECT_EQ(ref_->srid, 4326);
  EXPECT_DOUBLE_EQ(ref_->falsex, -400);
  EXPECT_DOUBLE_EQ(ref_->xyunits, 1e9);
  EXPECT_DOUBLE_EQ(ref_->xy_round, KxsCalcCRound(1e9));
  // The derived tolerance is one unit of the grid: 1 / 1e9 for these xyunits.
  EXPECT_DOUBLE_EQ(ref_->xy_cluster_tol, 1e-9);
  EXPECT_DOUBLE_EQ(ref_->z_cluster_tol, 1e-4);
  EXPECT_NE(ref_->coordsys, nullptr);
  // Seven characters are the length of GEOGCS[, which the stored text starts with too; the search
  // for WGS below is what tells the two texts apart.
  EXPECT_EQ(std::strncmp(text_, "GEOGCS[", 7), 0) << "the system's own text, not the stored one: " << text_;
  EXPECT_NE(std::string(text_).find("WGS"), std::string::npos) << text_;

  // With the engine's tables their flags and tolerances replace the derived ones.
  inst_->system_tables = 1;
  expect_geocol("4326");
  expect_params("4326", "4326", "x");
  odbc_.expect(kTolerances);
  odbc_.binds({"4326"});
  odbc_.column("object_flags", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"xycluster_tol", "zcluster_tol", "mcluster_tol"}) odbc_.column(c, SQL_DOUBLE, 15, 0, true);
  // Flags 3, xy 0.5, z NULL and m 0.25, in the order of the select list; each one replaces what
  // the units gave in the first read.
  odbc_.row({"3", "0.5", nullptr, "0.25"});
  // The missing table name is refused before anything is sent, so the queued statements are still
  // there for the next call.
  ASSERT_EQ(DB_table_get_coordref(inst_, u"parcels", nullptr, u"shape", 0, ref_), QO_INVALID_POINTER);
  // The name carries its own owner, and the call succeeds on the same catalogue expectation as
  // owner ann with table parcels, whatever the owner argument says.
  ASSERT_EQ(DB_table_get_coordref(inst_, u"nobody", u"ann.parcels", u"shape", 0, ref_), 0);
  EXPECT_EQ(ref_->object_flags, 3);
  EXPECT_DOUBLE_EQ(ref_->xy_cluster_tol, 0.5);
  EXPECT_DOUBLE_EQ(ref_->z_cluster_tol, 0) << "a NULL tolerance is 0";
  EXPECT_DOUBLE_EQ(ref_->m_cluster_tol, 0.25);
}

TEST_F(InformixCoordref, WithoutACatalogueRowTheFirstShapeGivesTheSridAndANullAuthorityTheStoredText) {
  // With no SRID from the catalogue the backend asks the first non-empty shape; its answer 7 is
  // then the key of the parameters query.
  expect_geocol(nullptr);
  odbc_.expect(kFirstShapeSrid);
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
  odbc_.row({"7"});
  expect_params("7", nullptr, "EPSG:3857");
  ASSERT_EQ(DB_table_get_coordref(inst_, u"ann", u"parcels", u"shape", 0, ref_), 0);
  EXPECT_EQ(ref_->srid, 7);
  EXPECT_NE(ref_->coordsys, nullptr);
  EXPECT_STREQ(text_, "EPSG:3857") << "the stored text is kept";

  // The unknown system's authority keeps the default reference's text.
  expect_geocol("12");
  expect_params("12", "500000", "whatever");
  ASSERT_EQ(DB_table_get_coordref(inst_, u"ann", u"parcels", u"shape", 0, ref_), 0);
  EXPECT_EQ(ref_->coordsys, nullptr);
  EXPECT_STREQ(text_, "UNKNOWN");

  // Without an authority code the stored text has to be readable, and one that is not gives
  // QO_COORDSYS_UNREADABLE. With a code that no system has, the code decides and the error is
  // QO_COORDSYS_UNKNOWN.
  struct Case {
    const char* auth_srid;
    const char* text;
    int rc;
  } cases[] = {{nullptr, "not a system", QO_COORDSYS_UNREADABLE}, {"99999999", "x", QO_COORDSYS_UNKNOWN}};
  for (const Case& c : cases) {
    expect_geocol("5");
    expect_params("5", c.auth_srid, c.text);
    EXPECT_EQ(DB_table_get_coordref(inst_, u"ann", u"parcels", u"shape", 0, ref_), c.rc) << c.text;
  }

  // Neither the catalogue nor a shape: no reference of SRID -999.
  expect_geocol(nullptr);
  // The column is declared but no row follows, so the query succeeds with an empty result and the
  // read goes on with -999. The error comes only after the parameters of that SRID were asked for.
  odbc_.expect(kFirstShapeSrid);
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
  expect_params("-999", nullptr, nullptr);
  EXPECT_EQ(DB_table_get_coordref(inst_, u"ann", u"parcels", u"shape", 0, ref_), QO_SRID_UNKNOWN);
  // A name that is not plain never reaches a text.
  EXPECT_EQ(DB_table_get_coordref(inst_, u"ann", u"parcels", u"shape) OR (1=1", 0, ref_), QO_INVALID_PARAM_VALUE);
}

TEST_F(InformixCoordref, AReferencesSridIsFoundByItsValuesAndItsTextOrAuthority) {
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
  // The same seven numbers as they are expected in the binds: plain decimals, so 1e9 goes out as
  // 1000000000 and not with an exponent.
  const std::vector<std::string> values = {"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000"};
  // The authority is derived from the text: EPSG:4326 splits into EPSG and 4326, while UNKNOWN has
  // a fixed pair of its own.
  struct Case {
    const char* text;
    const char* auth_name;
    const char* auth_srid;
  } cases[] = {{"UNKNOWN", "TULO", "500000"}, {"EPSG:4326", "EPSG", "4326"}};
  for (const Case& c : cases) {
    std::strcpy(text_, c.text);
    odbc_.expect(kMatching);
    odbc_.on_connection(first_);
    std::vector<std::string> binds = values;
    binds.insert(binds.end(), {c.text, c.auth_name, c.auth_srid});
    odbc_.binds(binds);
    odbc_.column("srid", SQL_INTEGER, 10, 0, false);
    odbc_.row({"31"});
    int32_t srid = 0;
    ASSERT_EQ(DB_connection_get_valid_srid(inst_, 7, ref_, &srid), 0) << c.text;
    EXPECT_EQ(srid, 31);
    // The SRID found goes to the output and into the reference as well.
    EXPECT_EQ(ref_->srid, 31);
  }

  // No stored reference matches.
  odbc_.expect(kMatching);
  std::vector<std::string> binds = values;
  binds.insert(binds.end(), {"EPSG:4326", "EPSG", "4326"});
  odbc_.binds(binds);
  // A declared column without a row is an empty result, which is an error here and not an SRID of
  // 0.
  odbc_.column("srid", SQL_INTEGER, 10, 0, false);
  int32_t srid = 0;
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 7, ref_, &srid), QO_SRID_UNKNOWN);

  // What is refused before anything is sent.
  std::strcpy(text_, "no system at all");
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 7, ref_, &srid), QO_COORDSYS_UNKNOWN);
  text_[0] = 0;
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 7, ref_, &srid), QO_COORDSYS_UNKNOWN);
  // The reset takes away the origins and units set at the top. A valid text is put back
  // afterwards, so the refusal comes from the inactive reference and not from the empty text.
  ASSERT_EQ(KxsCoordRefReset(ref_), 0);
  std::strcpy(text_, "UNKNOWN");
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 7, ref_, &srid), QO_COORDREF_INACTIVE);
}

TEST_F(InformixCoordref, TheServerTestProbesThePrimaryThenTheSecondary) {
  // Queues the statement and its column only; the caller adds the row or the failure that belongs
  // to it.
  const auto expect_probe = [&](const char* sql, int connection) {
    odbc_.expect(sql);
    odbc_.on_connection(connection);
    odbc_.column("(constant)", SQL_INTEGER, 10, 0, false);
  };
  expect_probe("SELECT 1 FROM sysmaster:informix.sysdual", first_);
  odbc_.row({"1"});
  // The secondary connection is numbered one above the first, and its probe selects 2 where the
  // primary's selects 1.
  expect_probe("SELECT 2 FROM sysmaster:informix.sysdual", first_ + 1);
  odbc_.row({"2"});
  EXPECT_EQ(DB_instance_test_server(inst_), 0);

  expect_probe("SELECT 1 FROM sysmaster:informix.sysdual", first_);
  odbc_.row({"1"});
  expect_probe("SELECT 2 FROM sysmaster:informix.sysdual", first_ + 1);
  // The primary has answered, yet the failure of the secondary alone fails the whole test and
  // leaves its code in the instance's error record.
  odbc_.fail("08S01", -25580, "the secondary is gone");
  EXPECT_EQ(DB_instance_test_server(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -25580);
  EXPECT_NE(log_text().find("Error (-51) testing server status."), std::string::npos) << log_text();
}

}  // namespace

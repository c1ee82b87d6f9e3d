// What the catalogue and the rows tell of a spatial column: the SRID geometry_columns
// records (bound, never pasted), a spatial reference's tolerances, and the first
// non-empty shape of a table or a query, the catalogue standing in for an empty table.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "catalog/ifx_spatial_columns.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using namespace vyr::informix;

// Used for the failing read only; the answered reads are scripted by expect_geocol. Schema, table
// and column are parameters, in that order.
constexpr const char* kGeocolSrid =
    " SELECT srid  FROM VYRSCRIPT:vyr.geometry_columns  WHERE f_table_schema = ?  AND f_table_name = ?  AND "
    "f_geometry_column = ?  AND srid IS NOT NULL ";
// The table and column names stand in the text itself, since identifiers cannot be bound. This is
// why db_table_sample_shape_type has to check them first.
constexpr const char* kTableSample =
    " SELECT FIRST 1    QO_VyrEntity ( shape ) AS kx_type ,    ST_SRID ( shape ) AS qo_srid ,    ( CASE QO_Is3D ( "
    "shape )      WHEN 't' THEN 65536 /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE QO_IsMeasured ( "
    "shape )      WHEN 't' THEN 524288 /* QO_MEASURED_TYPE_MASK */      ELSE 0      END ) AS shape_dims  FROM "
    "ann.parcels  WHERE shape IS NOT NULL  AND NOT ST_IsEmpty ( shape ) ";
// Differs from the table's sample in its source, a derived table ql around the client's text, and
// in the qualified column name.
constexpr const char* kQuerySample =
    " SELECT FIRST 1    QO_VyrEntity ( ql.shape ) AS kx_type ,    ST_SRID ( ql.shape ) AS qo_srid ,    ( CASE QO_Is3D "
    "( ql.shape )      WHEN 't' THEN 65536 /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE QO_IsMeasured ( "
    "ql.shape )      WHEN 't' THEN 524288 /* QO_MEASURED_TYPE_MASK */      ELSE 0      END ) AS shape_dims  FROM ( "
    "SELECT shape FROM ann.parcels WHERE id < 10 ) ql  WHERE ql.shape IS NOT NULL  AND NOT ST_IsEmpty ( ql.shape ) ";

class InformixSpatialColumns : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  // A null srid scripts a catalogue that has no SRID for the column.
  void expect_geocol(const char* srid) { ifxtest::expect_geocol_srid(odbc_, first_, srid); }
  void expect_sample(const char* sql, std::vector<const char*> row) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
    odbc_.column("kx_type", SQL_INTEGER, 10, 0, true);
    odbc_.column("qo_srid", SQL_INTEGER, 10, 0, true);
    odbc_.column("shape_dims", SQL_INTEGER, 10, 0, true);
    // With an empty row the statement still succeeds and has columns, but the first fetch finds
    // nothing. That is the path to the fallbacks tested below.
    if (!row.empty()) odbc_.row(row);
  }
};

TEST_F(InformixSpatialColumns, TheCatalogueSridIsReadByBoundNames) {
  expect_geocol("4326");
  int32_t srid = 0;
  ASSERT_EQ(db_geocol_get_srid(inst_, u"ann", u"parcels", u"shape", &srid), 0);
  EXPECT_EQ(srid, 4326);
  expect_geocol(nullptr);
  // A missing SRID is an answer and no error. srid still holds 4326 from the call before, so
  // kSridUnknown must have been written.
  ASSERT_EQ(db_geocol_get_srid(inst_, u"ann", u"parcels", u"shape", &srid), 0);
  EXPECT_EQ(srid, kSridUnknown);

  // Here the column is not known beforehand, so its name is read along with the SRID, and only
  // schema and table are bound.
  odbc_.expect(
      " SELECT f_geometry_column, srid  FROM VYRSCRIPT:vyr.geometry_columns  WHERE f_table_schema = ?  AND "
      "f_table_name = ?  AND f_geometry_column IS NOT NULL  AND srid IS NOT NULL ");
  // The owner's apostrophe arrives unchanged and undoubled, as a bound value should. Pasted into
  // the text it would end the literal.
  odbc_.binds({"o'hara", "parcels"});
  odbc_.column("f_geometry_column", SQL_VARCHAR, 128, 0, false);
  odbc_.column("srid", SQL_INTEGER, 10, 0, false);
  odbc_.row({"geom", "3"});
  std::u16string column;
  ASSERT_EQ(db_geocol_get_column_srid(inst_, u"o'hara", u"parcels", &column, &srid), 0);
  EXPECT_EQ(column, u"geom");
  EXPECT_EQ(srid, 3);

  odbc_.expect(kGeocolSrid);
  odbc_.binds({"ann", "parcels", "shape"});
  odbc_.fail("HY000", -206, "no table");
  // The return code is the general I/O error; the DBMS's own number, -206, is kept only in the
  // instance's extended error.
  EXPECT_EQ(db_geocol_get_srid(inst_, u"ann", u"parcels", u"shape", &srid), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -206);
}

TEST_F(InformixSpatialColumns, ASpatialReferencesTolerancesNullAsZero) {
  // The row's values follow the select list: flags, then the xy, z and m tolerances. An empty row
  // scripts an SRID the catalogue does not hold.
  const auto expect_tolerances = [&](const char* srid, std::vector<const char*> row) {
    odbc_.expect(
        " SELECT object_flags,         xycluster_tol,         zcluster_tol,         mcluster_tol  FROM "
        "VYRSCRIPT:vyr.spatial_references  WHERE srid = ? ");
    odbc_.on_connection(first_);
    odbc_.binds({srid});
    odbc_.column("object_flags", SQL_INTEGER, 10, 0, true);
    for (const char* c : {"xycluster_tol", "zcluster_tol", "mcluster_tol"}) odbc_.column(c, SQL_DOUBLE, 15, 0, true);
    if (!row.empty()) odbc_.row(row);
  };
  // The null in third place is the z tolerance and is read as 0, while its neighbours keep their
  // values.
  expect_tolerances("7", {"1", "0.001", nullptr, "0.5"});
  SridTolerances t;
  ASSERT_EQ(db_srid_get_tolerances(inst_, 7, &t), 0);
  EXPECT_EQ(t.flags, 1);
  EXPECT_EQ(t.xy, 0.001);
  EXPECT_EQ(t.z, 0);
  EXPECT_EQ(t.m, 0.5);
  expect_tolerances("8", {});
  // A missing reference is reported by the return code alone. The structure still holds the values
  // of SRID 7, so a caller must check the code before using it.
  EXPECT_EQ(db_srid_get_tolerances(inst_, 8, &t), QO_NO_MORE_ROWS);
  EXPECT_EQ(t.flags, 1) << "no row changes nothing";
}

TEST_F(InformixSpatialColumns, TheFirstShapeTellsTypeSridAndDimensions) {
  // 589824 is 65536 + 524288, the sum when both CASE expressions find a 't', so both the z and the
  // m flag are expected.
  expect_sample(kTableSample, {"8", "4326", "589824"});
  ShapeSample s;
  ASSERT_EQ(db_table_sample_shape_type(inst_, u"ann", u"parcels", u"shape", &s), 0);
  EXPECT_EQ(s.entity, 8);
  EXPECT_EQ(s.srid, 4326);
  EXPECT_EQ(s.dims, kShapeHasZ | kShapeHasM);

  // An empty table: the catalogue's SRID, -998 where it has none.
  expect_sample(kTableSample, {});
  // The catalogue is asked only after the sample came back without a row, so it is scripted
  // second. s still holds entity 8 from the first call, and the 0 expected below shows that it is
  // cleared.
  expect_geocol("26");
  ASSERT_EQ(db_table_sample_shape_type(inst_, u"ann", u"parcels", u"shape", &s), 0);
  EXPECT_EQ(s.entity, 0);
  EXPECT_EQ(s.srid, 26);
  expect_sample(kTableSample, {});
  // The same catalogue answer that db_geocol_get_srid reports as kSridUnknown is expected from the
  // table's sample as kSridNone.
  expect_geocol(nullptr);
  ASSERT_EQ(db_table_sample_shape_type(inst_, u"ann", u"parcels", u"shape", &s), 0);
  EXPECT_EQ(s.srid, kSridNone);

  // This name would close the function's parenthesis, supply its own FROM and comment out the rest
  // of the statement. It is refused with nothing scripted.
  EXPECT_EQ(db_table_sample_shape_type(inst_, u"ann", u"parcels", u"shape) FROM x; --", &s),
            QO_INVALID_PARAM_VALUE);
}

TEST_F(InformixSpatialColumns, AQueryWithoutShapesHasNoSrid) {
  const char16_t* query = u"SELECT shape FROM ann.parcels WHERE id < 10";
  expect_sample(kQuerySample, {"4", "2", "0"});
  ShapeSample s;
  ASSERT_EQ(db_query_sample_shape_type(inst_, query, u"shape", &s), 0);
  EXPECT_EQ(s.entity, 4);
  EXPECT_EQ(s.srid, 2);
  // Unlike a table, a query has no catalogue entry to fall back on, so no second read is scripted
  // and the SRID stays unknown. The entity and SRID of the first sample, 4 and 2, must not
  // survive.
  expect_sample(kQuerySample, {});
  ASSERT_EQ(db_query_sample_shape_type(inst_, query, u"shape", &s), 0);
  EXPECT_EQ(s.entity, 0);
  EXPECT_EQ(s.srid, kSridUnknown);
  EXPECT_EQ(s.dims, 0);
  EXPECT_EQ(odbc_.transactions(), "") << "the reads commit nothing";
}

TEST_F(InformixSpatialColumns, AViewIsToldByTheCatalogue) {
  struct Case {
    const char* count;
    int32_t is_view;
  };
  // The catalogue query filters on the view type itself, so the count is the answer: 1 for a view,
  // 0 for a table or a name that is not there.
  for (const Case& c : {Case{"1", 1}, Case{"0", 0}}) {
    odbc_.expect(
        " SELECT COUNT(*)  FROM informix.systables st  WHERE st.tabtype = 'V'  AND st.owner = ?  AND st.tabname = ? ");
    odbc_.on_connection(first_);
    // Bound as owner, then name, although db_table_is_view takes the name first and the owner
    // second. Swapping either side would look up a view called ann.
    odbc_.binds({"ann", "parcel_view"});
    odbc_.column("", SQL_INTEGER, 10, 0, false);
    odbc_.row({c.count});
    // Starts at -1 so that the 0 of the second case, and of the failure further down, is known to
    // be written by the call.
    int32_t is_view = -1;
    ASSERT_EQ(db_table_is_view(inst_, u"parcel_view", u"ann", &is_view), 0);
    EXPECT_EQ(is_view, c.is_view) << c.count;
  }
  odbc_.expect(
      " SELECT COUNT(*)  FROM informix.systables st  WHERE st.tabtype = 'V'  AND st.owner = ?  AND st.tabname = ? ");
  odbc_.binds({"ann", "parcel_view"});
  odbc_.fail("HY000", -206, "no table");
  int32_t is_view = -1;
  EXPECT_EQ(db_table_is_view(inst_, u"parcel_view", u"ann", &is_view), QO_DB_IO_ERROR);
  EXPECT_EQ(is_view, 0);
}

TEST_F(InformixSpatialColumns, ARegisteredViewIsMarkedFromItsTableType) {
  const char sql[] = "SELECT tabtype FROM INFORMIX.SYSTABLES WHERE OWNER = ? AND TABNAME = ?";
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcel_view");
  struct Case {
    const char* tabtype;  // null: no row
    int32_t flags;
  };
  // Only a 'V' adds the view flag. Another type or no row at all succeeds and leaves the flags as
  // they were.
  for (const Case& c : {Case{"V", DB_REG_VIEW | DB_REG_LAYER}, Case{"T", DB_REG_LAYER}, Case{nullptr, DB_REG_LAYER}}) {
    // Restored for every case, as the call adds to the flags in place: the view flag of the first
    // case would otherwise still be set in the second.
    reg.object_flags = DB_REG_LAYER;
    odbc_.expect(sql);
    odbc_.on_connection(first_);
    odbc_.binds({"ann", "parcel_view"});
    odbc_.column("tabtype", SQL_CHAR, 1, 0, false);
    if (c.tabtype) odbc_.row({c.tabtype});
    EXPECT_EQ(db_is_object_view(inst_, &reg), 0) << (c.tabtype ? c.tabtype : "no row");
    EXPECT_EQ(reg.object_flags, c.flags) << (c.tabtype ? c.tabtype : "no row");
  }
  reg.object_flags = 0;
  odbc_.expect(sql);
  odbc_.binds({"ann", "parcel_view"});
  odbc_.fail("42000", -272, "No SELECT permission.");
  EXPECT_EQ(db_is_object_view(inst_, &reg), QO_DB_IO_ERROR);
  // A failed lookup must not mark the registration; the flags stay at the 0 they were given.
  EXPECT_EQ(reg.object_flags, 0);
  // A null registration is refused before any read, so nothing is scripted for it.
  EXPECT_EQ(db_is_object_view(inst_, nullptr), QO_INVALID_POINTER);
}

}  // namespace

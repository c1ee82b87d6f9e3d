// Spatial references over the scripted INZA catalogue in both layouts: the maker's rows
// with their origins and units, the older rows by authority, the match of a coordinate
// reference with its seven tolerance conditions, registration through ST_CreateSRS or
// by MAX(SRID) + 1, and a column's SRID.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/light/testing/shapes.h"
#include "../nz_scripted.h"
#include "catalog/nz_sref.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"

namespace {

using lighttest::Ref;
using lighttest::wkb_point;
using lighttest::wkt_of;

using namespace vyr::netezza;

// The rows scripted for this statement give their values in this column order: each origin comes
// before its units, and the definition text is last.
constexpr const char* kNewLookupSql =
    " SELECT    falsex,    falsey,    xyunits,    falsez,    zunits,    falsem,    munits,    srtext  FROM "
    "INZA.SPATIAL_REF_SYS  WHERE srid = ? ";
constexpr const char* kOldLookupSql = " SELECT    auth_srid,    srtext  FROM INZA.SPATIAL_REF_SYS  WHERE srid = ? ";
// The common head of the match. On the maker's layout the seven tolerance conditions follow it, so
// the closing brackets must leave the OR complete before the first AND.
constexpr const char* kMatchSql =
    " SELECT srid  FROM INZA.SPATIAL_REF_SYS  WHERE ( srtext = ? OR         ( auth_name = ? AND           "
    "auth_srid = ? ) ) ";
constexpr const char* kGeomColsSql =
    " SELECT srid  FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND "
    "f_geometry_column = ?  AND srid IS NOT NULL ";

// The tests script each statement with its parameters and rows before the call that sends it, in
// the order in which the calls will run. params_before_ marks how much of the parameter log a test
// has already seen.
class NzSref : public nztest::Scripted {
 protected:
  // Opens on the maker's package, or on another one (the older layout).
  void open_with(bool maker) {
    expect_session("7.2.1", maker ? "TULO ST 3.2" : "Spatial 2.0");
    ASSERT_EQ(open(), 0);
    // The flag is checked at once because the layout follows from it; with the wrong one, the
    // later statements would not be those the test scripts.
    ASSERT_EQ(inst_->vyr_st_functions, maker ? 1 : 0);
  }
  // Returns what was logged since the last call and moves the mark to the end. A call whose result
  // is dropped, as after open_with, discards what opening the session logged. Each statement ends
  // its own line, so one without parameters leaves an empty line.
  std::string new_params() {
    std::string all = odbc_.params_log();
    std::string out = all.substr(params_before_);
    params_before_ = all.size();
    return out;
  }
  size_t params_before_ = 0;
};

TEST_F(NzSref, MakersRowsCarryTheirOriginsAndUnits) {
  open_with(true);
  new_params();
  const std::string wgs = wkt_of(4326);
  odbc_.expect(kNewLookupSql);
  odbc_.binds({"4326"});
  odbc_.row({"-180", "-90", "1000000000", "-100000", "10000", "-100000", "10000", wgs.c_str()});
  Ref ref;
  ref.ref->precision = 32;  // not reset by the read
  ASSERT_EQ(db_lookup_srid(inst_, 4326, ref.ref), 0);
  EXPECT_EQ(new_params(), "1=4326;\n");
  EXPECT_EQ(ref.ref->srid, 4326);
  EXPECT_DOUBLE_EQ(ref.ref->falsex, -180);
  EXPECT_DOUBLE_EQ(ref.ref->falsey, -90);
  EXPECT_DOUBLE_EQ(ref.ref->xyunits, 1000000000);
  EXPECT_DOUBLE_EQ(ref.ref->zunits, 10000);
  EXPECT_DOUBLE_EQ(ref.ref->munits, 10000);
  // The rounding value is not a column of the row: it is derived from the xyunits read, here
  // 1000000000.
  EXPECT_DOUBLE_EQ(ref.ref->xy_round, KxsCalcCRound(1000000000));
  EXPECT_EQ(ref.ref->precision, 32);
  EXPECT_EQ(std::string(ref.ref->description), wgs);
  EXPECT_NE(ref.ref->coordsys, nullptr);
  // Served from the cache after that: no statement.
  Ref again;
  ASSERT_EQ(db_lookup_srid(inst_, 4326, again.ref), 0);
  EXPECT_DOUBLE_EQ(again.ref->falsex, -180);

  // An empty definition: the stored origins and units, the system the record had.
  odbc_.expect(kNewLookupSql);
  odbc_.binds({"300001"});
  odbc_.row({"0", "0", "1000", "0", "1", "0", "1", ""});
  Ref bare;
  ASSERT_EQ(db_lookup_srid(inst_, 300001, bare.ref), 0);
  EXPECT_DOUBLE_EQ(bare.ref->xyunits, 1000);
  // The new record had no coordinate system, and an empty definition gives it none, yet the read
  // still succeeds.
  EXPECT_EQ(bare.ref->coordsys, nullptr);
  EXPECT_STREQ(bare.ref->description, "");

  // No row is scripted for this statement, so the lookup finds nothing and answers the unknown
  // code.
  odbc_.expect(kNewLookupSql);
  odbc_.binds({"77"});
  Ref none;
  EXPECT_EQ(db_lookup_srid(inst_, 77, none.ref), QO_SRID_UNKNOWN);
}

TEST_F(NzSref, OlderRowsAreReadByTheirAuthority) {
  open_with(false);
  odbc_.expect(kOldLookupSql);
  odbc_.binds({"4326"});
  // The authority code decides: the description becomes the definition of 4326, not the text in
  // the row. This layout selects no origins or units, so falsex is -400 without having been read.
  odbc_.row({"4326", "ignored for an authority code"});
  Ref ref;
  ASSERT_EQ(db_lookup_srid(inst_, 4326, ref.ref), 0);
  EXPECT_EQ(std::string(ref.ref->description), wkt_of(4326));
  EXPECT_DOUBLE_EQ(ref.ref->falsex, -400);
}

TEST_F(NzSref, MatchOnTheMakersLayoutComparesEveryOriginAndUnit) {
  open_with(true);
  new_params();
  const std::string wgs = wkt_of(4326);
  Ref ref(wgs.c_str());
  // These seven values return in the SQL as literals with 16 decimals, -400 as
  // -4.0000000000000000E+02. Only the definition, authority name and authority code are bound.
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref.ref, -400, -400, 1000000000, -100000, 10000, -100000, 10000), 0);
  // The tolerance is relative to the stored value: a falsex of -400 may differ by 4E-13, xyunits
  // of 1E9 by 1E-6. A stored 0 has no tolerance and matches only 0.
  const std::string sql = std::string(kMatchSql) +
                          " AND ABS( falsex  - -4.0000000000000000E+02 ) <= ABS( falsex  / POW(10.0,15) ) "
                          " AND ABS( falsey  - -4.0000000000000000E+02 ) <= ABS( falsey  / POW(10.0,15) ) "
                          " AND ABS( xyunits - 1.0000000000000000E+09 ) <= ABS( xyunits / POW(10.0,15) ) "
                          " AND ABS( falsez  - -1.0000000000000000E+05 ) <= ABS( falsez  / POW(10.0,15) ) "
                          " AND ABS( zunits  - 1.0000000000000000E+04 ) <= ABS( zunits  / POW(10.0,15) ) "
                          " AND ABS( falsem  - -1.0000000000000000E+05 ) <= ABS( falsem  / POW(10.0,15) ) "
                          " AND ABS( munits  - 1.0000000000000000E+04 ) <= ABS( munits  / POW(10.0,15) ) ";
  odbc_.expect(sql.c_str());
  odbc_.binds({wgs, "EPSG", "4326"});
  odbc_.row({"4326"});
  int32_t srid = -1;
  ASSERT_EQ(DB_connection_get_valid_srid(inst_, 0, ref.ref, &srid), 0);
  EXPECT_EQ(srid, 4326);
  EXPECT_EQ(new_params(), "1=" + wgs + ";2=EPSG;3=4326;\n");
  // No row: unknown.
  odbc_.expect(sql.c_str());
  odbc_.binds({wgs, "EPSG", "4326"});
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 0, ref.ref, &srid), QO_SRID_UNKNOWN);
}

TEST_F(NzSref, RegistrationOnTheMakersLayoutLetsTheProcedureChoose) {
  open_with(true);
  new_params();
  const std::string wgs = wkt_of(4326);
  Ref ref(wgs.c_str());
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref.ref, -400, -400, 1000000000, -100000, 10000, -100000, 10000), 0);
  // The origins and units are written into the call as literals in the order falsex, falsey,
  // xyunits, falsez, zunits, falsem, munits. The four markers take the SRID, authority name,
  // authority code and definition.
  const char* call =
      "{CALL ST_CreateSRS(?, ?, ?, -4.0000000000000000E+02, -4.0000000000000000E+02, 1.0000000000000000E+09, "
      "-1.0000000000000000E+05, 1.0000000000000000E+04, -1.0000000000000000E+05, 1.0000000000000000E+04, ?)}";
  odbc_.expect(call);
  odbc_.binds({"<null>", "EPSG", "4326", wgs});  // the procedure chooses the SRID
  // The SRID comes back as a row of the call's result, not through the first marker, which was
  // bound as null.
  odbc_.row({"300042"});
  int32_t srid = -1;
  ASSERT_EQ(S_table_insert_spatial_reference_new(inst_, ref.ref, &srid), 0);
  EXPECT_EQ(srid, 300042);
  EXPECT_EQ(new_params(), "1=<null>;2=EPSG;3=4326;4=" + wgs + ";\n");
  // A call that gives no row is a failure, not an SRID.
  odbc_.expect(call);
  odbc_.binds({"<null>", "EPSG", "4326", wgs});
  srid = -1;
  EXPECT_EQ(S_table_insert_spatial_reference_new(inst_, ref.ref, &srid), QO_NO_MORE_ROWS);
  // The caller's variable keeps its -1 when the call fails.
  EXPECT_EQ(srid, -1);
}

TEST_F(NzSref, RegistrationOnTheOlderLayoutNumbersOnFromTheLargest) {
  open_with(false);
  new_params();
  struct Case {
    const char* maximum;  // null: an empty catalogue (NULL)
    int32_t srid;
  };
  // The next SRID is the maximum plus one: 4326 gives 4327. An empty catalogue answers one row
  // holding NULL, which counts as 0 and gives 1.
  const Case cases[] = {{"4326", 4327}, {nullptr, 1}};
  for (const Case& c : cases) {
    odbc_.expect(" SELECT MAX(SRID) FROM INZA.SPATIAL_REF_SYS ");
    odbc_.row({c.maximum});
    odbc_.expect(
        " INSERT INTO INZA.SPATIAL_REF_SYS  (    srid,    auth_name,    auth_srid,    srtext  )  VALUES  (?, ?, ?, "
        "?) ");
    odbc_.binds({std::to_string(c.srid), "TULO", "500000", "UNKNOWN"});
    Ref ref("UNKNOWN");
    int32_t srid = -999;
    ASSERT_EQ(S_table_insert_spatial_reference_old(inst_, ref.ref, &srid), 0);
    EXPECT_EQ(srid, c.srid);
    // The leading empty line belongs to the MAX query, which binds nothing; the INSERT's
    // parameters follow it.
    EXPECT_EQ(new_params(), "\n1=" + std::to_string(c.srid) + ";2=TULO;3=500000;4=UNKNOWN;\n");
  }
}

TEST_F(NzSref, ColumnSridFromTheCatalogueOrItsFirstValue) {
  open_with(true);
  new_params();
  // Table and column names cannot be bound as parameters, so they stand in the text itself, folded
  // to upper case from gis.roads and shape.
  const std::string value_sql =
      " SELECT ST_SRID ( SHAPE )  FROM GIS.ROADS  WHERE SHAPE IS NOT NULL  AND NOT ST_IsEmpty ( SHAPE )  LIMIT 1 ";
  // No row is scripted for the geometry columns, so the search goes on to the first value that is
  // neither null nor empty. The 4326 found there is then looked up like any other SRID.
  odbc_.expect(kGeomColsSql);
  odbc_.binds({"GIS", "ROADS", "SHAPE"});
  odbc_.expect(value_sql.c_str());
  odbc_.row({"4326"});
  odbc_.expect(kNewLookupSql);
  odbc_.binds({"4326"});
  odbc_.row({"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", wkt_of(4326).c_str()});
  Ref ref;
  ASSERT_EQ(DB_table_get_coordref(inst_, nullptr, u"gis.roads", u"shape", 0, ref.ref), 0);
  EXPECT_EQ(ref.ref->srid, 4326);
  EXPECT_EQ(new_params(), "1=GIS;2=ROADS;3=SHAPE;\n\n1=4326;\n");
  // The names go unsized; a DBMS failure keeps the statement layer's own code.
  EXPECT_EQ(odbc_.last_bind().substr(0, 2), "0/");
  odbc_.expect(kGeomColsSql);
  odbc_.binds({"GIS", "ROADS", "SHAPE"});
  // SQLSTATE 42S02 becomes the code for a missing table, so a failed read is told apart from a
  // column without an entry.
  odbc_.fail("42S02", 0, "no such table");
  int32_t srid = 0;
  EXPECT_EQ(S_get_srid_from_geom_cols(inst_, u"GIS", u"ROADS", u"SHAPE", &srid), QO_TABLE_NOEXIST);
  // A name that is no name never reaches the SQL.
  EXPECT_EQ(S_get_srid_from_geometry(inst_, u"GIS", u"ROADS", u"SHAPE) FROM X; DROP", &srid), QO_INVALID_NAME);
  // Names too long for their parts are refused before any statement: cut, they would
  // read another column's reference.
  const std::u16string long_column(32, u's'), long_table = u"gis." + std::u16string(160, u'r');
  EXPECT_EQ(DB_table_get_coordref(inst_, nullptr, u"gis.roads", long_column.c_str(), 0, ref.ref), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_get_coordref(inst_, nullptr, long_table.c_str(), u"shape", 0, ref.ref), QO_NAME_TOO_LONG);
}

}  // namespace

// What a Netezza geometry column holds, sampled through Netezza's spatial functions: the
// shape type, SRID and dimensions of a table's or a query's column, a column's
// shape-type flags, and the extent with its z and m ranges.
#include <string>

#include "../nz_scripted.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"

namespace vyr::netezza {
// Scripts one sampling statement per probe and checks how its row is turned into type, SRID, flags
// or ranges. Two of the probed functions are not taken from a header but declared here, so their
// signatures must stay equal to the definitions. The tests also cover a sample that returns
// nothing, where a table's column falls back on the geometry catalogue and the flags probe reports
// 1.
int S_query_get_shape_properties(DB_INSTANCE* inst, const VYRWCHAR* query, const VYRWCHAR* column,
                                 int32_t* shape_type, int32_t* srid, int32_t* dimension);
// The position is a zero-based index into the record's columns, and the result is written to that
// column's shape_flags.
int S_table_get_spatial_col_eflags(DB_INSTANCE* inst, int32_t position, DB_TABLE_METADATA* metadata);
}  // namespace vyr::netezza

namespace {

using nztest::N;

std::string properties_sql(const std::string& g, const std::string& from) {
  return " SELECT    ( CASE ST_GeometryType ( " + g +
         " )      WHEN 'ST_POINT'           THEN 1      WHEN 'ST_LINESTRING'      THEN 2      WHEN 'ST_POLYGON'   "
         "      THEN 8      WHEN 'ST_MULTIPOINT'      THEN 257      WHEN 'ST_MULTILINESTRING' THEN 258      WHEN "
         "'ST_MULTIPOLYGON'    THEN 264      ELSE 0      END ) AS kx_type ,    ST_SRID ( " +
         g + " ) AS qo_srid ,    ( CASE ST_Is3D ( " + g +
         " )      WHEN 't' THEN 65536 /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE ST_IsMeasured ( " + g +
         " )      WHEN 't' THEN 524288 /* QO_MEASURED_TYPE_MASK */      ELSE 0      END ) AS shape_dims  FROM " + from +
         "  WHERE " + g + " IS NOT NULL  AND NOT ST_IsEmpty ( " + g + " )  LIMIT 1 ";
}

constexpr const char* kGeomColsSql =
    " SELECT srid  FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND "
    "f_geometry_column = ?  AND srid IS NOT NULL ";

class NzShapeProbe : public nztest::Scripted {
 protected:
  // Passes null for the results no test here looks at; e1 and e2 only give the call somewhere to
  // write.
  int shape_type(const char16_t* table, int32_t* type, int32_t* srid, int32_t* flags) {
    double e1[4], e2[4];
    return DB_table_get_shape_type(inst_, nullptr, table, u"SHAPE", type, srid, nullptr, flags, nullptr, e1, e2);
  }
};

TEST_F(NzShapeProbe, TableColumnSampledOrItsRegisteredSrid) {
  open_ready();
  const std::string sql = properties_sql("SHAPE", "EDITOR1.ROADS");
  struct Case {
    const char* what;
    std::vector<const char*> row;  // empty: no row
    const char* registered;        // the catalogue's answer when there is no row; null: none
    const char* fails;             // the catalogue lookup fails with this state
    int rc;
    int32_t type, srid, flags;
  };
  // With no shape to sample, the type and flags are 0 and the SRID is the registered one, or -998
  // when there is none. A failed lookup is an error and not taken as unregistered.
  const Case cases[] = {
      {"a 3D measured multi-line", {"258", "4326", "589824"}, nullptr, nullptr, 0, 258, 4326, 0x90000},
      {"nothing sampled, registered", {}, "3857", nullptr, 0, 0, 3857, 0},
      {"nothing sampled, nothing registered", {}, nullptr, nullptr, 0, 0, -998, 0},
      {"the catalogue cannot be read", {}, nullptr, "42S02", QO_TABLE_NOEXIST, 0, 0, 0},
  };
  for (const Case& c : cases) {
    odbc_.expect(sql.c_str());
    if (!c.row.empty()) odbc_.row(c.row);
    // The catalogue query is scripted only for an empty sample, since a sampled row already
    // carries its SRID.
    if (c.row.empty()) {
      odbc_.expect(kGeomColsSql);
      odbc_.binds({"EDITOR1", "ROADS", "SHAPE"});
      if (c.registered) odbc_.row({c.registered});
      if (c.fails) odbc_.fail(c.fails, 0, "no such table");
    }
    // Starting at -1 shows that the zeros expected below were really written by the call.
    int32_t type = -1, srid = -1, flags = -1;
    EXPECT_EQ(shape_type(u"roads", &type, &srid, &flags), c.rc) << c.what;
    // The results of a failed call are not compared; the zeros in that case only fill the struct.
    if (c.rc != 0) continue;
    EXPECT_EQ(type, c.type) << c.what;
    EXPECT_EQ(srid, c.srid) << c.what;
    EXPECT_EQ(flags, c.flags) << c.what;
  }
}

TEST_F(NzShapeProbe, QueryColumnIsSampledInsideTheQuery) {
  open_ready();
  // The caller's query becomes a derived table named ql, and the column is qualified with that
  // name throughout.
  odbc_.expect(properties_sql("ql.SHAPE", "( SELECT * FROM GIS.ROADS ) ql").c_str());
  odbc_.row({"8", "4326", "0"});
  int32_t type = -1, srid = -1, dims = -1;
  ASSERT_EQ(vyr::netezza::S_query_get_shape_properties(inst_, u"SELECT * FROM GIS.ROADS", u"SHAPE", &type, &srid,
                                                       &dims),
            0);
  EXPECT_EQ(type, 8);
  EXPECT_EQ(srid, 4326);
  // A query that would end the probe's statement is refused before any SQL.
  EXPECT_EQ(vyr::netezza::S_query_get_shape_properties(inst_, u"SELECT 1; DROP TABLE X", u"SHAPE", &type, &srid,
                                                       &dims),
            QO_INVALID_PARAM_VALUE);
}

TEST_F(NzShapeProbe, ShapeTypeFlagsOfAMetadataColumn) {
  open_ready();
  // Only the second column is named, so the probe must use position 1 to find SHAPE. The array is
  // on the stack and must not be freed through the record.
  DB_COLUMN_METADATA columns[2] = {};
  vyr::core::wcopy(columns[1].name, DB_COLUMN_NAME_LEN, u"SHAPE");
  DB_TABLE_METADATA m{};
  vyr::core::wcopy(m.owner, DB_METADATA_NAME_LEN, u"GIS");
  vyr::core::wcopy(m.table_name, DB_METADATA_TABLE_LEN, u"ROADS");
  m.columns = columns;
  m.column_count = 2;
  const std::string sql =
      " SELECT    CASE ST_GeometryType ( SHAPE )    WHEN 'ST_POINT'           THEN 2    WHEN 'ST_LINESTRING'      "
      "THEN 4    WHEN 'ST_POLYGON'         THEN 16    WHEN 'ST_MULTIPOINT'      THEN 262146    WHEN "
      "'ST_MULTILINESTRING' THEN 262148    WHEN 'ST_MULTIPOLYGON'    THEN 262160    ELSE 1    END ,    ST_Is3D ( "
      "SHAPE ) ,    ST_IsMeasured ( SHAPE )  FROM GIS.ROADS  WHERE SHAPE IS NOT NULL  AND NOT ST_IsEmpty ( SHAPE )  "
      "LIMIT 1 ";
  odbc_.expect(sql.c_str());
  // Polygon 16 with both dimension answers set gives 16 + 65536 + 524288, or 0x90010. These type
  // values differ from those of the properties probe, where a polygon is 8.
  odbc_.row({"16", "1", "1"});
  ASSERT_EQ(vyr::netezza::S_table_get_spatial_col_eflags(inst_, 1, &m), 0);
  EXPECT_EQ(columns[1].shape_flags, 0x90010);
  // The same statement now returns no row. The column still holds 0x90010 from the first call, so
  // the 1 expected below proves it was overwritten.
  odbc_.expect(sql.c_str());
  ASSERT_EQ(vyr::netezza::S_table_get_spatial_col_eflags(inst_, 1, &m), 0);
  EXPECT_EQ(columns[1].shape_flags, 1) << "no geometry to sample";
}

// The statement returns z as a pair and then m as a pair, but the result holds both minimums
// before both maximums. The row values 5, 6, 7, 8 therefore arrive as 5, 7, 6, 8.
TEST_F(NzShapeProbe, ExtentWithTheZAndMRanges) {
  open_ready();
  const std::string sql =
      " SELECT MIN(ST_MinX(SHAPE)),         MIN(ST_MinY(SHAPE)),         MAX(ST_MaxX(SHAPE)),         "
      "MAX(ST_MaxY(SHAPE)),         MIN(ST_MinZ(SHAPE)),         MAX(ST_MaxZ(SHAPE)),         MIN(ST_MinM(SHAPE)),  "
      "       MAX(ST_MaxM(SHAPE))  FROM GIS.ROADS  WHERE ST_NumPoints(SHAPE) != 0 ";
  struct Case {
    std::vector<const char*> row;
    double envelope[4];
    double zm[4];
  };
  // An empty range has its minimums above its maximums, so it cannot be mistaken for a real extent
  // such as a single point at 0.
  const double kEmpty[4] = {9.999e35, 9.999e35, -9.999e35, -9.999e35};
  const Case cases[] = {
      {{"1", "2", "3", "4", "5", "6", "7", "8"}, {1, 2, 3, 4}, {5, 7, 6, 8}},
      // A 2D column: the z/m range stays empty.
      {{"1", "2", "3", "4", nullptr, nullptr, nullptr, nullptr}, {1, 2, 3, 4},
       {kEmpty[0], kEmpty[1], kEmpty[2], kEmpty[3]}},
  };
  for (const Case& c : cases) {
    odbc_.expect(sql.c_str());
    odbc_.row(c.row);
    double envelope[4], zm[4];
    ASSERT_EQ(DB_table_get_spatial_extent(inst_, nullptr, u"gis.roads", u"SHAPE", 0, 0, envelope, zm), 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(envelope[i], c.envelope[i]) << i;
      EXPECT_DOUBLE_EQ(zm[i], c.zm[i]) << i;
    }
  }
}

}  // namespace

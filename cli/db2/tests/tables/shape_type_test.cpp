// The shape type of a table's spatial column and of a client's query's one spatial
// column, sampled from one non-empty shape, with the srid the Spatial Extender
// registered when there is none.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Builds the sampling statement in which the column may be plain or qualified and the source may
// be a table or a parenthesised query with its correlation name. Null and empty shapes are
// filtered out, so a column that holds nothing else yields no row. The last result adds two flags:
// a shape with both Z and measures gives 65536 + 524288 = 589824.
std::string st_sample(const std::string& column, const std::string& from) {
  return " SELECT    DB2GSE.VyrEntity ( " + column + " ) AS kx_type ,    DB2GSE.ST_SRID ( " + column +
         " ) AS qo_srid ,    ( CASE DB2GSE.ST_Is3D ( " + column +
         " )      WHEN 1 THEN 65536 /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE DB2GSE.ST_IsMeasured ( " +
         column + " )      WHEN 1 THEN 524288 /* QO_MEASURED_TYPE_MASK */      ELSE 0      END ) AS shape_dims  FROM " +
         from + "  WHERE " + column + " IS NOT NULL  AND DB2GSE.ST_IsEmpty ( " + column +
         " ) != 1  FETCH FIRST 1 ROW ONLY ";
}
constexpr const char* kStGeocol =
    " SELECT SRS_ID  FROM GISDB.DB2GSE.ST_GEOMETRY_COLUMNS  WHERE TABLE_SCHEMA = ?  AND TABLE_NAME = ?  AND "
    "COLUMN_NAME = ?  AND SRS_ID IS NOT NULL ";
constexpr const char* kStQuery = "SELECT OBJECTID, SHAPE FROM GIS.ROADS";

class Db2ShapeType : public db2test::Db2OpenTest {
 protected:
  // The instance borrows config_ from this fixture, so TearDown takes the pointer back before the
  // base fixture's teardown runs.
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    inst_->server_config = &config_;
    ASSERT_EQ(db_coordref_create_with_text(&ref_, 1024), 0);
  }
  void TearDown() override {
    db_coordref_free_with_text(ref_);
    inst_->server_config = nullptr;
    Db2OpenTest::TearDown();
  }
  // A null entity scripts the three result columns without a row, which is the answer for a column
  // with no usable shape. Otherwise the row always carries srid 4326 and 65536, the
  // three-dimensional flag alone.
  void expect_sample(const std::string& sql, const char* entity) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().column("KX_TYPE", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("QO_SRID", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("SHAPE_DIMS", SQL_INTEGER, 10, 0, true);
    if (entity) scripted_db2().row({entity, "4326", "65536"});
  }
  // A null srid scripts an empty answer, so neither a shape nor a registration supplies the
  // reference.
  void expect_geocol(const char* owner, const char* srid) {
    scripted_db2().expect(kStGeocol);
    scripted_db2().binds({owner, "ROADS", "SHAPE"});
    scripted_db2().column("SRS_ID", SQL_INTEGER, 10, 0, false);
    if (srid) scripted_db2().row({srid});
  }
  // The client's query as DB2 prepares and describes it.
  void expect_query(const char* sql, int geometries) {
    scripted_db2().expect(sql);
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    // The first geometry is named SHAPE and the next SHAPE2, so a count of 2 gives distinct names
    // and a count of 0 leaves OBJECTID alone.
    for (int i = 0; i < geometries; ++i) {
      const char* name = i ? "SHAPE2" : "SHAPE";
      scripted_db2().column(name, -98, 1048576, 0, true);
      scripted_db2().column_type_name(name, "DB2GSE.ST_MULTILINESTRING");
    }
  }
  DB_SERVER_CONFIG config_{};
  // GoogleTest runs TearDown even when the ASSERT in SetUp fails, so the pointer starts null
  // rather than indeterminate.
  KxCoordRef* ref_ = nullptr;
};

TEST_F(Db2ShapeType, ATableColumnIsSampledAndWithoutAShapeTakesItsRegisteredSrid) {
  struct Case {
    const char* table;   // as the client names it
    const char* owner;   // as it is looked up
    const char* entity;  // the sampled shape's, null: none
    const char* registered;
    int32_t want_type, want_srid, want_dims;
  };
  // A bare name is looked up under the connected user, and a lower-case one in upper case. The
  // first case takes everything from the sample; the second has no shape and takes srid 26 from
  // the registration; the third has neither and ends at -998.
  const Case cases[] = {
      {"ROADS", "EDITOR1", "4", nullptr, 4, 4326, 0x10000},
      {"gis.roads", "GIS", nullptr, "26", 0, 26, 0},
      {"gis.roads", "GIS", nullptr, nullptr, 0, -998, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    expect_sample(st_sample("SHAPE", std::string(c.owner) + ".ROADS"), c.entity);
    // The registration is asked only when the sample returned no row.
    if (!c.entity) expect_geocol(c.owner, c.registered);
    // Each start value differs from the expected one, so an output the call leaves untouched fails
    // its check.
    int32_t type = -1, srid = 0, cs_kind = -1, flags = -1, dims = -1;
    double env[4] = {}, env2[4] = {};
    ASSERT_EQ(DB_table_get_shape_type(inst_, u"EDITOR1", vyr::core::widen(c.table).c_str(), u"shape", &type, &srid,
                                      &cs_kind, &flags, &dims, env, env2),
              0);
    EXPECT_EQ(type, c.want_type);
    EXPECT_EQ(srid, c.want_srid);
    // The sampled dimension mask comes back in flags; dims is a separate output and stays 2 even
    // for the three-dimensional sample.
    EXPECT_EQ(flags, c.want_dims);
    EXPECT_EQ(cs_kind, 0);
    EXPECT_EQ(dims, 2);
    // The array starts as zeros, and 0 > 0 is false, so the call itself must have written the
    // inverted bounds.
    EXPECT_GT(env[0], env[2]) << "an empty envelope";
  }
}

TEST_F(Db2ShapeType, AQuerysOneSpatialColumnIsSampledWithinTheQuery) {
  expect_query(kStQuery, 1);
  // The client's text becomes a derived table named ql, and the sampled column is qualified with
  // that name.
  expect_sample(st_sample("ql.SHAPE", std::string("( ") + kStQuery + " ) ql"), "8");
  // With a sampled srid of 4326, a third statement reads the offsets and scales that fill the
  // caller's reference; x_offset -180 arrives as falsex.
  scripted_db2().expect(
      " SELECT    x_offset,    y_offset,    x_scale,    z_offset,    z_scale,    m_offset,    m_scale,    definition  "
      "FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE srs_id = ? ");
  scripted_db2().binds({"4326"});
  scripted_db2().row({"-180", "-90", "1000000", "0", "1", "0", "1", "UNKNOWN"});
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t type = 0, kind = 0, srid = 0, dims = 0;
  ASSERT_EQ(DB_query_get_shape_type(inst_, nullptr, vyr::core::widen(kStQuery).c_str(), &count, &defs, &type, &kind,
                                    &srid, &dims, ref_),
            0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
  EXPECT_EQ(type, 8);
  EXPECT_EQ(kind, 5) << "a Spatial Extender column";
  EXPECT_EQ(srid, 4326);
  EXPECT_EQ(dims, 0x10000);
  EXPECT_EQ(ref_->srid, 4326);
  EXPECT_EQ(ref_->falsex, -180);
  std::free(defs);
}

TEST_F(Db2ShapeType, AQueryWithoutOneSpatialColumnOrWithoutAShapeGetsTheDefaultReference) {
  struct Case {
    int geometries;
    bool sampled;
    int result;
  };
  // Zero or two geometries stop after the describe with an error, so no sample is scripted. One
  // geometry without a shape succeeds, and no registered srid is looked up for it.
  const Case cases[] = {{0, false, QO_NO_SPATIAL_COLUMN}, {2, false, QO_MULTIPLE_SPATIAL_COLUMNS}, {1, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometries);
    const std::string sql = c.geometries == 2 ? "SELECT OBJECTID, SHAPE, SHAPE2 FROM GIS.ROADS" : kStQuery;
    expect_query(sql.c_str(), c.geometries);
    if (c.sampled) expect_sample(st_sample("ql.SHAPE", "( " + sql + " ) ql"), nullptr);
    // A leftover value shows that the reference is reset to -998 on the error results as well as
    // on success.
    ref_->srid = 7;
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    int32_t type = -1, kind = 0, srid = 0, dims = -1;
    EXPECT_EQ(DB_query_get_shape_type(inst_, nullptr, vyr::core::widen(sql).c_str(), &count, &defs, &type, &kind,
                                      &srid, &dims, ref_),
              c.result);
    EXPECT_EQ(ref_->srid, -998);
    EXPECT_EQ(srid, -998);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(dims, 0);
    std::free(defs);
  }
}

// No statement is scripted here: the semicolon in the text is enough for the refusal, and no
// column definitions are handed out.
TEST_F(Db2ShapeType, AQueryTextThatIsMoreThanOneStatementIsRefusedBeforeAnySql) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t type = 0, kind = 0, srid = 0, dims = 0;
  EXPECT_NE(DB_query_get_shape_type(inst_, nullptr, u"SELECT SHAPE FROM GIS.ROADS; DROP TABLE GIS.ROADS", &count,
                                    &defs, &type, &kind, &srid, &dims, ref_),
            0);
  EXPECT_EQ(defs, nullptr);
}

}  // namespace

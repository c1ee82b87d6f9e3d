// A spatial column's shape properties on z/OS: one non-empty shape sampled with Z values
// and measures told by ST_MINZ and ST_MINM, the registered srid (or -998) without one;
// a bare table's spatial index asked of the Spatial Extender's ST_create_index with the
// caller's or the measured grid sizes, 100, 0, 0 where nothing can be measured, and no
// CREATE INDEX or statistics of the back-end's own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "layers/db2_spatial_index.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Checks how a column's type, srid and dimensions are found and how a spatial index is asked for.
// This sample query comes first; the registered srid is looked up only when it returns no row; an
// index without given sizes then needs the table's envelope before the procedure is called. The
// fixture's methods queue these steps in that same order. The sample adds 65536 for Z values and
// 524288 for measures, so a shape with both gives 589824, which is 0x90000.
constexpr const char* kSample =
    " SELECT    DB2GSE.VyrEntity ( SHAPE ) AS kx_type ,    DB2GSE.ST_SRID ( SHAPE ) AS qo_srid ,    ( CASE      WHEN "
    "DB2GSE.ST_MINZ ( SHAPE ) IS NOT NULL THEN 65536 /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE      "
    "WHEN DB2GSE.ST_MINM ( SHAPE ) IS NOT NULL THEN 524288 /* QO_MEASURED_TYPE_MASK */      ELSE 0    END ) AS "
    "shape_dims  FROM GIS.ROADS  WHERE SHAPE IS NOT NULL  AND DB2GSE.ST_IsEmpty ( SHAPE ) != 1  FETCH FIRST 1 ROW "
    "ONLY ";
constexpr const char* kRegistered =
    " SELECT SRS_ID  FROM GISDB.DB2GSE.ST_GEOMETRY_COLUMNS  WHERE TABLE_SCHEMA = ?  AND TABLE_NAME = ?  AND "
    "COLUMN_NAME = ?  AND SRS_ID IS NOT NULL ";
constexpr const char* kCreateIndex = "call sysproc.ST_create_index (?,?,?,?,?,?,?,?,?,?,?)";

// A fixed number makes the index name predictable: it is the 17 in GIS_ROADS_shape_17_SIDX.
int32_t sx_number() { return 17; }

class Db2ZosSpatialProperties : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    // Without the engine's tables no layer is asked for.
    kept_system_tables_ = inst_->has_system_tables;
    inst_->has_system_tables = 0;
    vyr::db2::db_spatial_index_set_number_source(sx_number);
  }
  void TearDown() override {
    // Both settings are undone before the base TearDown, since the second one writes to the
    // instance that the base fixture provides.
    vyr::db2::db_spatial_index_set_number_source(nullptr);
    inst_->has_system_tables = kept_system_tables_;
    Db2OpenTest::TearDown();
  }
  // An empty row means a result that has its columns but no rows, as when the table holds no
  // usable shape; that is not the same as a row of nulls.
  void expect_sample(std::vector<const char*> row) {
    scripted_db2().expect(kSample);
    for (const char* c : {"KX_TYPE", "QO_SRID", "SHAPE_DIMS"}) scripted_db2().column(c, SQL_INTEGER, 10, 0, true);
    if (!row.empty()) scripted_db2().row(row);
  }
  // Null queues a result without rows, a column that isn't registered; the srid then becomes -998.
  void expect_registered(const char* srid) {
    scripted_db2().expect(kRegistered);
    scripted_db2().binds({"GIS", "ROADS", "SHAPE"});
    scripted_db2().column("SRS_ID", SQL_INTEGER, 10, 0, false);
    if (srid) scripted_db2().row({srid});
  }
  // Sizes must hold three entries: with the six values before them and the two outputs after, they
  // fill the procedure's eleven markers. The outputs are numbered from 1, so 10 is the return code
  // and 11 the message.
  void expect_index(const std::vector<std::string>& sizes, const char* code) {
    // The column is bound in upper case, but the index name keeps the caller's spelling, so both
    // forms appear in one call.
    std::vector<std::string> binds = {"GIS", "ROADS", "SHAPE", "GIS", std::string("GIS_ROADS_") + column_ + "_17_SIDX", "<null>"};
    binds.insert(binds.end(), sizes.begin(), sizes.end());
    binds.push_back("<out>");
    binds.push_back("<out>");
    scripted_db2().expect(kCreateIndex);
    scripted_db2().binds(binds);
    scripted_db2().output(10, code);
    scripted_db2().output(11, "");
  }
  int32_t kept_system_tables_ = 0;
  std::string column_ = "shape";  // the index is named after the column as the caller writes it
};

TEST_F(Db2ZosSpatialProperties, AColumnIsSampledWithZosDimensionsAndWithoutAShapeTakesItsRegisteredSrid) {
  struct Case {
    const char* name;
    std::vector<const char*> sampled;  // empty: no shape
    const char* registered;            // null: none
    int32_t type, srid, dims;
  } cases[] = {
      {"a shape", {"8", "4326", "589824"}, nullptr, 8, 4326, 0x90000},
      {"no shape, registered", {}, "4326", 0, 4326, 0},
      {"no shape, none registered", {}, nullptr, 0, -998, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_sample(c.sampled);
    // With a sampled shape no second query is queued, because the srid comes from the shape
    // itself.
    if (c.sampled.empty()) expect_registered(c.registered);
    // The -1 start values differ from every expected result, so an output that was never written
    // can't pass.
    int32_t type = -1, srid = -1, cs_kind = 0, dims = -1, index_dims = 0;
    double envelope[4] = {}, envelope2[4] = {};
    ASSERT_EQ(DB_table_get_shape_type(inst_, u"GIS", u"roads", u"shape", &type, &srid, &cs_kind, &dims, &index_dims,
                                      envelope, envelope2),
              0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(srid, c.srid);
    EXPECT_EQ(dims, c.dims);
  }
  EXPECT_EQ(scripted_db2().statements().find("ST_Is3D"), std::string::npos);
}

TEST_F(Db2ZosSpatialProperties, ABareTablesIndexIsAskedOfTheExtendersProcedureWithTheCallersSizes) {
  // The call is the only thing queued: with sizes from the caller nothing is sampled or measured.
  // The third size is 0 because info is zeroed and only two sizes are set.
  expect_index({"1.5", "2", "0"}, "0");
  SPATIAL_INDEX_INFO info{};
  info.gsize1 = 1.5, info.gsize2 = 2;
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"gis.roads", u"shape", &info), 0);
  // An index already there is taken as made.
  expect_index({"1.5", "2", "0"}, "-219");
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"gis.roads", u"shape", &info), 0);
  const std::string sent = scripted_db2().statements();
  EXPECT_EQ(sent.find("EXTEND USING"), std::string::npos);
  EXPECT_EQ(sent.find("RUNSTATS"), std::string::npos);
}

TEST_F(Db2ZosSpatialProperties, ATableWithoutShapesGetsGridSize100) {
  expect_sample({});
  expect_registered("4326");
  // No shape: no envelope to measure.
  scripted_db2().expect("SELECT min(DB2GSE.ST_MinX(GIS.ROADS.SHAPE)),min(DB2GSE.ST_MinY(GIS.ROADS.SHAPE)),"
                        "max(DB2GSE.ST_MaxX(GIS.ROADS.SHAPE)),max(DB2GSE.ST_MaxY(GIS.ROADS.SHAPE)),"
                        "min(DB2GSE.ST_MinZ(GIS.ROADS.SHAPE)),max(DB2GSE.ST_MaxZ(GIS.ROADS.SHAPE)) FROM GIS.ROADS");
  for (const char* c : {"1", "2", "3", "4", "5", "6"}) scripted_db2().column(c, SQL_DOUBLE, 15, 0, true);
  // Aggregates without GROUP BY return one row even when there is nothing to aggregate, so a table
  // without shapes shows up as six nulls, not as a missing row. The sizes then fall back to 100,
  // 0, 0.
  scripted_db2().row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  // This test passes the column in upper case, so the expected name becomes
  // GIS_ROADS_SHAPE_17_SIDX.
  column_ = "SHAPE";
  expect_index({"100", "0", "0"}, "0");
  EXPECT_EQ(DB_table_create_spatial_index(inst_, u"roads", u"SHAPE"), 0);
}

}  // namespace

// Spatial indexes of bare DB2 tables: the generated name and its cut table part, the grid
// index's text with the caller's sizes followed by the table's statistics, an existing
// index taken as made, a first size of 0 measured from the shapes, refusals before
// anything is sent (names, another owner's table).
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "layers/db2_spatial_index.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace {

using db2test::scripted_db2;

// A fixed number makes the generated names predictable: it is the 17 in GIS_ROADS_shape_17_SIDX,
// so the tests can spell out the whole CREATE INDEX text.
int32_t sx_number() { return 17; }

// Each test runs on a connection opened as GIS, which is why a bare ROADS and gis.roads both end
// in statistics for "GIS"."ROADS". The fixture changes two things that must be undone afterwards:
// the instance's system-table flag and the number source.
class Db2SpatialIndex : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    // Without the engine's tables no layer is asked for.
    kept_system_tables_ = inst_->has_system_tables;
    inst_->has_system_tables = 0;
    vyr::db2::db_spatial_index_set_number_source(sx_number);
  }
  void TearDown() override {
    // The setter takes no instance, so the stub would stay in place for later tests if it were not
    // cleared here.
    vyr::db2::db_spatial_index_set_number_source(nullptr);
    // The base TearDown has to come last, since inst_ is still written here.
    inst_->has_system_tables = kept_system_tables_;
    Db2OpenTest::TearDown();
  }
  // The struct starts zeroed, so coordref stays null unless a test fills it in. An empty name asks
  // for a generated one; a name such as u"rix" appears in the SQL as given.
  static SPATIAL_INDEX_INFO sizes(double g1, double g2, double g3, const char16_t* name = u"") {
    SPATIAL_INDEX_INFO info{};
    info.gsize1 = g1, info.gsize2 = g2, info.gsize3 = g3;
    vyr::core::wcopy(info.index_name, DB_SPATIAL_INDEX_NAME_LEN, name);
    return info;
  }
  int32_t kept_system_tables_ = 0;
  // Queues the statistics call that follows a successful CREATE INDEX, so call it after queuing
  // that statement. The bound text has the owner and table quoted and in upper case, even when the
  // caller wrote gis.roads. With a state, the call fails with that SQLSTATE.
  void expect_runstats(const char* state = nullptr) {
    scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
    scripted_db2().binds({"RUNSTATS ON TABLE \"GIS\".\"ROADS\" WITH DISTRIBUTION AND DETAILED INDEXES ALL"});
    if (state) scripted_db2().fail(state, -2306, "the table does not exist");
  }
};

TEST(Db2SpatialIndexName, TheTablePartIsCutOnlyWhenTheNameWouldReach124) {
  const std::u16string owner(40, u'O'), column(40, u'C');
  const std::u16string table33(33, u'T'), table30(30, u'T');
  struct Case {
    std::u16string table;
    std::u16string table_part;
  };
  // 40 + 33 + 40 + 7 ("17_SIDX") = 120: whole; 40 + 37 + 40 + 7 = 124: cut to 32.
  for (const Case& c : {Case{table33, table33}, Case{std::u16string(37, u'T'), std::u16string(32, u'T')},
                        Case{table30, table30}}) {
    // The sums above leave out the three joining underscores. The 33-character table gives a name
    // of 123 characters; the 37-character one would give 127 and comes to 122 once its table part
    // is cut to 32.
    EXPECT_EQ(vyr::db2::db_spatial_index_make_name(owner, c.table, column, 17),
              owner + u"_" + c.table_part + u"_" + column + u"_17_SIDX");
  }
  EXPECT_EQ(vyr::db2::db_spatial_index_make_name(u"GIS", u"ROADS", u"SHAPE", 0), u"GIS_ROADS_SHAPE_0_SIDX");
}

TEST_F(Db2SpatialIndex, ABareTablesIndexTakesTheCallersSizesThenItsStatistics) {
  struct Case {
    double g1;
    const char* sizes;
  };
  // Only a first size of 0 asks for measured sizes: -1.5 goes to the DBMS as given.
  for (const Case& c : {Case{1.5, "1.500000e+00, 2.000000e+00, 0.000000e+00"},
                        Case{-1.5, "-1.500000e+00, 2.000000e+00, 0.000000e+00"}}) {
    SCOPED_TRACE(c.g1);
    // Only the owner and table parts of the index name are in upper case. The column part and the
    // names after ON keep the caller's spelling.
    const std::string sql = "CREATE INDEX GIS_ROADS_shape_17_SIDX ON gis.roads ( shape )  EXTEND USING "
                            "db2gse.spatial_index (" + std::string(c.sizes) + ") ";
    scripted_db2().expect(sql.c_str());
    expect_runstats();
    // The transaction log grows across both passes, so the search starts at this mark; otherwise
    // the first pass's commit could satisfy the second.
    const size_t mark = scripted_db2().transactions().size();
    const SPATIAL_INDEX_INFO info = sizes(c.g1, 2, 0);
    EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"gis.roads", u"shape", &info), 0);
    EXPECT_NE(scripted_db2().transactions().substr(mark).find("commit " + std::to_string(primary_) + ";"),
              std::string::npos)
        << "the index is committed";
  }
}

TEST_F(Db2SpatialIndex, AFirstSizeOf0IsMeasuredFromTheShapesEnvelopes) {
  scripted_db2().expect(
      " SELECT    DB2GSE.VyrEntity ( SHAPE ) AS kx_type ,    DB2GSE.ST_SRID ( SHAPE ) AS qo_srid ,    ( CASE "
      "DB2GSE.ST_Is3D ( SHAPE )      WHEN 1 THEN 65536 /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE "
      "DB2GSE.ST_IsMeasured ( SHAPE )      WHEN 1 THEN 524288 /* QO_MEASURED_TYPE_MASK */      ELSE 0      END ) AS "
      "shape_dims  FROM GIS.ROADS  WHERE SHAPE IS NOT NULL  AND DB2GSE.ST_IsEmpty ( SHAPE ) != 1  FETCH FIRST 1 ROW "
      "ONLY ");
  scripted_db2().column("KX_TYPE", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("QO_SRID", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("SHAPE_DIMS", SQL_INTEGER, 10, 0, true);
  scripted_db2().row({"4", "7", "0"});  // lines: no density estimate
  scripted_db2().expect("SELECT DB2GSE.ST_MinX(shape),DB2GSE.ST_MinY(shape),DB2GSE.ST_MaxX(shape),"
                        "DB2GSE.ST_MaxY(shape) FROM GIS.ROADS WHERE shape IS NOT NULL");
  for (const char* c : {"1", "2", "3", "4"}) scripted_db2().column(c, SQL_DOUBLE, 15, 0, false);
  // Each row is MinX, MinY, MaxX, MaxY, so these are four upright lines of width 0 and height 50.
  // The index expected below gets 150 as its first size, and the other two stay 0.
  for (const char* x : {"0", "100", "200", "300"}) scripted_db2().row({x, "0", x, "50"});
  scripted_db2().expect("CREATE INDEX GIS_ROADS_shape_17_SIDX ON gis.roads ( shape )  EXTEND USING "
                        "db2gse.spatial_index (1.500000e+02, 0.000000e+00, 0.000000e+00) ");
  expect_runstats();
  SPATIAL_INDEX_INFO info = sizes(0, 0, 0);
  // The test creates this coordinate reference and still owns it after the call, so it frees it
  // itself.
  ASSERT_EQ(db_coordref_create_with_text(&info.coordref, 64), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(info.coordref, 0, 0, 10, 0, 1, 0, 1), 0);
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"gis.roads", u"shape", &info), 0);
  db_coordref_free_with_text(info.coordref);
}

TEST_F(Db2SpatialIndex, AnExistingIndexIsTakenAsMadeAndAFailedRunstatsIsTheAnswer) {
  // Both are SQLSTATEs for an object that already exists, the first from ODBC and the second from
  // DB2. No statistics call is queued for either.
  for (const char* state : {"42S11", "42710"}) {
    SCOPED_TRACE(state);
    scripted_db2().expect("CREATE INDEX rix ON ROADS ( SHAPE )  EXTEND USING db2gse.spatial_index (1.000000e+00, "
                          "0.000000e+00, 0.000000e+00) ");
    scripted_db2().fail(state, -601, "exists");
    const SPATIAL_INDEX_INFO info = sizes(1, 0, 0, u"rix");
    EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"ROADS", u"SHAPE", &info), 0);
  }
  scripted_db2().expect("CREATE INDEX rix ON ROADS ( SHAPE )  EXTEND USING db2gse.spatial_index (1.000000e+00, "
                        "0.000000e+00, 0.000000e+00) ");
  expect_runstats("42704");
  const SPATIAL_INDEX_INFO info = sizes(1, 0, 0, u"rix");
  // CREATE INDEX succeeded here, yet the caller still gets an error: a nonzero result does not
  // mean that the index is absent.
  EXPECT_NE(DB_table_create_spatial_index_with_info(inst_, u"ROADS", u"SHAPE", &info), 0);
}

TEST_F(Db2SpatialIndex, NamesThatAreNoIdentifiersAndAnotherOwnersTableSendNothing) {
  // Opening the connection may already have sent statements, so the final check compares with this
  // snapshot and not with an empty log.
  const std::string opened = scripted_db2().statements();
  const SPATIAL_INDEX_INFO info = sizes(1, 0, 0);
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"ROADS; DROP TABLE X", u"SHAPE", &info),
            QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"ROADS", u"SH\nAPE", &info), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_spatial_index(inst_, u"ROADS", u""), QO_INVALID_NAME);
  // The connection is GIS, so the owner ann in the table name is enough for the refusal, with no
  // query to the DBMS.
  EXPECT_EQ(DB_table_rebuild_spatial_index(inst_, u"ann.roads", u"SHAPE"), QO_NOT_OWNER);
  EXPECT_EQ(scripted_db2().statements(), opened);
}

}  // namespace

// History copies over the scripted client: the four copies of block-table rasters with
// their markers bound by name, LONG RAW data turned into BLOBs, the repeatable update
// copy leaving out rasters the history has, and nothing for ST_Raster and GeoRaster.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster_store/ora_raster_column.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// Fixture for copying rasters from business table GIS.IMAGES to its history table GIS.IMAGES_H.
// Both raster columns are seeded in the cache, so the tests script the copy statements alone and
// no catalogue read.
class OraRasterHistoryTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    // A constant stamp keeps the seeded entries current; a changing one would send the column
    // lookups to the DBMS, where no answer is scripted.
    inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
    business = reg(31, u"IMAGES");
    history = reg(32, u"IMAGES_H");
  }
  void TearDown() override {
    // The cache belongs to inst, so it is released before the base fixture tears down.
    db_rastercolumn_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  static DB_REGINFO reg(int32_t id, const char16_t* table) {
    DB_REGINFO r{};
    r.registration_id = id;
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
    return r;
  }
  // Seeds column 5 for the business table and column 6 for the history table; these ids become the
  // suffixes of the side tables, as in VYR_BLK_5 and VYR_BLK_6.
  void columns(int32_t kind, int32_t history_kind) {
    // Emptying the cache first lets a test call this again with other kinds without meeting the
    // earlier entries.
    db_rastercolumn_cache_free(&inst);
    for (auto [id, table, k] : {std::tuple{5, u"IMAGES", kind}, std::tuple{6, u"IMAGES_H", history_kind}}) {
      QO_RASTERCOLUMN c{};
      c.rastercolumn_id = id;
      vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
      vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, table);
      vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
      // The storage kind sits above the low 16 bits of the mask: kind 1 gives 65536, kind 0 gives
      // 0.
      c.rastercolumn_mask = k << 16;
      ASSERT_EQ(db_rastercolumn_cache_add(&inst, &c, 1), 0);
    }
  }
  DB_REGINFO business{}, history{};
};

TEST_F(OraRasterHistoryTest, FirstCopy) {
  // Source kind 0 with history kind 1 is the pair that needs to_lob on the data columns. Oracle
  // refuses a LONG RAW column in a plain INSERT ... SELECT *, so those two copies list their
  // columns.
  columns(0, 1);
  const std::string src = "GIS.IMAGES v WHERE v.state = :source_state_id AND v.lineage = :source_lineage_name";
  const std::string rasters = "raster_id IN (SELECT IMG FROM " + src + ")";
  // Auxiliary and block rows are keyed by band, so their filter goes through the source band table
  // to reach the raster ids.
  const std::string bands = "rasterband_id IN (SELECT rasterband_id FROM GIS.VYR_BND_5 WHERE " + rasters + ")";
  const std::vector<std::string> binds = {":source_state_id 3/8=40", ":source_lineage_name 3/8=7"};
  for (const std::string& sql :
       {"INSERT INTO GIS.VYR_RAS_6 SELECT * FROM GIS.VYR_RAS_5 WHERE " + rasters,
        "INSERT INTO GIS.VYR_BND_6 SELECT * FROM GIS.VYR_BND_5 WHERE " + rasters,
        "INSERT INTO GIS.VYR_AUX_6 SELECT rasterband_id, type, to_lob(object) FROM GIS.VYR_AUX_5 WHERE " + bands,
        "INSERT INTO GIS.VYR_BLK_6 SELECT rasterband_id, rrd_factor, row_nbr, col_nbr, to_lob(block_data) FROM "
        "GIS.VYR_BLK_5 WHERE " + bands}) {
    script.expect(sql.c_str());
    script.binds(binds);
  }
  dbRasterColumn op(&inst, nullptr);
  EXPECT_EQ(op.createHistory(business, history, vyr::core::widen(src), 40, 7), 0);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

TEST_F(OraRasterHistoryTest, UpdateCopySkipsWhatTheHistoryHas) {
  // With equal kinds the data columns need no conversion, and all four copies use SELECT *.
  columns(1, 1);
  const std::string q =
      "FROM GIS.A31 a WHERE a.lineage = :lineage_name1 AND a.state = :state_id1 AND a.start = :start_id1 UNION SELECT "
      "IMG FROM GIS.D31 d WHERE d.start = :start_id2 AND d.state = :state_id2 AND d.lineage = :lineage_name2";
  const std::string named = "raster_id IN (SELECT IMG " + q + ")";
  const std::string bands = "rasterband_id IN (SELECT rasterband_id FROM GIS.VYR_BND_5 WHERE " + named +
                            " AND raster_id NOT IN (SELECT raster_id FROM GIS.VYR_BND_6))";
  // Each lineage's own values: the stretch's two lineages differ.
  const std::vector<std::string> binds = {":lineage_name1 3/8=7", ":state_id1 3/8=40", ":start_id1 3/8=3",
                                          ":start_id2 3/8=5",     ":state_id2 3/8=44", ":lineage_name2 3/8=9"};
  // Bands are copied last because the auxiliary and block filters skip rasters already in
  // VYR_BND_6. Were the bands inserted first, the new rasters would count as present and their
  // blocks would be left out.
  for (const std::string& sql :
       {"INSERT INTO GIS.VYR_RAS_6 SELECT * FROM GIS.VYR_RAS_5 WHERE " + named +
            " AND raster_id NOT IN (SELECT raster_id FROM GIS.VYR_RAS_6)",
        "INSERT INTO GIS.VYR_AUX_6 SELECT * FROM GIS.VYR_AUX_5 WHERE " + bands,
        "INSERT INTO GIS.VYR_BLK_6 SELECT * FROM GIS.VYR_BLK_5 WHERE " + bands,
        "INSERT INTO GIS.VYR_BND_6 SELECT * FROM GIS.VYR_BND_5 WHERE " + named +
            " AND raster_id NOT IN (SELECT raster_id FROM GIS.VYR_BND_6)"}) {
    script.expect(sql.c_str());
    script.binds(binds);
  }
  dbRasterColumn op(&inst, nullptr);
  // The values are listed in another order than the markers appear in the text, so a match by
  // position would fail: the fourth marker is :start_id2 with 5, while the fourth value here is 9.
  EXPECT_EQ(op.updateHistory(business, history, vyr::core::widen(q),
                             {{":lineage_name1", 7}, {":state_id1", 40}, {":start_id1", 3}, {":lineage_name2", 9},
                              {":state_id2", 44}, {":start_id2", 5}}),
            0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The kinds whose values carry their data copy nothing, either way.
TEST_F(OraRasterHistoryTest, ValueKindsCopyNothing) {
  for (int32_t kind : {2, 3}) {
    SCOPED_TRACE(kind);
    columns(kind, kind);
    dbRasterColumn op(&inst, nullptr);
    EXPECT_EQ(op.createHistory(business, history, u"GIS.IMAGES v", 1, 1), 0);
    EXPECT_EQ(op.updateHistory(business, history, u"FROM GIS.A31 a", {}), 0);
  }
  // Neither kind may reach the DBMS, not even for a statement that would copy zero rows.
  EXPECT_EQ(script.counts().executes, 0);
}

}  // namespace

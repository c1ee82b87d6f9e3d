// Raster and band rows over the scripted client: the texts and binds with their NULL
// and date rules, a duplicate key as its product code, a missing band refused rather
// than read as a zero record, the band list grown past its first room, tile windows
// halved per level and worked off in committed runs of rows outside a user transaction
// (one statement per level inside one), a one-pixel band's delete reaching its level-0
// tile, and auxiliary objects written and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "raster_store/ora_geor_edit.h"
#include "raster_store/ora_raster_column.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/raster.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"
#include "ora_raster_script.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

const char* kUpdateWindow =
    "UPDATE GIS.VYR_BLK_5 SET rasterband_id = -rasterband_id WHERE rasterband_id = :rasterband_id AND rrd_factor = "
    ":rrd_factor AND row_nbr >= :min_row_nbr AND row_nbr <= :max_row_nbr AND col_nbr >= :min_col_nbr AND col_nbr <= "
    ":max_col_nbr";
const char* kDeleteWindow =
    "DELETE /*+ INDEX (GIS.VYR_BLK_5 VYR_BLK_5_UK) */ FROM GIS.VYR_BLK_5 WHERE rasterband_id = :rasterband_id AND "
    "rrd_factor = :rrd_factor AND row_nbr >= :min_row_nbr AND row_nbr <= :max_row_nbr AND col_nbr >= :min_col_nbr AND "
    "col_nbr <= :max_col_nbr";
const char* kBandSelect =
    "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
    "band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM GIS.VYR_BND_5";

std::vector<std::string> window(int band, int level, int r0, int r1, int c0, int c1) {
  auto n = [](int v) { return std::to_string(v); };
  return {":rasterband_id 3/4=" + n(band), ":rrd_factor 3/4=" + n(level), ":min_row_nbr 3/4=" + n(r0),
          ":max_row_nbr 3/4=" + n(r1),     ":min_col_nbr 3/4=" + n(c0),   ":max_col_nbr 3/4=" + n(c1)};
}

std::vector<std::string> band_row(int id, int raster, const char* name) {
  return {std::to_string(id), "1", std::to_string(raster), "65537", "0", "0", "100", "100", "1600000000", "1600000001",
          "1000", "600", "256", "256", "0", "0", "4194304", name};
}

class OraRasterBandsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.clock_offset = 0x7FFFFFFF;
    setenv("TZ", "UTC0", 1);
    tzset();
    inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
    QO_RASTERCOLUMN c{};
    c.rastercolumn_id = 5;
    vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    c.rastercolumn_mask = 0x10000;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &c, 1), 0);
    band.rasterband_id = 9;
    band.sequence_nbr = 1;
    band.raster_id = 3;
    band.rastercolumn_id = 5;
    band.band_width = 1000;
    band.band_height = 600;
    band.block_width = 256;
    band.block_height = 256;
    band.emaxx = band.emaxy = 100;
    band.cdate = band.mdate = 17;
  }
  void TearDown() override {
    db_rastercolumn_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  void sysdate() {
    script.expect("SELECT SYSDATE FROM DUAL ");
    script.row({"2023-11-14 22:13:20"});
  }
  void columns(int n) {
    for (int i = 1; i <= n; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 200);
  }
  QO_RASTERBAND band{};
};

// The raster row: its NULL description, no commit of its own, a duplicate id as -234,
// the read's -233 for no row, the highest id per storage kind with 0 for an empty table.
TEST_F(OraRasterBandsTest, RasterRows) {
  QO_RASTER r{};
  r.raster_id = 3;
  r.rastercolumn_id = 5;
  const char* insert = "INSERT INTO GIS.VYR_RAS_5 (raster_id, description) VALUES (:raster_id, :description)";
  script.expect(insert);
  script.binds({":raster_id 3/4=3", ":description 1/1=<null>"});
  EXPECT_EQ(DB_raster_def_insert(&inst, &r), 0);
  // The raster goes with the row it is made for: nothing committed on its own.
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.transactions(), "");
  vyr::core::wcopy(r.description, QO_RASTER_DESCRIPTION_LEN, u"scan");
  script.expect(insert);
  script.binds({":raster_id 3/4=3", oraraster::bind(":description", "scan")});
  script.fail(1, "unique constraint (GIS.VYR_RAS_5_UK) violated");
  EXPECT_EQ(DB_raster_def_insert(&inst, &r), QO_RASTER_EXISTS);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  const char* read = "SELECT raster_id, description FROM GIS.VYR_RAS_5 WHERE raster_id = :raster_id";
  script.expect(read);
  script.binds({":raster_id 3/4=3"});
  columns(2);
  script.row({"3", nullptr});
  QO_RASTER got{};
  got.description[0] = u'x';
  ASSERT_EQ(DB_raster_get_info_by_id(&inst, nullptr, 5, 3, &got), 0);
  EXPECT_EQ(got.raster_id, 3);
  EXPECT_EQ(got.rastercolumn_id, 5);
  EXPECT_EQ(got.description[0], 0);
  script.expect(read);
  script.binds({":raster_id 3/4=4"});
  columns(2);
  EXPECT_EQ(DB_raster_get_info_by_id(&inst, nullptr, 5, 4, &got), QO_RASTER_ROW_NOEXIST);

  script.expect("SELECT MAX(raster_id) FROM GIS.VYR_RAS_5");
  columns(1);
  script.row({nullptr});
  int32_t highest = -1;
  EXPECT_EQ(DB_raster_get_max_id(&inst, 5, &highest), 0);
  EXPECT_EQ(highest, 0);
  script.expect("SELECT MAX(rasterband_id) FROM GIS.VYR_BND_5");
  columns(1);
  script.row({"41"});
  EXPECT_EQ(DB_rasterband_get_max_id(&inst, 5, &highest), 0);
  EXPECT_EQ(highest, 41);
  EXPECT_EQ(script.faults(), "");
}

// A band's dates are the DBMS clock's whatever the record holds; an update keeps cdate;
// a duplicate is -232; a missing band is refused, not a zero record.
TEST_F(OraRasterBandsTest, BandRows) {
  sysdate();
  script.expect(
      "INSERT INTO GIS.VYR_BND_5 (rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, "
      "cdate, mdate, name, band_width, band_height, band_types, block_width, block_height, block_origin_x, "
      "block_origin_y) VALUES (:rasterband_id, :sequence_nbr, :raster_id, :band_flags, :eminx, :eminy, :emaxx, :emaxy, "
      ":cdate, :mdate, :name, :band_width, :band_height, :band_types, :block_width, :block_height, :block_origin_x, "
      ":block_origin_y)");
  script.binds({":rasterband_id 3/4=9", ":sequence_nbr 3/4=1", ":raster_id 3/4=3", ":band_flags 3/4=0",
                ":eminx 4/8=0", ":eminy 4/8=0", ":emaxx 4/8=100", ":emaxy 4/8=100", ":cdate 3/4=1700000000",
                ":mdate 3/4=1700000000", ":name 1/1=<null>", ":band_width 3/4=1000", ":band_height 3/4=600",
                ":band_types 3/4=0", ":block_width 3/4=256", ":block_height 3/4=256", ":block_origin_x 4/8=0",
                ":block_origin_y 4/8=0"});
  EXPECT_EQ(DB_rasterband_def_insert(&inst, &band), 0);
  // As its raster, a new band commits with the row it is made for.
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  const char* update =
      "UPDATE GIS.VYR_BND_5 SET sequence_nbr = :sequence_nbr, raster_id = :raster_id, band_flags = :band_flags, eminx "
      "= :eminx, eminy = :eminy, emaxx = :emaxx, emaxy = :emaxy, mdate = :mdate, name = :name, band_width = "
      ":band_width, band_height = :band_height, band_types = :band_types, block_width = :block_width, block_height = "
      ":block_height, block_origin_x = :block_origin_x, block_origin_y = :block_origin_y WHERE rasterband_id = "
      ":rasterband_id";
  vyr::core::wcopy(band.name, QO_RASTERBAND_NAME_LEN, u"red");
  script.expect(update);
  script.binds({":sequence_nbr 3/4=1", ":raster_id 3/4=3", ":band_flags 3/4=0", ":eminx 4/8=0", ":eminy 4/8=0",
                ":emaxx 4/8=100", ":emaxy 4/8=100", ":mdate 3/4=1700000000", oraraster::bind(":name", "red"),
                ":band_width 3/4=1000", ":band_height 3/4=600", ":band_types 3/4=0", ":block_width 3/4=256",
                ":block_height 3/4=256", ":block_origin_x 4/8=0", ":block_origin_y 4/8=0", ":rasterband_id 3/4=9"});
  script.fail(1, "unique constraint (GIS.VYR_BND_5_UK2) violated");
  EXPECT_EQ(DB_rasterband_def_update(&inst, &band), QO_RASTER_AUX_EXISTS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  const std::string one = std::string(kBandSelect) + " WHERE rasterband_id = :rasterband_id";
  script.expect(one.c_str());
  script.binds({":rasterband_id 3/4=9"});
  columns(18);
  script.row(oraraster::values(band_row(9, 3, "<null>")));
  QO_RASTERBAND got{};
  got.rastercolumn_id = 77;
  ASSERT_EQ(DB_rasterband_get_info_by_id(&inst, 5, 9, &got), 0);
  EXPECT_EQ(got.rasterband_id, 9);
  EXPECT_EQ(got.rastercolumn_id, 5);  // the argument's, whatever the caller left
  EXPECT_EQ(got.band_flags, 65537);
  EXPECT_EQ(got.band_types, 4194304);
  EXPECT_EQ(got.cdate, 1600000000);
  EXPECT_EQ(got.name[0], 0);
  script.expect(one.c_str());
  script.binds({":rasterband_id 3/4=8"});
  columns(18);
  EXPECT_EQ(DB_rasterband_get_info_by_id(&inst, 5, 8, &got), QO_RASTERBAND_NOT_OF_RASTER);
  EXPECT_EQ(got.rasterband_id, 0);
  EXPECT_EQ(DB_rasterband_get_info_by_id(&inst, 5, 8, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(script.faults(), "");
}

// The list: a raster's bands by id, every band of the column for raster id 0, past the
// first room of ten records.
TEST_F(OraRasterBandsTest, BandList) {
  script.expect((std::string(kBandSelect) + " WHERE raster_id = :raster_id ORDER BY rasterband_id").c_str());
  script.binds({":raster_id 3/4=3"});
  columns(18);
  script.row(oraraster::values(band_row(9, 3, "red")));
  QO_RASTERBAND* bands = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_rasterband_get_info_list(&inst, 5, 3, &bands, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(vyr::core::narrow(bands[0].name), "red");
  std::free(bands);
  script.expect(kBandSelect);
  columns(18);
  for (int i = 0; i < 13; ++i) script.row(oraraster::values(band_row(10 + i, i, "<null>")));
  ASSERT_EQ(DB_rasterband_get_info_list(&inst, 5, 0, &bands, &count), 0);
  ASSERT_EQ(count, 13);
  EXPECT_EQ(bands[12].rasterband_id, 22);
  EXPECT_EQ(bands[12].rastercolumn_id, 5);
  std::free(bands);
  EXPECT_EQ(script.faults(), "");
}

// Levels 1 to 3 of (0, 0)-(9, 9) inside a user transaction: one statement a level, the
// window halved each time, nothing committed.
TEST_F(OraRasterBandsTest, PyramidLevelsHalveTheWindow) {
  inst.own_trans.user_transaction = 1;
  script.expect(kUpdateWindow);
  script.binds(window(9, 1, 0, 9, 0, 9));
  script.binds(window(9, 2, 0, 4, 0, 4));
  script.binds(window(9, 3, 0, 2, 0, 2));
  const QO_TILE_WINDOW w{0, 0, 9, 9};
  EXPECT_EQ(DB_rasterband_save_pyramid(&inst, &band, &w, 1, 3), 0);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Restoring binds the set-aside id; deleting set-aside tiles too.
  script.expect(kUpdateWindow);
  script.binds(window(-9, 1, 0, 9, 0, 9));
  EXPECT_EQ(DB_rasterband_restore_pyramid(&inst, &band, &w, 1, 1), 0);
  script.expect(kDeleteWindow);
  script.binds(window(-9, 0, 0, 9, 0, 9));
  EXPECT_EQ(DB_rasterband_delete_pyramid(&inst, &band, &w, 0, 0, 0), 0);
  EXPECT_EQ(script.faults(), "");
}

// Outside a user transaction 100 columns by 200 rows go in runs of 82 rows (8,200
// tiles), each committed, the last of 36.
TEST_F(OraRasterBandsTest, ChunkedOutsideATransaction) {
  script.expect(kDeleteWindow);
  script.binds(window(9, 0, 0, 81, 0, 99));
  script.binds(window(9, 0, 82, 163, 0, 99));
  script.binds(window(9, 0, 164, 199, 0, 99));
  const QO_TILE_WINDOW w{0, 0, 99, 199};
  EXPECT_EQ(DB_rasterband_delete_tiles(&inst, &band, &w), 0);
  EXPECT_EQ(script.counts().commits, 3);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A failing run ends the work; the runs before it stay committed.
  script.expect(kDeleteWindow);
  script.binds(window(9, 0, 0, 81, 0, 99));
  script.binds(window(9, 0, 82, 163, 0, 99));
  script.fail_execution(2, 1555, "snapshot too old");
  EXPECT_EQ(DB_rasterband_delete_tiles(&inst, &band, &w), QO_DB_IO_ERROR);
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A window bound past 32 bits is refused before any statement, not wrapped into
  // another window's tiles.
  const QO_TILE_WINDOW too_wide{0, 0, int64_t(1) << 32, 1};
  const QO_TILE_WINDOW too_low{-(int64_t(1) << 40), 0, 1, 1};
  for (const QO_TILE_WINDOW* huge : {&too_wide, &too_low}) {
    EXPECT_EQ(DB_rasterband_delete_tiles(&inst, &band, huge), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(DB_rasterband_save_pyramid(&inst, &band, huge, 1, 2), QO_INVALID_PARAM_VALUE);
  }
  EXPECT_TRUE(script.statements().empty());
  EXPECT_EQ(script.counts().commits, 0);
}

// Restoring level-0 tiles: live tiles with a set-aside twin go first, then the set-aside
// ones come back.
TEST_F(OraRasterBandsTest, RestoreTiles) {
  inst.own_trans.user_transaction = 1;
  script.expect(
      "DELETE /*+ INDEX (GIS.VYR_BLK_5 VYR_BLK_5_UK) */ FROM GIS.VYR_BLK_5 WHERE (rasterband_id, rrd_factor, row_nbr, "
      "col_nbr) IN (SELECT a.rasterband_id, a.rrd_factor, a.row_nbr, a.col_nbr FROM GIS.VYR_BLK_5 a, GIS.VYR_BLK_5 b "
      "WHERE a.rasterband_id = :rasterband_id AND a.rrd_factor = :rrd_factor AND a.row_nbr >= :min_row_nbr AND "
      "a.row_nbr <= :max_row_nbr AND a.col_nbr >= :min_col_nbr AND a.col_nbr <= :max_col_nbr AND a.rasterband_id = "
      "-b.rasterband_id AND a.rrd_factor = b.rrd_factor AND a.row_nbr = b.row_nbr AND a.col_nbr = b.col_nbr)");
  script.binds(window(9, 0, 2, 3, 4, 5));
  script.expect(kUpdateWindow);
  script.binds(window(-9, 0, 2, 3, 4, 5));
  const QO_TILE_WINDOW w{4, 2, 5, 3};
  EXPECT_EQ(DB_rasterband_restore_tiles(&inst, &band, &w), 0);
  EXPECT_EQ(script.faults(), "");
}

// Deleting a band: its tiles of level 0 and of its pyramid levels, its auxiliary rows
// and its row; a band of one pixel still loses its level-0 tile.
TEST_F(OraRasterBandsTest, BandDelete) {
  inst.own_trans.user_transaction = 1;
  band.band_flags = (2 << 16) | 0x4000;  // levels 2 up to 2
  script.expect(kDeleteWindow);
  script.binds(window(9, 0, 0, 2, 0, 3));  // 1000 x 600 in 256-blocks: 4 columns, 3 rows
  script.expect(kDeleteWindow);
  script.binds(window(9, 2, 0, 0, 0, 0));
  script.expect("DELETE FROM GIS.VYR_AUX_5 WHERE rasterband_id = :rasterband_id");
  script.binds({":rasterband_id 3/4=9"});
  script.expect("DELETE FROM GIS.VYR_BND_5 WHERE rasterband_id = :rasterband_id");
  script.binds({":rasterband_id 3/4=9"});
  EXPECT_EQ(DB_rasterband_def_delete(&inst, &band), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  band.band_flags = 0;
  band.band_width = band.band_height = 1;
  script.expect(kDeleteWindow);
  script.binds(window(9, 0, 0, 0, 0, 0));
  script.expect("DELETE FROM GIS.VYR_AUX_5 WHERE rasterband_id = :rasterband_id");
  script.binds({":rasterband_id 3/4=9"});
  script.expect("DELETE FROM GIS.VYR_BND_5 WHERE rasterband_id = :rasterband_id");
  script.binds({":rasterband_id 3/4=9"});
  EXPECT_EQ(DB_rasterband_def_delete(&inst, &band), 0);
  EXPECT_EQ(script.faults(), "");
}

// Auxiliary objects: inserted when the band has none of the type, updated otherwise, and
// read back whole; none is an empty answer.
TEST_F(OraRasterBandsTest, SerializedObjects) {
  const std::string bytes(6000, '\x5a');
  const char* probe = "SELECT rasterband_id FROM GIS.VYR_AUX_5 WHERE rasterband_id = :rasterband_id AND type = :type";
  script.expect(probe);
  script.binds({":rasterband_id 3/4=9", ":type 3/4=3"});
  columns(1);
  script.expect("INSERT INTO GIS.VYR_AUX_5 (rasterband_id, type, object) VALUES (:rasterband_id, :type, :object)");
  std::string hex = "x'";
  for (int i = 0; i < 6000; ++i) hex += "5a";
  hex += "'";
  script.binds({":rasterband_id 3/4=9", ":type 3/4=3", ":object 24/6000=" + hex});
  EXPECT_EQ(DB_rasterband_set_serialized_object(&inst, 5, 0, 9, 3,
                                                reinterpret_cast<const unsigned char*>(bytes.data()), 6000, 1),
            0);
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  const char* read = "SELECT object FROM GIS.VYR_AUX_5 WHERE rasterband_id = :rasterband_id AND type = :type";
  script.expect(read);
  script.binds({":rasterband_id 3/4=9", ":type 3/4=3"});
  script.column("OBJECT", SQLT_LBI, 0);
  script.row({""});
  script.row_bytes(0, bytes);
  script.pieces({"@1 first 6000"});  // LONG RAW, read in pieces
  unsigned char* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(DB_rasterband_get_serialized_object(&inst, 5, 0, 9, 3, &data, &length), 0);
  ASSERT_EQ(length, 6000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 6000), bytes);
  std::free(data);
  script.expect(read);
  script.binds({":rasterband_id 3/4=9", ":type 3/4=2"});
  script.column("OBJECT", SQLT_LBI, 0);
  ASSERT_EQ(DB_rasterband_get_serialized_object(&inst, 5, 0, 9, 2, &data, &length), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(script.faults(), "");
}

// A GeoRaster column's colour map comes out of the metadata document of the raster's
// row, one row a cell: entries by cell value (missing values zero), alpha when the first
// cell has one, 16-bit entries when a value needs them, no object without a cell, -312
// past 512 entries, -66 for a negative cell value; its other objects are not read from
// there.
TEST_F(OraRasterBandsTest, GeoRasterColormapFromTheRowsMetadata) {
  db_rastercolumn_cache_free(&inst);
  QO_RASTERCOLUMN g{};
  g.rastercolumn_id = 5;
  vyr::core::wcopy(g.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(g.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(g.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  g.rastercolumn_mask = 0x20000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &g, 1), 0);
  const std::string n = "'xmlns=\"http://xmlns.oracle.com/spatial/georaster\"'";
  const std::string select =
      "SELECT TO_NUMBER(EXTRACTVALUE(value(u),'cell/@value'," + n + ")), TO_NUMBER(EXTRACTVALUE(value(u),'cell/@red'," +
      n + ")), TO_NUMBER(EXTRACTVALUE(value(u),'cell/@green'," + n + ")), TO_NUMBER(EXTRACTVALUE(value(u),'cell/@blue'," +
      n + ")), TO_NUMBER(EXTRACTVALUE(value(u),'cell/@alpha'," + n +
      ")) FROM  GIS.IMAGES t, TABLE(XMLSEQUENCE(EXTRACT(t.IMG.metadata,'/georasterMetadata/layerInfo/subLayer/colorMap/"
      "colors/cell'," + n + "))) u WHERE t.IMG.rasterid = :raster_id";
  struct Case {
    const char* what;
    std::vector<std::vector<const char*>> rows;  // value, red, green, blue, alpha
    int rc, kind, type;
    std::vector<RasterColormap::Entry> entries;
  } cases[] = {
      {"three components by cell value", {{"2", "9", "8", "7", nullptr}, {"0", "255", "0", "1", nullptr}}, 0, 1, 0,
       {{255, 0, 1, 0}, {0, 0, 0, 0}, {9, 8, 7, 0}}},
      {"alpha and 16 bits", {{"0", "300", "2", "3", "4"}}, 0, 2, 1, {{300, 2, 3, 4}}},
      {"no cell", {}, 0, 0, 0, {}},
      {"a cell value of 512", {{"512", "1", "1", "1", nullptr}}, QO_COLORMAP_TOO_LARGE, 0, 0, {}},
      {"a negative cell value", {{"-1", "1", "1", "1", nullptr}}, QO_INVALID_PARAM_VALUE, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(select.c_str());
    script.binds({":raster_id 3/4=41"});
    for (const char* name : {"V", "R", "G", "B", "A"}) script.column(name, SQLT_NUM, 22, 38, 0);
    for (const auto& r : c.rows) script.row(std::vector<const char*>(r.begin(), r.end()));
    unsigned char* data = reinterpret_cast<unsigned char*>(1);
    int32_t length = -1;
    ASSERT_EQ(DB_rasterband_get_serialized_object(&inst, 5, 41, 1, 3, &data, &length), c.rc);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
    if (c.rc != 0 || c.entries.empty()) {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(length, 0);
      continue;
    }
    RasterColormap m;
    ASSERT_EQ(m.deserialize(data, size_t(length)), 0);
    std::free(data);
    EXPECT_EQ(m.getKind(), c.kind);
    EXPECT_EQ(m.getEntryType(), c.type);
    ASSERT_EQ(m.getEntryCount(), int32_t(c.entries.size()));
    for (int32_t i = 0; i < m.getEntryCount(); ++i) {
      EXPECT_EQ(m.getEntry(i).red, c.entries[size_t(i)].red) << i;
      EXPECT_EQ(m.getEntry(i).green, c.entries[size_t(i)].green) << i;
      EXPECT_EQ(m.getEntry(i).blue, c.entries[size_t(i)].blue) << i;
      EXPECT_EQ(m.getEntry(i).alpha, c.entries[size_t(i)].alpha) << i;
    }
  }
  unsigned char* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(DB_rasterband_get_serialized_object(&inst, 5, 41, 1, 4, &data, &length), QO_REDUCED_BUILD);
  EXPECT_EQ(script.counts().executes, 0);
}

// Statistics of the given values, as a stored object reads them.
QoStatistics stats_of(int64_t pixels, double min, double max, double mean, double dev, std::vector<int64_t> bins) {
  QoStatistics s;
  s.setBins(1, int32_t(bins.size()));
  s.histogram() = bins;
  s.setMoments(pixels, min, max, mean, dev);
  return s;
}

// A GeoRaster band's statistics come out of the metadata document of the raster's fetched
// value: the band's own layer (inside a colour map's layer or not) as the document writer
// wrote it, read back into the stored form; a band the document has no statistics for
// gives no object; no row or a NULL value -235; the object and its document are freed.
TEST_F(OraRasterBandsTest, GeoRasterStatisticsFromTheRowsMetadata) {
  db_rastercolumn_cache_free(&inst);
  QO_RASTERCOLUMN g{};
  g.rastercolumn_id = 5;
  vyr::core::wcopy(g.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(g.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(g.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  g.rastercolumn_mask = 0x20000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &g, 1), 0);
  QoStatistics first = stats_of(16, 1, 200, 50.5, 2.25, {3, 13}), second = stats_of(6, -4.5, 7.25, 0.125, 3, {1, 0, 5});
  QoStatistics no_bins = stats_of(9, 2, 3, 2.5, 0.5, {});
  std::vector<QO_RASTERBAND> bands(2);
  for (QO_RASTERBAND& b : bands) {
    b.band_width = 1000;
    b.band_height = 600;
    b.block_width = b.block_height = 256;
    b.band_types = 64 << 16;
  }
  RasterColormap rgb;
  ASSERT_EQ(0, rgb.setEntries(1, 0, {{255, 0, 0, 0}, {0, 128, 64, 0}}));
  const auto metadata = [&](QoStatistics* a, QoStatistics* b, const RasterColormap* map) {
    bands[0].statistics = a;
    bands[1].statistics = b;
    std::string text;
    EXPECT_EQ(db_geor_metadata_text(bands.data(), 2, 0, &text, map), 0);
    std::string quoted;
    for (char ch : text) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    return "21001, NULL, 'RDT_5', 41, SYS.XMLTYPE('" + quoted + "')";
  };
  const std::string with_map = metadata(&first, &second, &rgb), plain = metadata(&first, &second, nullptr);
  const std::string one_band = metadata(&no_bins, nullptr, nullptr);
  const char* select = "SELECT IMG FROM GIS.IMAGES t WHERE t.IMG.rasterid = :raster_id";
  struct Case {
    const char* what;
    const std::string* row;  // null: no row
    bool null_value;
    int32_t band;
    int rc;
    const QoStatistics* want;  // null: no object
    int64_t pixels;
  } cases[] = {
      {"band 1 inside the colour map's layer", &with_map, false, 1, 0, &first, 16},
      {"band 2 inside the colour map's layer", &with_map, false, 2, 0, &second, 6},
      {"band 2 without a colour map", &plain, false, 2, 0, &second, 6},
      {"a band the document has no layer for", &plain, false, 3, 0, nullptr, 0},
      {"no histogram: one pixel keeps the moments", &one_band, false, 1, 0, &no_bins, 1},
      {"a band without statistics", &one_band, false, 2, 0, nullptr, 0},
      {"a NULL value", nullptr, true, 1, QO_RASTER_NOEXIST, nullptr, 0},
      {"no row", nullptr, false, 1, QO_RASTER_NOEXIST, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(select);
    script.binds({":raster_id 3/4=41"});
    script.column("IMG", SQLT_NTY, 0);
    script.column_object("SDO_GEORASTER", "MDSYS");
    if (c.row) script.row({c.row->c_str()});
    if (c.null_value) script.row({nullptr});
    unsigned char* data = reinterpret_cast<unsigned char*>(1);
    int32_t length = -1;
    ASSERT_EQ(DB_rasterband_get_serialized_object(&inst, 5, 41, c.band, 2, &data, &length), c.rc);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    EXPECT_EQ(script.objects_live(), 0);
    script.reset();
    if (!c.want) {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(length, 0);
      continue;
    }
    QoStatistics got;
    ASSERT_EQ(got.deserialize(data, size_t(length)), 0);
    std::free(data);
    EXPECT_EQ(got.getPixelCount(), c.pixels);
    EXPECT_DOUBLE_EQ(got.getMin(), c.want->getMin());
    EXPECT_DOUBLE_EQ(got.getMax(), c.want->getMax());
    EXPECT_NEAR(got.getMean(), c.want->getMean(), 1e-12);
    EXPECT_NEAR(got.getStdDev(), c.want->getStdDev(), 1e-9);
    EXPECT_EQ(got.histogram(), c.want->histogram());
  }
  // A document that does not parse is a failure, not an absent object.
  unsigned char* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(db_geor_stats_read_back(&inst, "<georasterMetadata>", 1, &data, &length), QO_FAILURE);
  EXPECT_EQ(data, nullptr);
}

// Small metadata documents: band k's layer holding what it is given (attributes as the
// document writer orders them).
const std::string kHead =
    "<georasterMetadata xmlns=\"http://xmlns.oracle.com/spatial/georaster\"><objectInfo><rasterType>21001</rasterType>"
    "</objectInfo><layerInfo><layerDimension>BAND</layerDimension>";
const std::string kTail = "</layerInfo></georasterMetadata>";
std::string layer(int k, const std::string& inner) {
  return "<subLayer><layerNumber>" + std::to_string(k) + "</layerNumber><layerDimensionOrdinate>" +
         std::to_string(k - 1) + "</layerDimensionOrdinate><layerID>subLayer" + std::to_string(k) + "</layerID>" +
         inner + "</subLayer>";
}
std::string doc(const std::string& layers) { return kHead + layers + kTail; }
const std::string kOldMap =
    "<colorMap><colors><cell blue=\"9\" green=\"9\" red=\"9\" value=\"0\"/></colors></colorMap>";
const std::string kNewMap =
    "<colorMap><colors><cell blue=\"3\" green=\"2\" red=\"1\" value=\"0\"/></colors></colorMap>";
const std::string kOldStats =
    "<statisticDataset><samplingFactor>1</samplingFactor><MIN>0</MIN><MAX>9</MAX><MEAN>4</MEAN><MEDIAN>0</MEDIAN>"
    "<MODEVALUE>0</MODEVALUE><STD>1</STD></statisticDataset><histogram><counts><cell count=\"7.0\" value=\"0\"/>"
    "</counts></histogram>";
const std::string kNewStats =
    "<statisticDataset><samplingFactor>1</samplingFactor><MIN>1</MIN><MAX>5</MAX><MEAN>3</MEAN><MEDIAN>0</MEDIAN>"
    "<MODEVALUE>0</MODEVALUE><STD>2</STD></statisticDataset><histogram><counts><cell count=\"2.0\" value=\"0\"/>"
    "</counts></histogram>";

std::vector<unsigned char> new_map_bytes() {
  RasterColormap m;
  EXPECT_EQ(m.setEntries(1, 0, {{1, 2, 3, 0}}), 0);
  return m.serialize();
}
std::vector<unsigned char> new_stats_bytes() { return stats_of(2, 1, 5, 3, 2, {2}).serialize(); }

// A GeoRaster band's histogram read back has a bin for each of its cells: a cell names
// its bin by index (in either attribute order, counts written as reals), and a cell
// naming no bin of the histogram is -311, not a larger histogram.
TEST_F(OraRasterBandsTest, GeoRasterHistogramCellsNameTheirBins) {
  const auto stats = [](const std::string& cells) {
    return "<statisticDataset><samplingFactor>1</samplingFactor><MIN>0</MIN><MAX>255</MAX><MEAN>12</MEAN>"
           "<MEDIAN>0</MEDIAN><MODEVALUE>0</MODEVALUE><STD>1</STD></statisticDataset><histogram><counts>" +
           cells + "</counts></histogram>";
  };
  const auto cells = [](int first, int last, int extra) {
    std::string out;
    for (int i = first; i <= last; ++i)
      out += "<cell count=\"" + std::to_string(i == 12 ? 1234 : 1) + ".0\" value=\"" + std::to_string(i) + "\"/>";
    if (extra >= 0) out += "<cell value=\"" + std::to_string(extra) + "\" count=\"5\"/>";
    return out;
  };
  std::vector<int64_t> all(256, 1);
  all[12] = 1234;
  std::vector<int64_t> with_last = all;
  with_last[255] = 5;
  struct Case {
    const char* what;
    std::string document;
    int rc;
    std::vector<int64_t> bins;
  } cases[] = {
      {"cells 0 to 255", doc(layer(1, stats(cells(0, 255, -1)))), 0, all},
      {"the last cell given last, its attributes the other way round", doc(layer(1, stats(cells(0, 254, 255)))), 0,
       with_last},
      {"a cell 256 of 256", doc(layer(1, stats(cells(0, 254, 256)))), QO_NO_VALID_PIXELS, {}},
      {"a negative cell", doc(layer(1, stats(cells(1, 255, -1) + "<cell value=\"-1\" count=\"1\"/>"))),
       QO_NO_VALID_PIXELS, {}},
      {"another band's cells do not count", doc(layer(1, stats(cells(0, 1, -1))) + layer(2, stats(cells(0, 255, -1)))),
       0, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char* data = nullptr;
    int32_t length = 0;
    ASSERT_EQ(db_geor_stats_read_back(&inst, c.document, 1, &data, &length), c.rc);
    if (c.rc != 0) {
      EXPECT_EQ(data, nullptr);
      continue;
    }
    QoStatistics got;
    ASSERT_EQ(got.deserialize(data, size_t(length)), 0);
    std::free(data);
    EXPECT_EQ(got.histogram(), c.bins);
    int64_t total = 0;
    for (int64_t b : c.bins) total += b;
    EXPECT_EQ(got.getPixelCount(), total);
  }
}

// The band-object writes of a GeoRaster value change its stored document: the colour map
// replaced where it stands, put into the first layer ahead of the layers it holds, or into
// a new layer 1; a band's statistics and histogram replaced in the band's layer that has
// them (inside a colour map's layer too), put into the band's layer, or into a new layer;
// each taken out on removal, and nothing changed when there is none to take.
TEST(OraGeorMetadataEdit, ObjectsReplacedAddedAndRemoved) {
  struct Case {
    const char* what;
    int32_t type, band;
    bool remove;
    std::string in, out;
  } cases[] = {
      {"map replaced where it stands", 3, 1, false, doc(layer(1, kOldMap + layer(1, kOldStats))),
       doc(layer(1, kNewMap + layer(1, kOldStats)))},
      {"map into the first layer, ahead of its layers", 3, 1, false, doc(layer(1, layer(2, kOldStats)) + layer(3, "")),
       doc(layer(1, kNewMap + layer(2, kOldStats)) + layer(3, ""))},
      {"map into a new layer 1", 3, 1, false, doc(""), doc(layer(1, kNewMap))},
      {"map removed", 3, 1, true, doc(layer(1, kOldMap + layer(1, kOldStats))), doc(layer(1, layer(1, kOldStats)))},
      {"no map to remove", 3, 1, true, doc(layer(1, "")), doc(layer(1, ""))},
      {"band 2's statistics and histogram replaced", 2, 2, false, doc(layer(1, kOldStats) + layer(2, kOldStats)),
       doc(layer(1, kOldStats) + layer(2, kNewStats))},
      {"band 1's inside the map's layer", 2, 1, false, doc(layer(1, kOldMap + layer(1, kOldStats) + layer(2, kOldStats))),
       doc(layer(1, kOldMap + layer(1, kNewStats) + layer(2, kOldStats)))},
      {"into the band's layer, ahead of its layers", 2, 1, false, doc(layer(1, kOldMap + layer(2, kOldStats))),
       doc(layer(1, kOldMap + kNewStats + layer(2, kOldStats)))},
      {"into a new layer of the band", 2, 3, false, doc(layer(1, kOldStats)), doc(layer(1, kOldStats) + layer(3, kNewStats))},
      {"statistics removed with their histogram", 2, 2, true, doc(layer(1, kOldStats) + layer(2, kOldStats)),
       doc(layer(1, kOldStats) + layer(2, ""))},
      {"no statistics to remove", 2, 3, true, doc(layer(1, kOldStats)), doc(layer(1, kOldStats))},
  };
  const std::vector<unsigned char> map = new_map_bytes(), stats = new_stats_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char>& bytes = c.type == 3 ? map : stats;
    std::unique_ptr<GeoRasterSerializedObject> editor;
    ASSERT_EQ(db_geor_serialized_object(c.type, c.band, c.remove ? nullptr : bytes.data(),
                                        c.remove ? -1 : int32_t(bytes.size()), &editor),
              0);
    std::string out;
    ASSERT_EQ(db_geor_edit_metadata(*editor, c.in, &out), 0);
    EXPECT_EQ(out, c.out);
  }

  // What the edit refuses: a document without layer information or not well-formed; and
  // before any document, another object type, band 0, no bytes, bytes of another form.
  for (int32_t type : {2, 3}) {
    SCOPED_TRACE(type);
    std::unique_ptr<GeoRasterSerializedObject> editor;
    const std::vector<unsigned char>& bytes = type == 3 ? map : stats;
    ASSERT_EQ(db_geor_serialized_object(type, 1, bytes.data(), int32_t(bytes.size()), &editor), 0);
    std::string out = "kept";
    EXPECT_EQ(db_geor_edit_metadata(*editor, "<georasterMetadata><objectInfo/></georasterMetadata>", &out), QO_FAILURE);
    EXPECT_EQ(db_geor_edit_metadata(*editor, "<georasterMetadata><layerInfo>", &out), QO_FAILURE);
    EXPECT_EQ(out, "kept");
    const unsigned char junk[] = {1, 2, 3};
    EXPECT_EQ(db_geor_serialized_object(type, 1, junk, 3, &editor), QO_TILE_LENGTH_MISMATCH);
    EXPECT_EQ(editor, nullptr);
    EXPECT_EQ(db_geor_serialized_object(type, 1, nullptr, 4, &editor), QO_INVALID_POINTER);
  }
  std::unique_ptr<GeoRasterSerializedObject> editor;
  EXPECT_EQ(db_geor_serialized_object(4, 1, stats.data(), int32_t(stats.size()), &editor), QO_REDUCED_BUILD);
  EXPECT_EQ(db_geor_serialized_object(2, 0, stats.data(), int32_t(stats.size()), &editor), QO_INVALID_PARAM_VALUE);
}

// An edit of a document the metadata writer made gives what the writer makes for the
// new values, and the statistics read finds what was written.
TEST(OraGeorMetadataEdit, WritersDocumentEditedAsTheWriterWouldWriteIt) {
  std::vector<QO_RASTERBAND> bands(2);
  for (QO_RASTERBAND& b : bands) {
    b.band_width = 1000;
    b.band_height = 600;
    b.block_width = b.block_height = 256;
    b.band_types = 64 << 16;
  }
  QoStatistics first = stats_of(16, 1, 200, 50.5, 2.25, {3, 13}), second = stats_of(6, -4.5, 7.25, 0.125, 3, {1, 0, 5});
  QoStatistics fresh = stats_of(2, 1, 5, 3, 2, {2});
  RasterColormap old_map, new_map;
  ASSERT_EQ(old_map.setEntries(1, 0, {{255, 0, 0, 0}, {0, 128, 64, 0}}), 0);
  ASSERT_EQ(new_map.setEntries(1, 0, {{1, 2, 3, 0}}), 0);
  const auto text = [&](QoStatistics* a, QoStatistics* b, const RasterColormap* m) {
    bands[0].statistics = a;
    bands[1].statistics = b;
    std::string t;
    EXPECT_EQ(db_geor_metadata_text(bands.data(), 2, 0, &t, m), 0);
    return t;
  };
  struct Case {
    const char* what;
    const RasterColormap* map;
    int32_t type, band;
    std::string want;
  } cases[] = {
      {"band 2 with a colour map", &old_map, 2, 2, text(&first, &fresh, &old_map)},
      {"band 1 without one", nullptr, 2, 1, text(&fresh, &second, nullptr)},
      {"the colour map", &old_map, 3, 1, text(&first, &second, &new_map)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char> bytes = c.type == 3 ? new_map.serialize() : fresh.serialize();
    std::unique_ptr<GeoRasterSerializedObject> editor;
    ASSERT_EQ(db_geor_serialized_object(c.type, c.band, bytes.data(), int32_t(bytes.size()), &editor), 0);
    std::string out;
    ASSERT_EQ(db_geor_edit_metadata(*editor, text(&first, &second, c.map), &out), 0);
    EXPECT_EQ(out, c.want);
  }
}

// A GeoRaster band object written: the row's value fetched for update, its document
// edited, the whole value bound back as :geor and committed only when asked and no user
// transaction is open; the written statistics read back. Every failure before the UPDATE
// sends none; a failing UPDATE commits nothing; nothing is left live.
TEST_F(OraRasterBandsTest, GeoRasterObjectsWrittenIntoTheRowsMetadata) {
  db_rastercolumn_cache_free(&inst);
  QO_RASTERCOLUMN g{};
  g.rastercolumn_id = 5;
  vyr::core::wcopy(g.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(g.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(g.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  g.rastercolumn_mask = 0x20000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &g, 1), 0);
  const char* select = "SELECT IMG FROM GIS.IMAGES t WHERE t.IMG.rasterid = :raster_id FOR UPDATE";
  const char* update = "UPDATE GIS.IMAGES t SET IMG = :geor WHERE t.IMG.rasterid = :raster_id";
  const auto row = [](const std::string& metadata) {
    std::string quoted;
    for (char ch : metadata) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    return "21001, NULL, 'RDT_5', 41, SYS.XMLTYPE('" + quoted + "')";
  };
  const std::string stored = doc(layer(1, kOldStats) + layer(2, kOldStats)), written = doc(layer(1, kOldStats) + layer(2, kNewStats));
  const std::string stored_row = row(stored), no_layers = row("<georasterMetadata><objectInfo/></georasterMetadata>");
  const std::vector<unsigned char> stats = new_stats_bytes();
  const unsigned char junk[] = {1, 2, 3};
  enum Reach { kNone, kSelect, kUpdate };
  struct Case {
    const char* what;
    int32_t type;
    const unsigned char* data;
    int32_t length;
    int32_t commit;
    const std::string* row;  // null: no row
    bool null_value;
    int select_error, update_error;
    Reach reach;
    int rc, commits;
  } cases[] = {
      {"band 2's statistics, committed", 2, stats.data(), int32_t(stats.size()), 1, &stored_row, false, 0, 0, kUpdate,
       0, 1},
      {"without commit", 2, stats.data(), int32_t(stats.size()), 0, &stored_row, false, 0, 0, kUpdate, 0, 0},
      {"a failing UPDATE commits nothing", 2, stats.data(), int32_t(stats.size()), 1, &stored_row, false, 0, 1031,
       kUpdate, QO_NO_PERMISSIONS, 0},
      {"no row", 2, stats.data(), int32_t(stats.size()), 1, nullptr, false, 0, 0, kSelect, QO_RASTER_NOEXIST, 0},
      {"a NULL value", 2, stats.data(), int32_t(stats.size()), 1, nullptr, true, 0, 0, kSelect, QO_RASTER_NOEXIST, 0},
      {"a failing fetch", 2, stats.data(), int32_t(stats.size()), 1, &stored_row, false, 60, 0, kSelect,
       QO_DB_IO_ERROR, 0},
      {"a document without layers", 2, stats.data(), int32_t(stats.size()), 1, &no_layers, false, 0, 0, kSelect,
       QO_FAILURE, 0},
      {"bytes of another form", 2, junk, 3, 1, &stored_row, false, 0, 0, kNone, QO_TILE_LENGTH_MISMATCH, 0},
      {"another object type", 4, stats.data(), int32_t(stats.size()), 1, &stored_row, false, 0, 0, kNone,
       QO_REDUCED_BUILD, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.reach >= kSelect) {
      script.expect(select);
      script.binds({":raster_id 3/4=41"});
      script.column("IMG", SQLT_NTY, 0);
      script.column_object("SDO_GEORASTER", "MDSYS");
      if (c.select_error) script.fail(c.select_error, "ORA-00060: deadlock detected while waiting for resource");
      if (c.row) script.row({c.row->c_str()});
      if (c.null_value) script.row({nullptr});
    }
    if (c.reach == kUpdate) {
      script.expect(update);
      script.binds({":geor 108/0=MDSYS.SDO_GEORASTER(21001, NULL, 'RDT_5', 41, SYS.XMLTYPE(" + written + "))",
                    ":raster_id 3/4=41"});
      if (c.update_error) script.fail(c.update_error, "ORA-01031: insufficient privileges");
    }
    EXPECT_EQ(DB_rasterband_set_serialized_object(&inst, 5, 41, 2, c.type, c.data, c.length, c.commit), c.rc);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    EXPECT_EQ(script.counts().executes, c.reach == kNone ? 0 : c.reach == kSelect ? 1 : 2);
    EXPECT_EQ(script.counts().commits, c.commits);
    EXPECT_EQ(script.objects_live(), 0);
    EXPECT_EQ(script.xml_documents_live(), 0);
    script.reset();
  }

  // Removal: a negative length takes band 2's statistics out of the document.
  script.expect(select);
  script.binds({":raster_id 3/4=41"});
  script.column("IMG", SQLT_NTY, 0);
  script.column_object("SDO_GEORASTER", "MDSYS");
  script.row({stored_row.c_str()});
  script.expect(update);
  script.binds({":geor 108/0=MDSYS.SDO_GEORASTER(21001, NULL, 'RDT_5', 41, SYS.XMLTYPE(" +
                    doc(layer(1, kOldStats) + layer(2, "")) + "))",
                ":raster_id 3/4=41"});
  EXPECT_EQ(DB_rasterband_set_serialized_object(&inst, 5, 41, 2, 2, nullptr, -1, 1), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  // What was written reads back as the statistics given.
  unsigned char* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(db_geor_stats_read_back(&inst, written, 2, &data, &length), 0);
  EXPECT_EQ(std::vector<unsigned char>(data, data + length), stats);
  std::free(data);
}

}  // namespace

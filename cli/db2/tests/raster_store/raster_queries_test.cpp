// The reads of a stream's raster: the tile query of its constraint over DB2's BLOB block
// column (bands, level and window bound, tiles relative to the origins, a new raster id
// running the query again, the end), the pixel blocks of one band and level in a window
// (moved by the origins at level 0 only), and the refusals: no raster column, a block
// larger than the raster buffer, a block that breaks its length prefix, a read before
// its query.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "raster_store/db2_raster_columns.h"
#include "raster_store/raster_column_script.h"
#include "statement/db2_grantees.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

constexpr int kSqlBlob = -98;

const std::string kTileHead =
    "SELECT blk.rasterband_id, rrd_factor, row_nbr, col_nbr, band_types, block_width*block_height, block_data FROM "
    "GIS.VYR_BND_4 bnd, GIS.VYR_BLK_4 blk WHERE bnd.rasterband_id = blk.rasterband_id AND raster_id = ? ";
constexpr const char* kPixelSelect =
    "SELECT row_nbr, col_nbr, block_data FROM GIS.VYR_BLK_4 WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr "
    ">= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?";

int32_t images_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (vyr::core::wstr(table) != u"IMAGES") return QO_TABLE_NOREGISTERED;
  out->object_flags = 0x40;  // the table has a raster column
  return 0;
}

// A block as stored: its payload behind a 4-byte little-endian length.
std::string stored(const std::string& payload, uint32_t length) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[size_t(i)] = char((length >> (8 * i)) & 0xff);
  return b + payload;
}
std::string stored(const std::string& payload) { return stored(payload, uint32_t(payload.size())); }

QO_RASTERCONSTRAINT* constraint(std::vector<int32_t> bands, int32_t level, bool window, int32_t order) {
  auto* c = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
  c->band_count = int32_t(bands.size());
  if (!bands.empty()) {
    c->bands = static_cast<int32_t*>(std::malloc(bands.size() * sizeof(int32_t)));
    std::memcpy(c->bands, bands.data(), bands.size() * sizeof(int32_t));
  }
  c->level = level;
  c->has_window = window ? 1 : 0;
  c->window[0] = 30, c->window[1] = 40, c->window[2] = 31, c->window[3] = 41;  // columns 30-31, rows 40-41
  c->order = order;
  return c;
}

class Db2RasterQueries : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    before_ = vyr::db2::db_group_lookup_set(db2test::no_raster_groups);
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    inst_->common.hooks.registration_by_name_hook = images_registration;
    log_.start(inst_, "vyrdb2_raster_queries");
    stream_ = open_stream();
  }
  void TearDown() override {
    close(stream_);
    vyr::db2::db_group_lookup_set(before_);
    log_.stop();
    Db2OpenTest::TearDown();
  }
  std::string log_text() { return log_.text(); }
  DB_STREAM* open_stream(int32_t rasterbufsize = 0) {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;
    options.rasterbufsize = rasterbufsize;
    const DB_STREAM_CALLER caller{u"GIS", nullptr};
    DB_STREAM* s = nullptr;
    EXPECT_EQ(DB_stream_init(&s, inst_, &caller, &options), 0);
    return s;
  }
  static void close(DB_STREAM* s) {
    if (s) DB_stream_close(s, 1, 1), DB_stream_free(s), std::free(s);
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  // The stream's set-up finds IMAGES.RASTER, column 4 (its catalogue row read once).
  void find_column(DB_STREAM* s, bool read_row = true) {
    if (read_row) {
      db2test::expect_raster_column_select(o(), primary_, {"GISDB", "GIS", "IMAGES"});
      db2test::raster_column_row(o(), "4", "GIS", "IMAGES", "RASTER", nullptr);
    }
    const char16_t* columns[] = {u"OBJECTID", u"RASTER"};
    const char16_t* tables[] = {u"IMAGES"};
    ASSERT_EQ(vyr::db2::db_stream_find_raster_column(s, 2, columns, 1, tables, 8), 0);
  }
  // The tile query as DB2 describes it: six integers and the BLOB of the block.
  void expect_tiles(const std::string& sql, const std::vector<std::vector<std::string>>& rows) {
    o().expect(sql.c_str());
    o().on_connection(autonomous_);
    for (const char* c : {"RASTERBAND_ID", "RRD_FACTOR", "ROW_NBR", "COL_NBR", "BAND_TYPES", "2"})
      o().column(c, SQL_INTEGER, 10, 0, false);
    o().column("BLOCK_DATA", kSqlBlob, 1048576, 0, true);
    for (const auto& r : rows) o().row_bytes(r);
  }
  void expect_pixels(const std::vector<std::vector<std::string>>& rows) {
    o().expect(kPixelSelect);
    o().on_connection(primary_);
    o().column("ROW_NBR", SQL_INTEGER, 10, 0, false);
    o().column("COL_NBR", SQL_INTEGER, 10, 0, false);
    o().column("BLOCK_DATA", kSqlBlob, 1048576, 0, true);
    for (const auto& r : rows) o().row_bytes(r);
  }
  DB_STREAM* stream_ = nullptr;
  vyr::db2::Db2GroupLookup before_ = nullptr;
  db2test::LogCapture log_;
};

TEST_F(Db2RasterQueries, TilesOfAConstraintComeBackFromTheBlobColumnRelativeToTheOrigins) {
  find_column(stream_);
  ASSERT_EQ(DB_stream_set_raster_constraint(stream_, constraint({1, 2, 3}, 1, true, 1), 10, 20, 65536), 0);
  const std::string three = kTileHead +
                            "AND (sequence_nbr IN (?, ?, ?)) AND rrd_factor = ? AND (row_nbr >= ? AND row_nbr <= ? AND "
                            "col_nbr >= ? AND col_nbr <= ?) ORDER BY row_nbr, col_nbr, sequence_nbr";
  const std::string four(4096, 'x');
  expect_tiles(three, {{"3", "1", "40", "30", "65537", "16384", stored("one")},
                       {"4", "1", "41", "31", "65537", "16384", stored(four)}});
  o().binds({"5", "1", "2", "3", "1", "40", "41", "30", "31"});  // raster, bands, level, window
  // Raster 7 after raster 5 runs the query again, from its first row.
  o().binds({"7", "1", "2", "3", "1", "40", "41", "30", "31"});
  ASSERT_EQ(DB_stream_init_raster_query(stream_), 0);
  QO_RASTERTILE tile{};
  ASSERT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), 0);
  EXPECT_EQ(tile.rasterband_id, 3);
  EXPECT_EQ(tile.level, 1);
  EXPECT_EQ(tile.row, 20) << "relative to the row origin";
  EXPECT_EQ(tile.column, 20);
  EXPECT_EQ(tile.band_types, 65537);
  EXPECT_EQ(tile.pixels, 16384);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), "one");
  ASSERT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), 0);
  EXPECT_EQ(tile.rasterband_id, 4);
  EXPECT_EQ(tile.row, 21);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), four) << "byte for byte";
  EXPECT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), QO_NO_MORE_ROWS);
  EXPECT_EQ(tile.data, nullptr);
  EXPECT_EQ(log_text().find("DB_stream_fetch_tile error"), std::string::npos) << "the end is no failure";
  ASSERT_EQ(DB_stream_fetch_tile(stream_, 7, &tile), 0);
  EXPECT_EQ(tile.rasterband_id, 3);
  EXPECT_EQ(o().faults(), "");

  // One band, no window, order -1: a new shape, a new text.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream_, constraint({2}, 0, false, -1), 0, 0, 100), 0);
  expect_tiles(kTileHead + "AND sequence_nbr = ? AND rrd_factor = ?", {});
  o().binds({"6", "2", "0"});
  ASSERT_EQ(DB_stream_init_raster_query(stream_), 0);
  EXPECT_EQ(DB_stream_fetch_tile(stream_, 6, &tile), QO_NO_MORE_ROWS);
  // Another level of the same shape keeps the text and binds the new level.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream_, constraint({5}, 2, false, -1), 0, 0, 100), 0);
  expect_tiles(kTileHead + "AND sequence_nbr = ? AND rrd_factor = ?", {});
  o().binds({"6", "5", "2"});
  ASSERT_EQ(DB_stream_init_raster_query(stream_), 0);
  EXPECT_EQ(DB_stream_fetch_tile(stream_, 6, &tile), QO_NO_MORE_ROWS);
  EXPECT_EQ(o().faults(), "");
}

TEST_F(Db2RasterQueries, TheTileQuerysRefusals) {
  QO_RASTERTILE tile{};
  // A stream whose set-up found no raster column.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream_, constraint({1}, 0, false, 1), 0, 0, 64), 0);
  EXPECT_EQ(DB_stream_init_raster_query(stream_), QO_NO_RASTER_COLUMN);
  EXPECT_NE(log_text().find("RasterTileQuery::initialize() error -226"), std::string::npos);
  EXPECT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), QO_NO_RASTER_COLUMN);
  EXPECT_EQ(DB_stream_init_raster_query(nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_stream_fetch_tile(stream_, 5, nullptr), QO_INVALID_POINTER);

  find_column(stream_);
  // A fetch before its query is set up.
  EXPECT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), QO_NOT_SET_UP);
  // A block larger than the raster buffer (its own setting, with the row's 52 bytes).
  DB_STREAM* small = open_stream(1024);
  find_column(small, false);
  struct Case {
    int32_t tile_size;
    int expected;
  } cases[] = {{968, 0}, {976, QO_ROW_TOO_LARGE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile_size);
    ASSERT_EQ(DB_stream_set_raster_constraint(small, constraint({}, 0, false, 0), 0, 0, c.tile_size), 0);
    expect_tiles(kTileHead + "AND rrd_factor = ? ORDER BY sequence_nbr, row_nbr, col_nbr", {});
    if (c.expected == 0) o().binds({"9", "0"});
    EXPECT_EQ(DB_stream_init_raster_query(small), c.expected);
    if (c.expected == 0) EXPECT_EQ(DB_stream_fetch_tile(small, 9, &tile), QO_NO_MORE_ROWS);
  }
  close(small);

  // A block whose prefix does not match its bytes; the driver's failure is the stream's.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream_, constraint({1}, 0, false, 1), 0, 0, 64), 0);
  const std::string one = kTileHead + "AND sequence_nbr = ? AND rrd_factor = ? ORDER BY row_nbr, col_nbr, sequence_nbr";
  expect_tiles(one, {{"3", "0", "0", "0", "1", "64", stored("abcde", 9)}});
  o().binds({"5", "1", "0"});
  ASSERT_EQ(DB_stream_init_raster_query(stream_), 0);
  EXPECT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), QO_TILE_LENGTH_MISMATCH);
  EXPECT_EQ(tile.data, nullptr);
  expect_tiles(one, {});
  o().fail("58004", -901, "SQL0901N  The SQL statement failed.");
  o().binds({"6", "1", "0"});
  ASSERT_EQ(DB_stream_init_raster_query(stream_), 0);
  EXPECT_EQ(DB_stream_fetch_tile(stream_, 6, &tile), QO_DB_IO_ERROR);
  EXPECT_EQ(stream_->common.xerr.code, QO_DB_IO_ERROR);
  const std::string log = log_text();
  // The log writes the report's line ends as spaces.
  EXPECT_NE(log.find("Error: DB_stream_fetch_tile()        SQL state (58004)        SQL0901N"), std::string::npos)
      << log;
  EXPECT_NE(log.find("DB_stream_fetch_tile error -51"), std::string::npos);
  EXPECT_EQ(o().faults(), "");
}

// A layer query finds its raster column itself: named (bare, qualified or by "*"), its
// tiles are read; not named, the stream has none and the tile query answers -226.
TEST_F(Db2RasterQueries, ALayerQueryNamingTheRasterColumnReadsItsTiles) {
  struct Case {
    const char* what;
    std::vector<const VYRWCHAR*> columns;
    const char* select;
    int expected;
  } cases[] = {
      {"bare", {u"OBJECTID", u"RASTER"}, "select OBJECTID, RASTER from GISDB.GIS.IMAGES  ", 0},
      {"qualified", {u"GIS.IMAGES.RASTER"}, "select GIS.IMAGES.RASTER from GISDB.GIS.IMAGES  ", 0},
      {"star", {u"*"}, "select * from GISDB.GIS.IMAGES  ", 0},
      {"not named", {u"OBJECTID"}, "select OBJECTID from GISDB.GIS.IMAGES  ", QO_NO_RASTER_COLUMN},
  };
  const char16_t* tables[] = {u"IMAGES"};
  const std::string one = kTileHead + "AND sequence_nbr = ? AND rrd_factor = ? ORDER BY row_nbr, col_nbr, sequence_nbr";
  bool read_row = true;  // the catalogue row is read once, then cached
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (read_row) {
      db2test::expect_raster_column_select(o(), primary_, {"GISDB", "GIS", "IMAGES"});
      db2test::raster_column_row(o(), "4", "GIS", "IMAGES", "RASTER", nullptr);
      read_row = false;
    }
    o().expect(c.select);  // the layer query's own SELECT, prepared by its set-up
    DB_QUERYINFO q{};
    q.table_count = 1;
    q.tables = tables;
    q.column_count = int32_t(c.columns.size());
    q.columns = c.columns.data();
    ASSERT_EQ(DB_stream_init_query_layer(stream_, &q, nullptr, nullptr, nullptr), 0);
    int32_t id = -1;
    ASSERT_EQ(DB_stream_get_rastercolumn_id(stream_, &id), 0);
    EXPECT_EQ(id, c.expected == 0 ? 4 : 0);
    ASSERT_EQ(DB_stream_set_raster_constraint(stream_, constraint({1}, 0, false, 1), 0, 0, 64), 0);
    QO_RASTERTILE tile{};
    if (c.expected == 0) {
      expect_tiles(one, {{"3", "0", "2", "1", "1", "64", stored("tile")}});
      o().binds({"5", "1", "0"});
    }
    ASSERT_EQ(DB_stream_init_raster_query(stream_), c.expected);
    ASSERT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(tile.rasterband_id, 3);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), "tile");
    }
    DB_stream_close(stream_, 0, 0);
    EXPECT_EQ(o().faults(), "");
  }
}

TEST_F(Db2RasterQueries, PixelBlocksOfABandMoveByTheOriginsAtLevelZeroOnly) {
  find_column(stream_);
  const QO_TILE_WINDOW window{0, 0, 9, 9};
  QO_PIXELBLOCK_DATA block{};
  // Before a query there is nothing to read.
  EXPECT_EQ(DB_stream_next_pixel_data(stream_, &block), QO_NOT_SET_UP);
  // Level 0: the window and the blocks are relative to the origins (column 1, row 2).
  expect_pixels({{"2", "5", stored("level zero")}, {"3", "5", stored("")}});
  o().binds({"3", "0", "2", "11", "1", "10"});
  // Level 1: prepared once, run again with the window as given.
  o().binds({"3", "1", "0", "9", "0", "9"});
  ASSERT_EQ(DB_stream_query_pixel_data(stream_, nullptr, 3, 0, &window, 1, 2, 1000, nullptr, 1), 0);
  ASSERT_EQ(DB_stream_next_pixel_data(stream_, &block), 0);
  EXPECT_EQ(block.row, 0);
  EXPECT_EQ(block.column, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), size_t(block.length)), "level zero");
  ASSERT_EQ(DB_stream_next_pixel_data(stream_, &block), 0);
  EXPECT_EQ(block.row, 1);
  EXPECT_EQ(block.length, 0);
  EXPECT_EQ(DB_stream_next_pixel_data(stream_, &block), QO_NO_MORE_ROWS);
  EXPECT_EQ(block.data, nullptr);
  // The driver answers the same rows again: above level 0 they come as stored.
  ASSERT_EQ(DB_stream_query_pixel_data(stream_, nullptr, 3, 1, &window, 1, 2, 1000, nullptr, 0), 0);
  ASSERT_EQ(DB_stream_next_pixel_data(stream_, &block), 0);
  EXPECT_EQ(block.row, 2) << "as stored above level 0";
  EXPECT_EQ(block.column, 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), size_t(block.length)), "level zero");
  EXPECT_EQ(o().faults(), "");

  // The refusals: no raster column, a block that cannot fit the raster buffer with its
  // row's 20 bytes (1003 rounds up to 1008), a window bound beyond 32 bits.
  DB_STREAM* plain = open_stream(1024);
  EXPECT_EQ(DB_stream_query_pixel_data(plain, nullptr, 3, 0, &window, 0, 0, 64, nullptr, 0), QO_NO_RASTER_COLUMN);
  find_column(plain, false);
  EXPECT_EQ(DB_stream_query_pixel_data(plain, nullptr, 3, 0, &window, 0, 0, 1003, nullptr, 0), QO_ROW_TOO_LARGE);
  EXPECT_NE(log_text().find("DB_stream_query_pixel_data error -294"), std::string::npos);
  const QO_TILE_WINDOW wide{0, 0, int64_t(INT32_MAX) + 1, 9};
  EXPECT_EQ(DB_stream_query_pixel_data(plain, nullptr, 3, 0, &wide, 0, 0, 64, nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_stream_query_pixel_data(plain, nullptr, 3, 0, nullptr, 0, 0, 64, nullptr, 0), QO_INVALID_POINTER);
  EXPECT_EQ(DB_stream_next_pixel_data(plain, nullptr), QO_INVALID_POINTER);
  close(plain);
}

}  // namespace

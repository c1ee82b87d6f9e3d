// The tile stream of a block-table raster column over the scripted client: the tile
// SELECT of each constraint shape (kept while the shape stays), tiles handed out
// relative to the origins, another raster id restarting the query, pixel reads moved by
// the origins at level 0 only, inserts buffered up to the 16-bit slot and sent as one
// batch (longer tiles at once), the flush's commit outside a user transaction only,
// buffered tiles written before the state goes, conflict tiles, and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "raster_store/ora_raster_column.h"
#include "stream/ora_tile_stream.h"
#include "stream/ora_stream.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_query.h"
#include "vyr/oci/oci.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/raster.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_tile_stream_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

const char* kInsert =
    "INSERT INTO GIS.VYR_BLK_5 (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data) VALUES (:rasterband_id, "
    ":rrd_factor, :row_nbr, :col_nbr, :block_data)";
const char* kPixels =
    "SELECT /*+ FIRST_ROWS(4) */ row_nbr, col_nbr, block_data FROM GIS.VYR_BLK_5 WHERE rasterband_id = "
    ":rasterband_id AND rrd_factor = :rrd_factor AND row_nbr >= :miny AND row_nbr <= :maxy AND col_nbr >= :minx AND "
    "col_nbr <= :maxx ORDER BY row_nbr, col_nbr";
const std::string kTileHead =
    "SELECT /*+ USE_NL (blk bnd) INDEX (GIS.VYR_BLK_5 VYR_BLK_5_UK) */ blk.rasterband_id, rrd_factor, row_nbr, "
    "col_nbr, band_types, block_width*block_height, block_data FROM GIS.VYR_BND_5 bnd, GIS.VYR_BLK_5 blk WHERE "
    "bnd.rasterband_id = blk.rasterband_id AND raster_id = :raster_id ";

std::string n(int v) { return std::to_string(v); }
std::string ibind(const char* name, int v) { return std::string(name) + " 3/4=" + n(v); }

// The band query of one GeoRaster value: its metadata items, in the order the band
// records are made from them.
std::string geor_band_sql() {
  const std::string ns = "'xmlns=\"http://xmlns.oracle.com/spatial/georaster\"'";
  const char* const paths[20] = {
      "/georasterMetadata/spatialReferenceInfo",
      "/georasterMetadata/layerInfo/subLayer/colorMap",
      "/georasterMetadata/layerInfo/subLayer/statisticDataset",
      "/georasterMetadata/rasterInfo/cellDepth",
      "/georasterMetadata/rasterInfo/dimensionSize[@type=\"COLUMN\"]/size",
      "/georasterMetadata/rasterInfo/dimensionSize[@type=\"ROW\"]/size",
      "/georasterMetadata/rasterInfo/dimensionSize[@type=\"BAND\"]/size",
      "/georasterMetadata/rasterInfo/blocking/columnBlockSize",
      "/georasterMetadata/rasterInfo/blocking/rowBlockSize",
      "/georasterMetadata/rasterInfo/blocking/bandBlockSize",
      "/georasterMetadata/rasterInfo/interleaving",
      "/georasterMetadata/rasterInfo/pyramid/type",
      "/georasterMetadata/rasterInfo/pyramid/resampling",
      "/georasterMetadata/rasterInfo/pyramid/maxLevel",
      "/georasterMetadata/rasterInfo/compression/type",
      "/georasterMetadata/spatialReferenceInfo/modelType",
      "/georasterMetadata/spatialReferenceInfo/spatialResolution[@dimensionType=\"X\"]/resolution",
      "/georasterMetadata/spatialReferenceInfo/spatialResolution[@dimensionType=\"Y\"]/resolution",
      "/georasterMetadata/spatialReferenceInfo/polynomialModel/pPolynomial/polynomialCoefficients",
      "/georasterMetadata/spatialReferenceInfo/polynomialModel/rPolynomial/polynomialCoefficients"};
  std::string sql = "SELECT /*+ NO_EXPAND */ ";
  for (int i = 0; i < 20; ++i)
    sql += std::string(i < 3 ? " EXISTSNODE" : " EXTRACTVALUE") + "(t.IMG.metadata, '" + paths[i] + "', " + ns +
           (i < 19 ? "), " : ") ");
  return sql + "FROM GIS.IMAGES t WHERE t.IMG.rasterid IN (:rid1) ORDER BY t.IMG.rasterid";
}

// A stored block: the little-endian payload length, then the payload.
std::string stored(const std::string& payload) {
  const uint32_t len = uint32_t(payload.size());
  std::string s;
  for (int i = 0; i < 4; ++i) s += char((len >> (8 * i)) & 0xff);
  return s + payload;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string h = "x'";
  for (unsigned char c : bytes) h += digits[c >> 4], h += digits[c & 15];
  return h + "'";
}

std::vector<std::string> tile_binds(int band, int level, int row, int col, const std::string& block) {
  return {ibind(":rasterband_id", band), ibind(":rrd_factor", level), ibind(":row_nbr", row), ibind(":col_nbr", col),
          ":block_data 24/" + n(int(block.size())) + "=" + hex(block)};
}

QO_RASTERCONSTRAINT* constraint(int level, std::vector<int32_t> bands, bool window, int order) {
  auto* c = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
  c->level = level;
  c->band_count = int32_t(bands.size());
  if (!bands.empty()) {
    c->bands = static_cast<int32_t*>(std::calloc(bands.size(), sizeof(int32_t)));
    for (size_t i = 0; i < bands.size(); ++i) c->bands[i] = bands[i];
  }
  c->has_window = window ? 1 : 0;
  if (window) c->window[0] = 1, c->window[1] = 2, c->window[2] = 3, c->window[3] = 4;
  c->order = order;
  return c;
}

class OraTileStreamTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
    QO_RASTERCOLUMN c{};
    c.rastercolumn_id = 5;
    vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    c.rastercolumn_mask = 0x10000;  // BLOB blocks
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &c, 1), 0);
    DB_STREAM_OPTIONS options{};
    options.rasterbufsize = 262144;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    stream->raster.column_id = 5;
    stream->raster.position = 1;
  }
  void TearDown() override {
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
    db_rastercolumn_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  void tile_columns() {
    for (const char* c : {"RASTERBAND_ID", "RRD_FACTOR", "ROW_NBR", "COL_NBR", "BAND_TYPES", "PIXELS"})
      script.column(c, SQLT_CHR, 40);
    script.column("BLOCK_DATA", SQLT_LBI, 0);
  }
  void tile_row(int band, int level, int row, int col, const std::string& block) {
    script.row({n(band).c_str(), n(level).c_str(), n(row).c_str(), n(col).c_str(), "4194304", "65536", ""});
    script.row_bytes(6, block);
  }
  DB_STREAM* stream = nullptr;
};

// The SELECT of each constraint shape; a constraint of the same shape keeps the text
// (bound again by place, so other band numbers fit it), another order builds a new one.
TEST_F(OraTileStreamTest, TileQueryOfEachConstraintShape) {
  struct Case {
    int level;
    std::vector<int32_t> bands;
    bool window;
    int order;
    std::string tail;
    std::vector<std::string> binds;
  };
  const std::string win = " AND (row_nbr >= :miny AND row_nbr <= :maxy AND col_nbr >= :minx AND col_nbr <= :maxx)";
  const std::vector<Case> cases = {
      {0, {}, false, -1, "AND rrd_factor = :rrd_factor", {ibind(":raster_id", 7), ibind(":rrd_factor", 0)}},
      {1, {2}, false, 1, "AND sequence_nbr = :sequence_nbr AND rrd_factor = :rrd_factor ORDER BY row_nbr, col_nbr, sequence_nbr",
       {ibind(":raster_id", 7), ibind(":sequence_nbr", 2), ibind(":rrd_factor", 1)}},
      {0, {1, 3}, true, 0,
       "AND (sequence_nbr IN (:sequence_nbr1, :sequence_nbr2)) AND rrd_factor = :rrd_factor" + win +
           " ORDER BY sequence_nbr, row_nbr, col_nbr",
       {ibind(":raster_id", 7), ibind(":sequence_nbr1", 1), ibind(":sequence_nbr2", 3), ibind(":rrd_factor", 0),
        ibind(":miny", 2), ibind(":maxy", 4), ibind(":minx", 1), ibind(":maxx", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    ASSERT_EQ(DB_stream_set_raster_constraint(stream, constraint(c.level, c.bands, c.window, c.order), 0, 0, 4096), 0);
    const std::string sql = kTileHead + c.tail;
    script.expect(sql.c_str());
    script.binds(c.binds);
    tile_columns();
    ASSERT_EQ(DB_stream_init_raster_query(stream), 0);
    QO_RASTERTILE tile{};
    EXPECT_EQ(DB_stream_fetch_tile(stream, 7, &tile), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
  // Same shape, other bands: the kept text, bound with the new numbers.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, constraint(0, {2, 4}, true, 0), 0, 0, 4096), 0);
  EXPECT_EQ(stream->tiles->tile_sql.empty(), false);
  script.expect((kTileHead + cases[2].tail).c_str());
  script.binds({ibind(":raster_id", 8), ibind(":sequence_nbr1", 2), ibind(":sequence_nbr2", 4), ibind(":rrd_factor", 0),
                ibind(":miny", 2), ibind(":maxy", 4), ibind(":minx", 1), ibind(":maxx", 3)});
  tile_columns();
  ASSERT_EQ(DB_stream_init_raster_query(stream), 0);
  QO_RASTERTILE tile{};
  EXPECT_EQ(DB_stream_fetch_tile(stream, 8, &tile), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();
  // Another order: a new text.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, constraint(0, {2, 4}, true, 1), 0, 0, 4096), 0);
  EXPECT_TRUE(stream->tiles->tile_sql.empty());
}

// Tiles come out relative to the origins (row 5, column 7 with origins 2 and 3 is row 2,
// column 5) with the payload behind the prefix; another raster id runs the query again;
// after -4 the next call starts the raster over.
TEST_F(OraTileStreamTest, FetchedTilesAndRasterChanges) {
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, constraint(0, {1}, false, 1), 2, 3, 4096), 0);
  const std::string sql = kTileHead + "AND sequence_nbr = :sequence_nbr AND rrd_factor = :rrd_factor ORDER BY row_nbr, col_nbr, sequence_nbr";
  const std::string a = "tile a \x01\x00\xff" + std::string(100, 'a'), b = "tile b";
  script.expect(sql.c_str());
  // Raster 3, raster 4, raster 4 again after its end.
  script.binds({ibind(":raster_id", 3), ibind(":sequence_nbr", 1), ibind(":rrd_factor", 0)});
  script.binds({ibind(":raster_id", 4), ibind(":sequence_nbr", 1), ibind(":rrd_factor", 0)});
  script.binds({ibind(":raster_id", 4), ibind(":sequence_nbr", 1), ibind(":rrd_factor", 0)});
  tile_columns();
  tile_row(9, 0, 5, 7, stored(a));
  tile_row(9, 0, 5, 8, stored(b));
  // A block is LONG RAW, read in pieces: each of these in one.
  script.pieces({"@7 first 112", "@7 first 112", "@7 first 10", "@7 first 112"});
  ASSERT_EQ(DB_stream_init_raster_query(stream), 0);
  QO_RASTERTILE tile{};
  ASSERT_EQ(DB_stream_fetch_tile(stream, 3, &tile), 0);
  EXPECT_EQ(tile.rasterband_id, 9);
  EXPECT_EQ(tile.row, 2);
  EXPECT_EQ(tile.column, 5);
  EXPECT_EQ(tile.band_types, 4194304);
  EXPECT_EQ(tile.pixels, 65536);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), a);
  // Another raster: the statement runs again for it, from its first tile.
  ASSERT_EQ(DB_stream_fetch_tile(stream, 4, &tile), 0) << script.faults();
  EXPECT_EQ(tile.column, 5);
  ASSERT_EQ(DB_stream_fetch_tile(stream, 4, &tile), 0);
  EXPECT_EQ(tile.column, 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), b);
  EXPECT_EQ(DB_stream_fetch_tile(stream, 4, &tile), QO_NO_MORE_ROWS);
  EXPECT_EQ(tile.data, nullptr);
  EXPECT_EQ(script.counts().executes, 2);
  ASSERT_EQ(DB_stream_fetch_tile(stream, 4, &tile), 0);
  EXPECT_EQ(tile.column, 5);
  EXPECT_EQ(script.counts().executes, 3);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A block whose prefix does not match its bytes is -295, one above the tile size -294,
// a DBMS failure -51 in the stream's extended error; no raster column is -226.
TEST_F(OraTileStreamTest, Refusals) {
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, constraint(0, {}, false, -1), 0, 0, 16), 0);
  const std::string sql = kTileHead + "AND rrd_factor = :rrd_factor";
  script.expect(sql.c_str());
  script.binds({ibind(":raster_id", 3), ibind(":rrd_factor", 0)});
  tile_columns();
  tile_row(9, 0, 0, 0, stored("abc").substr(0, 5));
  tile_row(9, 0, 0, 1, stored(std::string(17, 'x')));
  script.pieces({"@7 first 5", "@7 first 21"});
  ASSERT_EQ(DB_stream_init_raster_query(stream), 0);
  QO_RASTERTILE tile{};
  EXPECT_EQ(DB_stream_fetch_tile(stream, 3, &tile), QO_TILE_LENGTH_MISMATCH);
  EXPECT_EQ(DB_stream_fetch_tile(stream, 3, &tile), QO_ROW_TOO_LARGE);
  script.reset();

  script.expect(sql.c_str());
  script.fail(600, "internal error code");
  ASSERT_EQ(DB_stream_init_raster_query(stream), 0);
  EXPECT_EQ(DB_stream_fetch_tile(stream, 3, &tile), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 600);
  script.reset();

  // A tile row beyond the raster buffer is refused before any statement.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, constraint(0, {}, false, -1), 0, 0, 262144), 0);
  EXPECT_EQ(DB_stream_init_raster_query(stream), QO_ROW_TOO_LARGE);
  stream->raster.position = -1;
  EXPECT_EQ(DB_stream_init_raster_query(stream), QO_NO_RASTER_COLUMN);
  stream->raster.column_id = 0;
  unsigned char block[8] = {};
  EXPECT_EQ(DB_execute_insert_tile(stream, 7, 9, 0, 0, 0, block, 4), QO_NO_RASTER_COLUMN);
  EXPECT_EQ(script.statements(), "");
}

// Pixel reads: at level 0 the window moves by the origins (columns 0-3 with origin 10 read
// 10-13) and the tiles come back relative to them; at level 1 nothing moves.
TEST_F(OraTileStreamTest, PixelReadsAndTheLevelZeroShift) {
  const QO_TILE_WINDOW window{0, 1, 3, 2};
  script.expect(kPixels);
  script.binds({ibind(":rasterband_id", 9), ibind(":rrd_factor", 0), ibind(":miny", 21), ibind(":maxy", 22),
                ibind(":minx", 10), ibind(":maxx", 13)});
  script.binds({ibind(":rasterband_id", 9), ibind(":rrd_factor", 1), ibind(":miny", 1), ibind(":maxy", 2),
                ibind(":minx", 0), ibind(":maxx", 3)});
  script.column("ROW_NBR", SQLT_CHR, 40);
  script.column("COL_NBR", SQLT_CHR, 40);
  script.column("BLOCK_DATA", SQLT_LBI, 0);
  script.row({"21", "12", ""});
  script.row_bytes(2, stored("pixels"));
  script.pieces({"@3 first 10", "@3 first 10"});
  ASSERT_EQ(DB_stream_query_pixel_data(stream, nullptr, 9, 0, &window, 10, 20, 4096, nullptr, 0), 0);
  QO_PIXELBLOCK_DATA block{};
  ASSERT_EQ(DB_stream_next_pixel_data(stream, &block), 0);
  EXPECT_EQ(block.row, 1);
  EXPECT_EQ(block.column, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), size_t(block.length)), "pixels");
  EXPECT_EQ(DB_stream_next_pixel_data(stream, &block), QO_NO_MORE_ROWS);

  // Level 1: the prepared statement again, the window as given.
  ASSERT_EQ(DB_stream_query_pixel_data(stream, nullptr, 9, 1, &window, 10, 20, 4096, nullptr, 0), 0);
  ASSERT_EQ(DB_stream_next_pixel_data(stream, &block), 0);
  EXPECT_EQ(block.row, 21);
  EXPECT_EQ(block.column, 12);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  EXPECT_EQ(DB_stream_query_pixel_data(stream, nullptr, 9, 1, &window, 10, 20, 262144, nullptr, 0), QO_ROW_TOO_LARGE);
}

// A tile of 65,531 bytes is buffered (its slot holds 65,535); one of 65,532 goes at
// once. The flush sends the batch and commits outside a user transaction.
TEST_F(OraTileStreamTest, InsertsBufferedUpToTheSlot) {
  const std::string small(65531, 's'), large(65532, 'L');
  std::vector<unsigned char> a(4 + small.size()), b(4 + large.size());
  std::copy(small.begin(), small.end(), a.begin() + 4);
  std::copy(large.begin(), large.end(), b.begin() + 4);
  script.expect(kInsert);  // the single-row statement
  script.binds(tile_binds(9, 0, 0, 1, stored(large)));
  script.expect(kInsert);  // the batch
  script.binds(tile_binds(9, 0, 0, 0, stored(small)));
  script.binds(tile_binds(9, 0, 1, 0, stored(small)));
  script.binds(tile_binds(9, 0, 1, 1, stored(small)));
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 0, 0, 0, a.data(), int32_t(small.size())), 0);
  EXPECT_EQ(script.counts().executes, 0);
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 0, 0, 1, b.data(), int32_t(large.size())), 0);
  EXPECT_EQ(script.counts().executes, 1);
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 0, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(script.counts().executes, 2);
  EXPECT_EQ(script.counts().commits, 1);

  // Inside a user transaction the flush leaves the tiles to the user's commit.
  inst.own_trans.user_transaction = 1;
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 0, 1, 0, a.data(), int32_t(small.size())), 0);
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 0, 1, 1, a.data(), int32_t(small.size())), 0);
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 0, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(script.counts().executes, 4);
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A raster operation's stream (raster column set by id) never commits on its own; what
// it buffered is written before its state goes, not lost.
TEST_F(OraTileStreamTest, BufferedTilesOutliveTheStreamState) {
  ASSERT_EQ(DB_stream_set_rastercolumn_id(stream, 5), 0);
  const std::string payload = "abc";
  std::vector<unsigned char> a(4 + payload.size());
  std::copy(payload.begin(), payload.end(), a.begin() + 4);
  script.expect(kInsert);
  script.expect(kInsert);
  script.binds(tile_binds(9, 2, 3, 4, stored(payload)));
  script.binds(tile_binds(9, 2, 3, 5, stored(payload)));
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 2, 3, 4, a.data(), 3), 0);
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 0, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(script.counts().commits, 0);

  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 2, 3, 5, a.data(), 3), 0);
  EXPECT_EQ(script.counts().executes, 1);
  db_stream_tiles_free(stream);
  EXPECT_EQ(stream->tiles, nullptr);
  EXPECT_EQ(script.counts().executes, 2);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A pyramid is built through a second stream of the session: the tiles the first one
// still buffers are written before the second reads, and once only.
TEST_F(OraTileStreamTest, AnotherStreamsReadFindsTheBufferedTiles) {
  ASSERT_EQ(DB_stream_set_rastercolumn_id(stream, 5), 0);
  DB_STREAM* reader = nullptr;
  DB_STREAM_OPTIONS options{};
  options.rasterbufsize = 262144;
  const DB_STREAM_CALLER caller{u"GIS", "1_1"};
  ASSERT_EQ(DB_stream_init(&reader, &inst, &caller, &options), 0);
  const std::unique_ptr<DB_STREAM, void (*)(DB_STREAM*)> owned(reader, [](DB_STREAM* r) {
    DB_stream_free(r);
    std::free(r);
  });
  reader->raster.column_id = 5;
  reader->raster.position = 1;
  const std::string payload = "abc";
  std::vector<unsigned char> a(4 + payload.size());
  std::copy(payload.begin(), payload.end(), a.begin() + 4);
  script.expect(kInsert);  // the single-row statement
  script.expect(kInsert);  // the batch
  script.binds(tile_binds(9, 0, 0, 0, stored(payload)));
  script.expect(kPixels);
  script.binds({ibind(":rasterband_id", 9), ibind(":rrd_factor", 0), ibind(":miny", 0), ibind(":maxy", 1),
                ibind(":minx", 0), ibind(":maxx", 1)});
  script.column("ROW_NBR", SQLT_CHR, 40);
  script.column("COL_NBR", SQLT_CHR, 40);
  script.column("BLOCK_DATA", SQLT_LBI, 0);
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 0, 0, 0, a.data(), int32_t(payload.size())), 0);
  EXPECT_EQ(script.counts().executes, 0);
  const QO_TILE_WINDOW window{0, 0, 1, 1};
  ASSERT_EQ(DB_stream_query_pixel_data(reader, nullptr, 9, 0, &window, 0, 0, 4096, nullptr, 0), 0);
  EXPECT_EQ(script.counts().executes, 1) << "the buffered tile first";
  QO_PIXELBLOCK_DATA block{};
  EXPECT_EQ(DB_stream_next_pixel_data(reader, &block), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.counts().executes, 2) << "then the read";
  // Nothing is left to send: the flush and the state's end write nothing again.
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 0, 0, 0, 0, nullptr, 0), 0);
  db_stream_tiles_free(stream);
  EXPECT_EQ(script.counts().executes, 2);
  EXPECT_EQ(inst.tile_writers.size(), 0u);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A raster update that fails after its first tiles were buffered is undone band by band:
// the buffered tiles go before each band change, so that the restore finds and removes
// them and no later raster of the session receives them. A restore runs even when that
// batch fails, and answers the failure; a save of the pyramid stops at it. A band's delete
// sends them too.
TEST_F(OraTileStreamTest, BandChangesSendTheSessionsBufferedTilesFirst) {
  inst.own_trans.user_transaction = 1;
  ASSERT_EQ(DB_stream_set_rastercolumn_id(stream, 5), 0);
  QO_RASTERBAND band{};
  band.rasterband_id = 9;
  band.raster_id = 3;
  band.rastercolumn_id = 5;
  band.band_width = band.band_height = 64;
  band.block_width = band.block_height = 32;
  auto window = [](int b, int level, int r0, int r1, int c0, int c1) {
    return std::vector<std::string>{ibind(":rasterband_id", b), ibind(":rrd_factor", level),
                                    ibind(":min_row_nbr", r0),  ibind(":max_row_nbr", r1),
                                    ibind(":min_col_nbr", c0),  ibind(":max_col_nbr", c1)};
  };
  const char* update =
      "UPDATE GIS.VYR_BLK_5 SET rasterband_id = -rasterband_id WHERE rasterband_id = :rasterband_id AND rrd_factor = "
      ":rrd_factor AND row_nbr >= :min_row_nbr AND row_nbr <= :max_row_nbr AND col_nbr >= :min_col_nbr AND col_nbr <= "
      ":max_col_nbr";
  const std::string payload = "abc";
  std::vector<unsigned char> a(4 + payload.size());
  std::copy(payload.begin(), payload.end(), a.begin() + 4);

  script.expect(kInsert);  // the single-row statement
  script.expect(kInsert);  // the batch, before the restore
  script.binds(tile_binds(9, 0, 1, 1, stored(payload)));
  script.expect(
      "DELETE /*+ INDEX (GIS.VYR_BLK_5 VYR_BLK_5_UK) */ FROM GIS.VYR_BLK_5 WHERE (rasterband_id, rrd_factor, row_nbr, "
      "col_nbr) IN (SELECT a.rasterband_id, a.rrd_factor, a.row_nbr, a.col_nbr FROM GIS.VYR_BLK_5 a, GIS.VYR_BLK_5 b "
      "WHERE a.rasterband_id = :rasterband_id AND a.rrd_factor = :rrd_factor AND a.row_nbr >= :min_row_nbr AND "
      "a.row_nbr <= :max_row_nbr AND a.col_nbr >= :min_col_nbr AND a.col_nbr <= :max_col_nbr AND a.rasterband_id = "
      "-b.rasterband_id AND a.rrd_factor = b.rrd_factor AND a.row_nbr = b.row_nbr AND a.col_nbr = b.col_nbr)");
  script.binds(window(9, 0, 1, 1, 1, 2));
  script.expect(update);
  script.binds(window(-9, 0, 1, 1, 1, 2));
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 0, 1, 1, a.data(), int32_t(payload.size())), 0);
  EXPECT_EQ(script.counts().executes, 0) << "the tile waits in the batch";
  const QO_TILE_WINDOW region{1, 1, 2, 1};
  EXPECT_EQ(DB_rasterband_restore_tiles(&inst, &band, &region), 0);
  EXPECT_EQ(script.counts().executes, 3) << "the batch, then the restore's two statements";
  EXPECT_EQ(inst.tile_writers.size(), 0u);
  // Nothing is left for the stream's flush or its end to write.
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 0, 0, 0, 0, nullptr, 0), 0);
  db_stream_tiles_free(stream);
  EXPECT_EQ(script.counts().executes, 3);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();

  // The batch fails: the pyramid's restore still runs and answers the failure, and the
  // tiles are not sent again.
  script.reset();
  script.expect(kInsert);
  script.expect(kInsert);
  script.binds(tile_binds(9, 0, 1, 1, stored(payload)));
  script.fail_execution(1, 1653, "unable to extend table");
  script.expect(update);
  script.binds(window(-9, 1, 1, 1, 1, 2));
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 0, 1, 1, a.data(), int32_t(payload.size())), 0);
  EXPECT_EQ(DB_rasterband_restore_pyramid(&inst, &band, &region, 1, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.tile_writers.size(), 0u);
  db_stream_tiles_free(stream);
  EXPECT_EQ(script.counts().executes, 2);
  EXPECT_EQ(script.faults(), "") << script.params_log();

  // A save stops at the failing batch: nothing of the band is set aside.
  script.reset();
  script.expect(kInsert);
  script.expect(kInsert);
  script.binds(tile_binds(9, 0, 1, 1, stored(payload)));
  script.fail_execution(1, 1653, "unable to extend table");
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 0, 1, 1, a.data(), int32_t(payload.size())), 0);
  EXPECT_EQ(DB_rasterband_save_pyramid(&inst, &band, &region, 1, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(script.counts().executes, 1);
  db_stream_tiles_free(stream);
  EXPECT_EQ(script.faults(), "") << script.params_log();

  // A band dropped while one of its tiles waits: the tile goes first and the band's
  // delete takes it along, instead of the tile landing after its band is gone.
  script.reset();
  script.expect(kInsert);
  script.expect(kInsert);
  script.binds(tile_binds(9, 0, 1, 1, stored(payload)));
  script.expect(
      "DELETE /*+ INDEX (GIS.VYR_BLK_5 VYR_BLK_5_UK) */ FROM GIS.VYR_BLK_5 WHERE rasterband_id = :rasterband_id AND "
      "rrd_factor = :rrd_factor AND row_nbr >= :min_row_nbr AND row_nbr <= :max_row_nbr AND col_nbr >= :min_col_nbr AND "
      "col_nbr <= :max_col_nbr");
  script.binds(window(9, 0, 0, 1, 0, 1));  // 64 x 64 in 32-blocks
  script.expect("DELETE FROM GIS.VYR_AUX_5 WHERE rasterband_id = :rasterband_id");
  script.binds({":rasterband_id 3/4=9"});
  script.expect("DELETE FROM GIS.VYR_BND_5 WHERE rasterband_id = :rasterband_id");
  script.binds({":rasterband_id 3/4=9"});
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 0, 1, 1, a.data(), int32_t(payload.size())), 0);
  EXPECT_EQ(DB_rasterband_def_delete(&inst, &band), 0);
  EXPECT_EQ(script.counts().executes, 4);
  EXPECT_EQ(inst.tile_writers.size(), 0u);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A commit ends the work the buffered tiles belong to: they are written before it, and a
// batch that fails leaves the work uncommitted. A rollback drops them unsent, so that no
// later statement of the session writes them.
TEST_F(OraTileStreamTest, ACommitWritesTheBufferedTilesAndARollbackDropsThem) {
  ASSERT_EQ(DB_stream_set_rastercolumn_id(stream, 5), 0);
  const std::string payload = "abc";
  std::vector<unsigned char> a(4 + payload.size());
  std::copy(payload.begin(), payload.end(), a.begin() + 4);
  script.expect(kInsert);
  script.expect(kInsert);
  script.binds(tile_binds(9, 1, 0, 0, stored(payload)));
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 1, 0, 0, a.data(), int32_t(payload.size())), 0);
  EXPECT_EQ(script.counts().executes, 0);
  ASSERT_EQ(DB_trans_def_commit(&inst), 0);
  EXPECT_EQ(script.counts().executes, 1) << "the batch before the commit";
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.faults(), "") << script.params_log();

  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 1, 0, 1, a.data(), int32_t(payload.size())), 0);
  ASSERT_EQ(DB_trans_def_rollback(&inst), 0);
  EXPECT_EQ(inst.tile_writers.size(), 0u);
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 0, 0, 0, 0, nullptr, 0), 0);
  ASSERT_EQ(DB_trans_def_commit(&inst), 0);
  EXPECT_EQ(script.counts().executes, 1) << "the dropped tile is never written";
  db_stream_tiles_free(stream);
  EXPECT_EQ(script.faults(), "") << script.params_log();

  script.reset();
  script.expect(kInsert);
  script.expect(kInsert);
  script.binds(tile_binds(9, 1, 0, 0, stored(payload)));
  script.fail_execution(1, 1653, "unable to extend table");
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 1, 0, 0, a.data(), int32_t(payload.size())), 0);
  EXPECT_EQ(DB_trans_def_commit(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(script.counts().commits, 0) << "nothing of the failed work is committed";
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A conflicting tile is set aside at level 0 without commit; a tile of the same place
// still buffered is written first.
TEST_F(OraTileStreamTest, ConflictTiles) {
  script.expect(
      "UPDATE GIS.VYR_BLK_5 SET rasterband_id = -rasterband_id WHERE rasterband_id = :rasterband_id AND rrd_factor "
      "= :rrd_factor AND row_nbr = :row_nbr AND col_nbr = :col_nbr");
  script.binds({ibind(":rasterband_id", 9), ibind(":rrd_factor", 0), ibind(":row_nbr", 4), ibind(":col_nbr", 6)});
  QO_RASTERTILE tile{};
  tile.rasterband_id = 9;
  tile.row = 4;
  tile.column = 6;
  tile.level = 3;
  ASSERT_EQ(DB_stream_save_conflict_tile(stream, &tile), 0);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// What went in comes out: the bytes each insert bound, stored and read back by the pixel
// read and the tile query, byte for byte.
TEST_F(OraTileStreamTest, TilesReadBackAsWritten) {
  std::vector<std::string> payloads = {std::string("\0\1\2\3", 4), std::string(3000, '\xfe'), "z"};
  script.expect(kInsert);
  script.expect(kInsert);
  for (size_t i = 0; i < payloads.size(); ++i) script.binds(tile_binds(9, 0, 0, int(i), stored(payloads[i])));
  for (size_t i = 0; i < payloads.size(); ++i) {
    std::vector<unsigned char> block(4 + payloads[i].size());
    std::copy(payloads[i].begin(), payloads[i].end(), block.begin() + 4);
    ASSERT_EQ(DB_execute_insert_tile(stream, 7, 9, 0, 0, int32_t(i), block.data(), int32_t(payloads[i].size())), 0);
  }
  ASSERT_EQ(DB_execute_insert_tile(stream, 7, 0, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  // The stored blocks, as the inserts bound them.
  const std::string log = script.params_log();
  script.reset();

  const QO_TILE_WINDOW window{0, 0, 2, 0};
  script.expect(kPixels);
  script.binds({ibind(":rasterband_id", 9), ibind(":rrd_factor", 0), ibind(":miny", 0), ibind(":maxy", 0),
                ibind(":minx", 0), ibind(":maxx", 2)});
  script.column("ROW_NBR", SQLT_CHR, 40);
  script.column("COL_NBR", SQLT_CHR, 40);
  script.column("BLOCK_DATA", SQLT_LBI, 0);
  for (size_t i = 0; i < payloads.size(); ++i) {
    ASSERT_NE(log.find(hex(stored(payloads[i]))), std::string::npos);
    script.row({"0", n(int(i)).c_str(), ""});
    script.row_bytes(2, stored(payloads[i]));
  }
  script.pieces({"@3 first 8", "@3 first 3004", "@3 first 5"});
  ASSERT_EQ(DB_stream_query_pixel_data(stream, nullptr, 9, 0, &window, 0, 0, 4096, nullptr, 0), 0);
  for (size_t i = 0; i < payloads.size(); ++i) {
    QO_PIXELBLOCK_DATA block{};
    ASSERT_EQ(DB_stream_next_pixel_data(stream, &block), 0);
    EXPECT_EQ(block.column, int(i));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), size_t(block.length)), payloads[i]);
  }
  QO_PIXELBLOCK_DATA end{};
  EXPECT_EQ(DB_stream_next_pixel_data(stream, &end), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

VYRWCHAR* owned_text(const char16_t* text) {
  const size_t len = std::char_traits<char16_t>::length(text) + 1;
  auto* out = static_cast<VYRWCHAR*>(std::malloc(len * sizeof(VYRWCHAR)));
  std::copy(text, text + len, out);
  return out;
}

// The raster of the row an update selects: its checked condition with the stream's
// parameter bound, one row expected (none -235, two -83); the stream's own raster column
// asked by name answers without a statement.
TEST_F(OraTileStreamTest, RasterIdOfTheUpdatedRow) {
  vyr::core::wcopy(stream->raster.column, QO_LAYER_NAME_LEN, u"IMG");
  int32_t id = 7;
  DB_INPUT_DESC pdefs[1] = {{DB_CT_INTEGER, 0}};
  DB_PARAM_VALUE pvalues[1] = {{&id, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 1, pdefs, pvalues);
  script.expect("SELECT NAME FROM  GIS.IMAGES ");
  script.column("NAME", SQLT_CHR, 10);
  const VYRWCHAR* names[1] = {u"NAME"};
  ASSERT_EQ(DB_stream_init_update_table(stream, nullptr, u"IMAGES", 1, names, owned_text(u"ID = ?")), 0);
  script.reset();

  const char* select = "SELECT IMG FROM GIS.IMAGES WHERE ID = :i1";
  DB_REGINFO reg{};
  int32_t raster = -1, count = -1;
  QO_RASTERBAND* bands = nullptr;
  script.expect(select);
  script.binds({":i1 3/4=7"});
  script.column("IMG", SQLT_NUM, 22, 38, 0);
  script.row({"41"});
  ASSERT_EQ(DB_stream_query_raster_id(stream, &reg, nullptr, nullptr, nullptr, 0, &raster, &count, &bands), 0);
  EXPECT_EQ(raster, 41);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bands, nullptr);

  script.expect(select);
  script.binds({":i1 3/4=7"});
  script.column("IMG", SQLT_NUM, 22, 38, 0);
  EXPECT_EQ(DB_stream_query_raster_id(stream, &reg, nullptr, nullptr, nullptr, 0, &raster, &count, &bands),
            QO_RASTER_NOEXIST);
  script.expect(select);
  script.binds({":i1 3/4=7"});
  script.column("IMG", SQLT_NUM, 22, 38, 0);
  script.row({"41"});
  script.row({"42"});
  EXPECT_EQ(DB_stream_query_raster_id(stream, &reg, nullptr, nullptr, nullptr, 0, &raster, &count, &bands),
            QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(raster, 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  const int64_t value = 99;
  ASSERT_EQ(DB_stream_query_raster_id(stream, &reg, nullptr, u"img", &value, 1, &raster, &count, &bands), 0);
  EXPECT_EQ(raster, 99);
  // A versioned table's update that goes straight to the table (no update in a state)
  // reads the table as it is; one in a state reads its state's view (the state edit's tests).
  reg.object_flags = DB_REG_MULTIVERSION;
  script.expect(select);
  script.binds({":i1 3/4=7"});
  script.column("IMG", SQLT_NUM, 22, 38, 0);
  script.row({"43"});
  EXPECT_EQ(DB_stream_query_raster_id(stream, &reg, nullptr, nullptr, nullptr, 0, &raster, &count, &bands), 0);
  EXPECT_EQ(raster, 43);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// An ST_Raster or GeoRaster column's row: the raster id its value carries, the condition
// naming the table "t" given the alias; a NULL value is no raster (0).
TEST_F(OraTileStreamTest, RasterIdOfAnObjectRowIsItsValues) {
  struct Kind {
    const char* what;
    int32_t mask;
    const char *type, *schema, *value;
  } kinds[] = {
      {"ST_Raster", 0x30000, "ST_RASTER", "VYR",
       "VYR.ST_RASTER(41, -1, NULL, NULL, VYR.ST_RASTERBAND_LIST(), NULL, NULL)"},
      {"GeoRaster", 0x20000, "SDO_GEORASTER", "MDSYS", "MDSYS.SDO_GEORASTER(20001, NULL, 'VYR_RDT_5', 41, NULL)"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    QO_RASTERCOLUMN col{};
    col.rastercolumn_id = 5;
    vyr::core::wcopy(col.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    col.rastercolumn_mask = k.mask;
    db_rastercolumn_cache_free(&inst);
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &col, 1), 0);
    script.expect("SELECT NAME FROM  GIS.IMAGES ");
    script.column("NAME", SQLT_CHR, 10);
    const VYRWCHAR* names[1] = {u"NAME"};
    ASSERT_EQ(DB_stream_init_update_table(stream, nullptr, u"IMAGES", 1, names, owned_text(u"t.ID = 7")), 0);
    script.reset();
    DB_REGINFO reg{};
    int32_t raster = -1, count = -1;
    QO_RASTERBAND* bands = nullptr;
    const char* select = "SELECT IMG FROM GIS.IMAGES t WHERE t.ID = 7";
    for (const char* value : {k.value, static_cast<const char*>(nullptr)}) {
      script.expect(select);
      script.column("IMG", SQLT_NTY, 0);
      script.column_object(k.type, k.schema);
      script.row({value});
      // A GeoRaster value's bands are read from its metadata (none here: no row).
      if (value && k.mask == 0x20000) {
        script.expect(geor_band_sql().c_str());
        script.binds({ibind(":rid1", 41)});
      }
      ASSERT_EQ(DB_stream_query_raster_id(stream, &reg, nullptr, nullptr, nullptr, 0, &raster, &count, &bands), 0)
          << vyr::core::narrow(stream->common.xerr.message);
      EXPECT_EQ(raster, value ? 41 : 0);
    }
    EXPECT_EQ(script.faults(), "") << script.params_log();
    EXPECT_EQ(script.objects_live(), 0);
    script.reset();
  }
}

// An ST_Raster value keeps its raster's bands: they come out with its id, each band
// object's fourteen numbers as a record of that raster and the stream's raster column
// (the update's mosaic and pyramid work on them). A value without bands, a NULL band
// list or a condition naming two rows gives none.
TEST_F(OraTileStreamTest, AnStRasterRowsBandsComeWithItsId) {
  QO_RASTERCOLUMN col{};
  col.rastercolumn_id = 5;
  vyr::core::wcopy(col.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  col.rastercolumn_mask = 0x30000;
  db_rastercolumn_cache_free(&inst);
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &col, 1), 0);
  script.expect("SELECT NAME FROM  GIS.IMAGES ");
  script.column("NAME", SQLT_CHR, 10);
  const VYRWCHAR* names[1] = {u"NAME"};
  ASSERT_EQ(DB_stream_init_update_table(stream, nullptr, u"IMAGES", 1, names, owned_text(u"t.ID = 7")), 0);
  script.reset();
  const std::string two =
      "VYR.ST_RASTER(41, -1, NULL, NULL, VYR.ST_RASTERBAND_LIST("
      "VYR.ST_RASTERBAND(411, 1, 4194304, 300, 200, 10.5, 20.25, 310.5, 220.25, 10, 220, 128, 64, 2563), "
      "VYR.ST_RASTERBAND(412, 2, 8388608, 300, 200, 10.5, 20.25, 310.5, 220.25, 10, 220, 128, 64, 2563)), NULL, NULL)";
  struct Case {
    const char* what;
    std::vector<const char*> rows;
    int32_t rc, raster, bands;
  };
  const std::vector<Case> cases = {
      {"two bands", {two.c_str()}, 0, 41, 2},
      {"no bands", {"VYR.ST_RASTER(42, -1, NULL, NULL, VYR.ST_RASTERBAND_LIST(), NULL, NULL)"}, 0, 42, 0},
      {"a NULL band list", {"VYR.ST_RASTER(43, -1, NULL, NULL, NULL, NULL, NULL)"}, 0, 43, 0},
      {"a NULL value", {nullptr}, 0, 0, 0},
      {"two rows", {two.c_str(), two.c_str()}, QO_FUNCTION_NOT_SUPPORTED, 0, 0},
  };
  DB_REGINFO reg{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect("SELECT IMG FROM GIS.IMAGES t WHERE t.ID = 7");
    script.column("IMG", SQLT_NTY, 0);
    script.column_object("ST_RASTER", "VYR");
    for (const char* r : c.rows) script.row({r});
    int32_t raster = -1, count = -1;
    QO_RASTERBAND* bands = nullptr;
    ASSERT_EQ(DB_stream_query_raster_id(stream, &reg, nullptr, nullptr, nullptr, 0, &raster, &count, &bands), c.rc)
        << vyr::core::narrow(stream->common.xerr.message);
    EXPECT_EQ(raster, c.raster);
    ASSERT_EQ(count, c.bands);
    EXPECT_EQ(bands == nullptr, c.bands == 0);
    for (int32_t i = 0; i < count; ++i) {
      const QO_RASTERBAND& b = bands[i];
      EXPECT_EQ(b.rasterband_id, 411 + i);
      EXPECT_EQ(b.sequence_nbr, 1 + i);
      EXPECT_EQ(b.band_types, (64 << 16) * (1 + i));
      EXPECT_EQ(b.raster_id, 41);
      EXPECT_EQ(b.rastercolumn_id, 5);
      EXPECT_EQ(b.band_width, 300);
      EXPECT_EQ(b.band_height, 200);
      EXPECT_EQ(b.eminx, 10.5);
      EXPECT_EQ(b.eminy, 20.25);
      EXPECT_EQ(b.emaxx, 310.5);
      EXPECT_EQ(b.emaxy, 220.25);
      EXPECT_EQ(b.block_origin_x, 10);
      EXPECT_EQ(b.block_origin_y, 220);
      EXPECT_EQ(b.block_width, 128);
      EXPECT_EQ(b.block_height, 64);
      EXPECT_EQ(b.band_flags, 2563);
      EXPECT_EQ(b.cdate, 1);
    }
    std::free(bands);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    EXPECT_EQ(script.objects_live(), 0);
    script.reset();
  }
}

}  // namespace ora_tile_stream_test

namespace ora_geor_tile_stream_test {

using namespace vyr::ora;
using ora_tile_stream_test::hex;
using ora_tile_stream_test::geor_band_sql;
using ora_tile_stream_test::ibind;
using ora_tile_stream_test::n;
using ora_tile_stream_test::OraTileStreamTest;

const char* kGeorInsert =
    "INSERT INTO GIS.VYR_RDT_5 (rasterId, pyramidLevel, bandBlockNumber, rowBlockNumber, columnBlockNumber, "
    "rasterBlock) VALUES (:raster_id, :rrd_factor, :band_nbr, :row_nbr, :col_nbr, :block_data)";
const char* kGeorPixels =
    "SELECT rowBlockNumber, columnBlockNumber, rasterBlock FROM GIS.VYR_RDT_5 WHERE rasterID = :raster_id AND "
    "pyramidLevel = :rrd_factor AND bandBlockNumber = :rasterband_id AND rowBlockNumber >= :miny AND rowBlockNumber "
    "<= :maxy AND columnBlockNumber >= :minx AND columnBlockNumber <= :maxx";
const std::string kGeorTileSelect =
    "pyramidLevel, bandBlockNumber, rowBlockNumber, columnBlockNumber, rasterBlock FROM ";

std::vector<std::string> block_binds(int raster, int level, int band_block, int row, int col,
                                     const std::string& block) {
  return {ibind(":raster_id", raster), ibind(":rrd_factor", level), ibind(":band_nbr", band_block),
          ibind(":row_nbr", row),      ibind(":col_nbr", col),
          ":block_data 24/" + n(int(block.size())) + "=" + hex(block)};
}

// A tile as the server hands it over: 4 bytes of room, then the bytes.
std::vector<unsigned char> slot(const std::string& bytes) {
  std::vector<unsigned char> s(4 + bytes.size(), 0xee);
  std::copy(bytes.begin(), bytes.end(), s.begin() + 4);
  return s;
}

std::string bytes_of(const unsigned char* data, int32_t length) {
  return std::string(reinterpret_cast<const char*>(data), size_t(length));
}

// The same column stored as GeoRaster: its blocks in the raster data table VYR_RDT_5.
class OraGeorTileStreamTest : public OraTileStreamTest {
 protected:
  void SetUp() override {
    OraTileStreamTest::SetUp();
    db_rastercolumn_cache_free(&inst);
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column(0x20000), 1), 0);
  }
  QO_RASTERCOLUMN& column(int32_t mask) {
    col = QO_RASTERCOLUMN{};
    col.rastercolumn_id = 5;
    vyr::core::wcopy(col.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    col.rastercolumn_mask = mask;
    return col;
  }
  void block_columns() {
    for (const char* c : {"PYRAMIDLEVEL", "BANDBLOCKNUMBER", "ROWBLOCKNUMBER", "COLUMNBLOCKNUMBER"})
      script.column(c, SQLT_CHR, 40);
    script.column("RASTERBLOCK", SQLT_BLOB, 0);
  }
  void pixel_columns() {
    script.column("ROWBLOCKNUMBER", SQLT_CHR, 40);
    script.column("COLUMNBLOCKNUMBER", SQLT_CHR, 40);
    script.column("RASTERBLOCK", SQLT_BLOB, 0);
  }
  QO_RASTERCOLUMN col{};
};

// A block names its raster: without an id it is refused, whatever value the stream
// holds. A pixel read has no raster of its own: without a GeoRaster value of this column
// the stream has none to read. Both refusals come before any statement; a tile of no
// bytes writes nothing.
TEST_F(OraGeorTileStreamTest, BlocksNeedTheirRasterAndPixelReadsTheStreams) {
  std::vector<unsigned char> a = slot("abc");
  const QO_TILE_WINDOW window{0, 0, 1, 1};
  EXPECT_EQ(DB_execute_insert_tile(stream, 0, 1, 0, 0, 0, a.data(), 3), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_stream_query_pixel_data(stream, nullptr, 1, 0, &window, 0, 0, 4096, nullptr, 0), QO_NOT_SET_UP);
  // A value of another raster column is not this one's.
  ASSERT_EQ(db_stream_keep_geor_value(stream, 41, u"VYR_RDT_5"), 0);
  stream->tiles->value_column_id = 6;
  EXPECT_EQ(DB_stream_query_pixel_data(stream, nullptr, 1, 0, &window, 0, 0, 4096, nullptr, 0), QO_NOT_SET_UP);
  // A value read as NULL names no raster.
  ASSERT_EQ(db_stream_keep_geor_value(stream, 0, u""), 0);
  EXPECT_EQ(DB_stream_query_pixel_data(stream, nullptr, 1, 0, &window, 0, 0, 4096, nullptr, 0), QO_NOT_SET_UP);
  ASSERT_EQ(db_stream_keep_geor_value(stream, 41, u"VYR_RDT_5"), 0);
  // The stream's value does not stand in for the block's raster.
  EXPECT_EQ(DB_execute_insert_tile(stream, 0, 1, 0, 0, 0, a.data(), 3), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_execute_insert_tile(stream, -41, 1, 0, 0, 0, a.data(), 3), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_execute_insert_tile(stream, 0, 0, 0, 0, 0, nullptr, 0), 0);
  // Band numbers count from 1.
  EXPECT_EQ(DB_execute_insert_tile(stream, 41, 0, 0, 0, 0, a.data(), 3), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_stream_query_pixel_data(stream, nullptr, 0, 0, &window, 0, 0, 4096, nullptr, 0),
            QO_INVALID_PARAM_VALUE);
  // Conflict tiles belong to the block tables.
  QO_RASTERTILE tile{};
  tile.rasterband_id = 1;
  EXPECT_EQ(DB_stream_save_conflict_tile(stream, &tile), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(script.statements(), "");
  EXPECT_EQ(script.counts().commits, 0);
}

// Each block goes at once into the raster data table of the stream's raster: its band as
// the band block number (band 1 is 0), its bytes without the prefix. Outside a user
// transaction the bytes commit once they reach the interval.
TEST_F(OraGeorTileStreamTest, BlocksInsertedIntoTheRasterDataTable) {
  const std::string small = "\x00\x01\x02" + std::string(10, 'x'), large(70000, 'L');
  std::vector<unsigned char> a = slot(small), b = slot(large);
  stream->raster.tile_commit_interval = 70010;
  script.expect(kGeorInsert);
  script.binds(block_binds(41, 0, 0, 0, 0, small));
  script.binds(block_binds(41, 2, 2, 5, 7, large));
  ASSERT_EQ(DB_execute_insert_tile(stream, 41, 1, 0, 0, 0, a.data(), int32_t(small.size())), 0);
  EXPECT_EQ(script.counts().executes, 1);
  EXPECT_EQ(script.counts().commits, 0);
  ASSERT_EQ(DB_execute_insert_tile(stream, 41, 3, 2, 5, 7, b.data(), int32_t(large.size())), 0);
  EXPECT_EQ(script.counts().executes, 2);
  EXPECT_EQ(script.counts().commits, 1);
  // The flush has nothing to send.
  ASSERT_EQ(DB_execute_insert_tile(stream, 0, 0, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(script.counts().executes, 2);
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(inst.tile_writers.size(), 0u);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The tile SELECT of each constraint shape over the raster data table: the constraint's
// bands as band block numbers (1 and 3 are 0 and 2), tiles handed out with band = block
// number + 1 at their stored places (the origins do not apply) and their bytes as stored.
TEST_F(OraGeorTileStreamTest, TileQueryOfEachConstraintShape) {
  struct Case {
    int level;
    std::vector<int32_t> bands;
    bool window;
    int order;
    std::string tail;
    std::vector<std::string> binds;
  };
  const std::string win =
      " AND (rowBlockNumber >= :miny AND rowBlockNumber <= :maxy AND columnBlockNumber >= :minx AND "
      "columnBlockNumber <= :maxx)";
  const std::vector<Case> cases = {
      {0, {}, false, -1, "AND pyramidLevel = :pyramidLevel", {ibind(":rasterId", 7), ibind(":pyramidLevel", 0)}},
      {1, {2}, false, 1,
       "AND bandBlockNumber = :bandBlockNumber AND pyramidLevel = :pyramidLevel ORDER BY rowBlockNumber, "
       "columnBlockNumber, bandBlockNumber",
       {ibind(":rasterId", 7), ibind(":bandBlockNumber", 1), ibind(":pyramidLevel", 1)}},
      {0, {1, 3}, true, 0,
       "AND (bandBlockNumber IN (:bandBlockNumber1, :bandBlockNumber2)) AND pyramidLevel = :pyramidLevel" + win +
           " ORDER BY bandBlockNumber, rowBlockNumber, columnBlockNumber",
       {ibind(":rasterId", 7), ibind(":bandBlockNumber1", 0), ibind(":bandBlockNumber2", 2),
        ibind(":pyramidLevel", 0), ibind(":miny", 2), ibind(":maxy", 4), ibind(":minx", 1), ibind(":maxx", 3)}},
  };
  const std::string head = "SELECT /* INDEX (GIS.VYR_RDT_5 VYR_BLK_5_UK) */ " + kGeorTileSelect +
                           "GIS.VYR_RDT_5 WHERE rasterId = :rasterId ";
  const std::string block = std::string("\0\xff\x10", 3) + std::string(300, 'g');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    ASSERT_EQ(DB_stream_set_raster_constraint(stream, ora_tile_stream_test::constraint(c.level, c.bands, c.window,
                                                                                       c.order),
                                              2, 3, 4096),
              0);
    script.expect((head + c.tail).c_str());
    script.binds(c.binds);
    block_columns();
    script.row({n(c.level).c_str(), "2", "5", "7", ""});
    script.row_bytes(4, block);
    ASSERT_EQ(DB_stream_init_raster_query(stream), 0);
    QO_RASTERTILE tile{};
    ASSERT_EQ(DB_stream_fetch_tile(stream, 7, &tile), 0) << script.faults();
    EXPECT_EQ(tile.rasterband_id, 3);
    EXPECT_EQ(tile.level, c.level);
    EXPECT_EQ(tile.row, 5);
    EXPECT_EQ(tile.column, 7);
    EXPECT_EQ(bytes_of(tile.data, tile.length), block);
    EXPECT_EQ(DB_stream_fetch_tile(stream, 7, &tile), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
  // A block above the tile size asked for.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, ora_tile_stream_test::constraint(0, {}, false, -1), 0, 0, 16),
            0);
  script.expect((head + cases[0].tail).c_str());
  script.binds(cases[0].binds);
  block_columns();
  script.row({"0", "0", "0", "0", ""});
  script.row_bytes(4, std::string(17, 'x'));
  ASSERT_EQ(DB_stream_init_raster_query(stream), 0);
  QO_RASTERTILE tile{};
  EXPECT_EQ(DB_stream_fetch_tile(stream, 7, &tile), QO_ROW_TOO_LARGE);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The kept text reads the data table it was built for: a value in another raster data
// table builds it anew. A column taken over from existing storage gets no index hint.
TEST_F(OraGeorTileStreamTest, TheTileTextFollowsTheValuesDataTable) {
  const std::string tail = "WHERE rasterId = :rasterId AND pyramidLevel = :pyramidLevel";
  auto query = [&](const std::string& sql) {
    script.expect(sql.c_str());
    script.binds({ibind(":rasterId", 9), ibind(":pyramidLevel", 0)});
    block_columns();
    ASSERT_EQ(DB_stream_init_raster_query(stream), 0);
    QO_RASTERTILE tile{};
    EXPECT_EQ(DB_stream_fetch_tile(stream, 9, &tile), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  };
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, ora_tile_stream_test::constraint(0, {}, false, -1), 0, 0, 4096),
            0);
  query("SELECT /* INDEX (GIS.VYR_RDT_5 VYR_BLK_5_UK) */ " + kGeorTileSelect + "GIS.VYR_RDT_5 " + tail);
  ASSERT_EQ(db_stream_keep_geor_value(stream, 9, u"IMG_RDT_2"), 0);
  query("SELECT /* INDEX (GIS.IMG_RDT_2 VYR_BLK_5_UK) */ " + kGeorTileSelect + "GIS.IMG_RDT_2 " + tail);
  query("SELECT /* INDEX (GIS.IMG_RDT_2 VYR_BLK_5_UK) */ " + kGeorTileSelect + "GIS.IMG_RDT_2 " + tail);
  ASSERT_EQ(db_stream_keep_geor_value(stream, 9, u"VYR_RDT_5"), 0);
  query("SELECT /* INDEX (GIS.VYR_RDT_5 VYR_BLK_5_UK) */ " + kGeorTileSelect + "GIS.VYR_RDT_5 " + tail);

  db_rastercolumn_cache_free(&inst);
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column(0x20000 | QO_RASTERCOLUMN_TAKEN_OVER), 1), 0);
  stream->raster.column_id = 0;
  DB_stream_set_rastercolumn_id(stream, 5);
  stream->tiles->column_id = 0;  // the record is read again
  query("SELECT " + kGeorTileSelect + "GIS.VYR_RDT_5 " + tail);
}

// Pixel reads of the stream's raster: the band as its block number; at level 0 the
// window moves by the origins and the blocks come back relative to them, with their bytes
// as stored.
TEST_F(OraGeorTileStreamTest, PixelReadsOfTheStreamsRaster) {
  ASSERT_EQ(db_stream_keep_geor_value(stream, 41, u"VYR_RDT_5"), 0);
  const QO_TILE_WINDOW window{0, 1, 3, 2};
  script.expect(kGeorPixels);
  script.binds({ibind(":raster_id", 41), ibind(":rrd_factor", 0), ibind(":rasterband_id", 1), ibind(":miny", 21),
                ibind(":maxy", 22), ibind(":minx", 10), ibind(":maxx", 13)});
  script.binds({ibind(":raster_id", 41), ibind(":rrd_factor", 1), ibind(":rasterband_id", 1), ibind(":miny", 1),
                ibind(":maxy", 2), ibind(":minx", 0), ibind(":maxx", 3)});
  pixel_columns();
  script.row({"21", "12", ""});
  script.row_bytes(2, "pixels");
  ASSERT_EQ(DB_stream_query_pixel_data(stream, nullptr, 2, 0, &window, 10, 20, 4096, nullptr, 0), 0);
  QO_PIXELBLOCK_DATA block{};
  ASSERT_EQ(DB_stream_next_pixel_data(stream, &block), 0) << script.faults();
  EXPECT_EQ(block.row, 1);
  EXPECT_EQ(block.column, 2);
  EXPECT_EQ(bytes_of(block.data, block.length), "pixels");
  EXPECT_EQ(DB_stream_next_pixel_data(stream, &block), QO_NO_MORE_ROWS);
  ASSERT_EQ(DB_stream_query_pixel_data(stream, nullptr, 2, 1, &window, 10, 20, 4096, nullptr, 0), 0);
  ASSERT_EQ(DB_stream_next_pixel_data(stream, &block), 0);
  EXPECT_EQ(block.row, 21);
  EXPECT_EQ(block.column, 12);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A pixel read's statement stays prepared for its data table: a larger block size lets
// longer blocks through, a smaller one keeps the larger limit, and the value of another
// data table prepares the read over that table.
TEST_F(OraGeorTileStreamTest, APixelReadGrowsItsBlocksAndFollowsTheDataTable) {
  ASSERT_EQ(db_stream_keep_geor_value(stream, 41, u"VYR_RDT_5"), 0);
  const QO_TILE_WINDOW window{0, 0, 0, 0};
  const std::string long_block(5000, 'b');
  const std::vector<std::string> binds = {ibind(":raster_id", 41), ibind(":rrd_factor", 0),
                                          ibind(":rasterband_id", 0),  ibind(":miny", 0),
                                          ibind(":maxy", 0),           ibind(":minx", 0),
                                          ibind(":maxx", 0)};
  script.expect(kGeorPixels);
  for (int i = 0; i < 3; ++i) script.binds(binds);
  pixel_columns();
  script.row({"0", "0", ""});
  script.row_bytes(2, long_block);
  struct Case {
    const char* what;
    int32_t tile_size;
    int rc;
  };
  const Case cases[] = {
      {"a block above the size asked for", 4096, QO_ROW_TOO_LARGE},
      {"a larger size", 8192, 0},
      {"a smaller size after it", 1024, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(DB_stream_query_pixel_data(stream, nullptr, 1, 0, &window, 0, 0, c.tile_size, nullptr, 0), 0);
    QO_PIXELBLOCK_DATA block{};
    ASSERT_EQ(DB_stream_next_pixel_data(stream, &block), c.rc) << script.faults();
    if (c.rc == 0) EXPECT_EQ(bytes_of(block.data, block.length), long_block);
    EXPECT_EQ(DB_stream_next_pixel_data(stream, &block), QO_NO_MORE_ROWS);
  }
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  ASSERT_EQ(db_stream_keep_geor_value(stream, 41, u"IMG_RDT_2"), 0);
  std::string other = kGeorPixels;
  other.replace(other.find("GIS.VYR_RDT_5"), 13, "GIS.IMG_RDT_2");
  script.expect(other.c_str());
  script.binds(binds);
  pixel_columns();
  ASSERT_EQ(DB_stream_query_pixel_data(stream, nullptr, 1, 0, &window, 0, 0, 1024, nullptr, 0), 0);
  QO_PIXELBLOCK_DATA block{};
  EXPECT_EQ(DB_stream_next_pixel_data(stream, &block), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// What went in comes out: the blocks each insert bound, read back by the pixel read and
// the tile query byte for byte.
TEST_F(OraGeorTileStreamTest, BlocksReadBackAsWritten) {
  ASSERT_EQ(db_stream_keep_geor_value(stream, 41, u"VYR_RDT_5"), 0);
  const std::vector<std::string> blocks = {std::string("\0\1\2\3", 4), std::string(3000, '\xfe'), "z"};
  script.expect(kGeorInsert);
  for (size_t i = 0; i < blocks.size(); ++i) script.binds(block_binds(41, 0, 1, 0, int(i), blocks[i]));
  for (size_t i = 0; i < blocks.size(); ++i) {
    std::vector<unsigned char> s = slot(blocks[i]);
    ASSERT_EQ(DB_execute_insert_tile(stream, 41, 2, 0, 0, int32_t(i), s.data(), int32_t(blocks[i].size())), 0);
  }
  EXPECT_EQ(script.faults(), "") << script.params_log();
  const std::string log = script.params_log();
  for (const std::string& b : blocks) ASSERT_NE(log.find("=" + hex(b)), std::string::npos);
  script.reset();

  const QO_TILE_WINDOW window{0, 0, 2, 0};
  script.expect(kGeorPixels);
  script.binds({ibind(":raster_id", 41), ibind(":rrd_factor", 0), ibind(":rasterband_id", 1), ibind(":miny", 0),
                ibind(":maxy", 0), ibind(":minx", 0), ibind(":maxx", 2)});
  pixel_columns();
  for (size_t i = 0; i < blocks.size(); ++i) {
    script.row({"0", n(int(i)).c_str(), ""});
    script.row_bytes(2, blocks[i]);
  }
  ASSERT_EQ(DB_stream_query_pixel_data(stream, nullptr, 2, 0, &window, 0, 0, 4096, nullptr, 0), 0);
  for (size_t i = 0; i < blocks.size(); ++i) {
    QO_PIXELBLOCK_DATA block{};
    ASSERT_EQ(DB_stream_next_pixel_data(stream, &block), 0) << script.faults();
    EXPECT_EQ(block.column, int(i));
    EXPECT_EQ(bytes_of(block.data, block.length), blocks[i]);
  }
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  // The tile query of another stream reads the same rows.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, ora_tile_stream_test::constraint(0, {2}, false, 1), 0, 0, 4096),
            0);
  script.expect(("SELECT /* INDEX (GIS.VYR_RDT_5 VYR_BLK_5_UK) */ " + kGeorTileSelect +
                 "GIS.VYR_RDT_5 WHERE rasterId = :rasterId AND bandBlockNumber = :bandBlockNumber AND pyramidLevel = "
                 ":pyramidLevel ORDER BY rowBlockNumber, columnBlockNumber, bandBlockNumber")
                    .c_str());
  script.binds({ibind(":rasterId", 41), ibind(":bandBlockNumber", 1), ibind(":pyramidLevel", 0)});
  block_columns();
  for (size_t i = 0; i < blocks.size(); ++i) {
    script.row({"0", "1", "0", n(int(i)).c_str(), ""});
    script.row_bytes(4, blocks[i]);
  }
  ASSERT_EQ(DB_stream_init_raster_query(stream), 0);
  for (size_t i = 0; i < blocks.size(); ++i) {
    QO_RASTERTILE tile{};
    ASSERT_EQ(DB_stream_fetch_tile(stream, 41, &tile), 0) << script.faults();
    EXPECT_EQ(tile.rasterband_id, 2);
    EXPECT_EQ(tile.column, int(i));
    EXPECT_EQ(bytes_of(tile.data, tile.length), blocks[i]);
  }
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The raster of the row an update selects becomes the stream's: its blocks go into that
// value's raster data table, and a NULL value leaves the stream none.
TEST_F(OraGeorTileStreamTest, TheUpdatedRowsValueNamesTheRaster) {
  script.expect("SELECT NAME FROM  GIS.IMAGES ");
  script.column("NAME", SQLT_CHR, 10);
  const VYRWCHAR* names[1] = {u"NAME"};
  ASSERT_EQ(DB_stream_init_update_table(stream, nullptr, u"IMAGES", 1, names,
                                        ora_tile_stream_test::owned_text(u"t.ID = 7")),
            0);
  script.reset();
  DB_REGINFO reg{};
  int32_t raster = -1, count = -1;
  QO_RASTERBAND* bands = nullptr;
  const char* select = "SELECT IMG FROM GIS.IMAGES t WHERE t.ID = 7";
  script.expect(select);
  script.column("IMG", SQLT_NTY, 0);
  script.column_object("SDO_GEORASTER", "MDSYS");
  script.row({"MDSYS.SDO_GEORASTER(20001, NULL, 'IMG_RDT_2', 41, NULL)"});
  script.expect(geor_band_sql().c_str());
  script.binds({ibind(":rid1", 41)});
  ASSERT_EQ(DB_stream_query_raster_id(stream, &reg, nullptr, nullptr, nullptr, 0, &raster, &count, &bands), 0)
      << vyr::core::narrow(stream->common.xerr.message);
  EXPECT_EQ(raster, 41);
  const std::string block = "blk";
  std::vector<unsigned char> a = slot(block);
  script.expect(
      "INSERT INTO GIS.IMG_RDT_2 (rasterId, pyramidLevel, bandBlockNumber, rowBlockNumber, columnBlockNumber, "
      "rasterBlock) VALUES (:raster_id, :rrd_factor, :band_nbr, :row_nbr, :col_nbr, :block_data)");
  script.binds(block_binds(41, 0, 0, 1, 2, block));
  ASSERT_EQ(DB_execute_insert_tile(stream, 41, 1, 0, 1, 2, a.data(), int32_t(block.size())), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  EXPECT_EQ(script.objects_live(), 0);
  script.reset();

  script.expect(select);
  script.column("IMG", SQLT_NTY, 0);
  script.column_object("SDO_GEORASTER", "MDSYS");
  script.row({nullptr});
  ASSERT_EQ(DB_stream_query_raster_id(stream, &reg, nullptr, nullptr, nullptr, 0, &raster, &count, &bands), 0);
  EXPECT_EQ(raster, 0);
  const QO_TILE_WINDOW window{1, 2, 1, 2};
  EXPECT_EQ(DB_stream_query_pixel_data(stream, nullptr, 1, 0, &window, 0, 0, 4096, nullptr, 0), QO_NOT_SET_UP);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A GeoRaster value has no band table: its bands come with its id, made from the items
// of its metadata document that one statement reads by the raster id. Each case is one
// document's items, in the statement's column order.
TEST_F(OraGeorTileStreamTest, AGeoRasterRowsBandsComeFromItsMetadata) {
  script.expect("SELECT NAME FROM  GIS.IMAGES ");
  script.column("NAME", SQLT_CHR, 10);
  const VYRWCHAR* names[1] = {u"NAME"};
  ASSERT_EQ(DB_stream_init_update_table(stream, nullptr, u"IMAGES", 1, names,
                                        ora_tile_stream_test::owned_text(u"t.ID = 7")),
            0);
  script.reset();
  using Items = std::vector<const char*>;
  const Items plain = {"0", "0", "0", "8BIT_U", "300", "200", nullptr, "128", "64", nullptr,
                       "BSQ", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  const Items full = {"1", "1", "1", "64BIT_REAL", "300", "200", "3", "128", "64", "3",
                      "BIP", "DECREASE", "NN", "3", "DEFLATE", "FunctionalFitting", "0.5", "0.25",
                      "100 0 -4", "-20 2 0"};
  auto with = [](Items items, std::vector<std::pair<int, const char*>> changes) {
    for (auto& [c, v] : changes) items[size_t(c - 1)] = v;
    return items;
  };
  struct Case {
    const char* what;
    std::vector<Items> rows;  // none: the raster id selects no row
    int32_t rc, bands, flags, types;
    double minx, miny, maxx, maxy, origin_x, origin_y;
    const char* refusal;
  };
  const int32_t full_flags = 1 | (3 << 16) | (1 << 13) | (1 << 15), full_types = (512 << 16) | (4 << 10) | (1 << 8);
  const std::vector<Case> cases = {
      {"no BAND dimension, not georeferenced", {plain}, 0, 1, 0, 64 << 16, 1, 1, 0, 0, 0, 0, nullptr},
      {"three BIP bands, georeferenced, with a pyramid", {full}, 0, 3, full_flags, full_types, 10, -24.75, 159.5,
       25, 10, 25, nullptr},
      {"pyramid NONE: no level, no resampling", {with(plain, {{12, "NONE"}, {13, "CUBIC"}, {14, "4"}})}, 0, 1, 0,
       64 << 16, 1, 1, 0, 0, 0, 0, nullptr},
      {"no cell depth", {with(plain, {{4, nullptr}})}, 0, 1, 0, 64 << 16, 1, 1, 0, 0, 0, 0, nullptr},
      {"no row", {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"three BSQ bands without a band block size", {with(plain, {{7, "3"}})}, QO_GEORASTER_METADATA_INVALID, 0,
       0, 0, 0, 0, 0, 0, 0, 0, "Invalid bandBlockSize"},
      {"DECREASE without resampling", {with(plain, {{12, "DECREASE"}, {14, "2"}})}, QO_GEORASTER_METADATA_INVALID,
       0, 0, 0, 0, 0, 0, 0, 0, 0, "Invalid resampling type"},
      {"an unknown cell depth", {with(plain, {{4, "2BIT"}})}, QO_GEORASTER_METADATA_INVALID, 0, 0, 0, 0, 0, 0, 0, 0,
       0, "Invalid cell depth"},
      {"georeferenced by another model", {with(full, {{16, "Affine"}})}, QO_GEORASTER_METADATA_INVALID, 0, 0, 0, 0,
       0, 0, 0, 0, 0, "Invalid modelType"},
      {"an unknown compression", {with(plain, {{15, "LZW"}})}, QO_GEORASTER_METADATA_INVALID, 0, 0, 0, 0, 0, 0, 0,
       0, 0, "Invalid compression type"},
      {"a pyramid of another type", {with(plain, {{12, "INCREASE"}, {13, "NN"}, {14, "2"}})},
       QO_GEORASTER_METADATA_INVALID, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Invalid pyramid type"},
  };
  DB_REGINFO reg{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr_xerr_clear(&stream->common.xerr);
    script.expect("SELECT IMG FROM GIS.IMAGES t WHERE t.ID = 7");
    script.column("IMG", SQLT_NTY, 0);
    script.column_object("SDO_GEORASTER", "MDSYS");
    script.row({"MDSYS.SDO_GEORASTER(20001, NULL, 'IMG_RDT_2', 41, NULL)"});
    script.expect(geor_band_sql().c_str());
    script.binds({ibind(":rid1", 41)});
    for (const Items& r : c.rows) script.row(r);
    int32_t raster = -1, count = -1;
    QO_RASTERBAND* bands = nullptr;
    ASSERT_EQ(DB_stream_query_raster_id(stream, &reg, nullptr, nullptr, nullptr, 0, &raster, &count, &bands), c.rc)
        << vyr::core::narrow(stream->common.xerr.message);
    ASSERT_EQ(count, c.bands);
    EXPECT_EQ(bands == nullptr, c.bands == 0);
    if (c.refusal) {
      EXPECT_EQ(stream->common.xerr.code, QO_GEORASTER_METADATA_INVALID);
      EXPECT_EQ(vyr::core::narrow(stream->common.xerr.text), c.refusal);
    } else {
      EXPECT_EQ(raster, 41);
    }
    for (int32_t i = 0; i < count; ++i) {
      const QO_RASTERBAND& b = bands[i];
      EXPECT_EQ(b.rasterband_id, 1 + i);
      EXPECT_EQ(b.sequence_nbr, 1 + i);
      EXPECT_EQ(b.band_flags, c.flags);
      EXPECT_EQ(b.band_types, c.types);
      EXPECT_EQ(b.raster_id, 41);
      EXPECT_EQ(b.rastercolumn_id, 5);
      EXPECT_EQ(b.band_width, 300);
      EXPECT_EQ(b.band_height, 200);
      EXPECT_EQ(b.block_width, 128);
      EXPECT_EQ(b.block_height, 64);
      EXPECT_DOUBLE_EQ(b.eminx, c.minx);
      EXPECT_DOUBLE_EQ(b.eminy, c.miny);
      EXPECT_DOUBLE_EQ(b.emaxx, c.maxx);
      EXPECT_DOUBLE_EQ(b.emaxy, c.maxy);
      EXPECT_DOUBLE_EQ(b.block_origin_x, c.origin_x);
      EXPECT_DOUBLE_EQ(b.block_origin_y, c.origin_y);
    }
    std::free(bands);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    EXPECT_EQ(script.objects_live(), 0);
    script.reset();
  }
}

// The server writes a raster's blocks before its row, so the stream's value is still the
// previous row's or none: each block goes with the raster id it names, into the data
// table of the stream's value only when that value is of the same raster.
TEST_F(OraGeorTileStreamTest, BlocksOfARasterWhoseRowIsNotWrittenYet) {
  const std::string img2 =
      "INSERT INTO GIS.IMG_RDT_2 (rasterId, pyramidLevel, bandBlockNumber, rowBlockNumber, columnBlockNumber, "
      "rasterBlock) VALUES (:raster_id, :rrd_factor, :band_nbr, :row_nbr, :col_nbr, :block_data)";
  struct Case {
    const char* what;
    int32_t kept_raster;  // the stream's value (0: none)
    const char16_t* kept_table;
    int32_t raster, band;
    std::string sql;
  };
  const std::vector<Case> cases = {
      {"no value yet", 0, nullptr, 41, 1, kGeorInsert},
      {"the previous raster's value", 40, u"IMG_RDT_2", 41, 3, kGeorInsert},
      {"the same raster's value", 41, u"IMG_RDT_2", 41, 2, img2},
      {"a value read as NULL", 0, u"", 42, 4, kGeorInsert},
  };
  // The insert is prepared again only when its data table changes.
  auto block_of = [](const Case& c) { return std::string("\x01\x00", 2) + c.what; };
  for (size_t i = 0; i < cases.size(); ++i) {
    if (i == 0 || cases[i].sql != cases[i - 1].sql) script.expect(cases[i].sql.c_str());
    script.binds(block_binds(cases[i].raster, 1, cases[i].band - 1, 3, 4, block_of(cases[i])));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kept_table) ASSERT_EQ(db_stream_keep_geor_value(stream, c.kept_raster, c.kept_table), 0);
    const std::string block = block_of(c);
    std::vector<unsigned char> a = slot(block);
    ASSERT_EQ(DB_execute_insert_tile(stream, c.raster, c.band, 1, 3, 4, a.data(), int32_t(block.size())), 0)
        << vyr::core::narrow(stream->common.xerr.message);
  }
  EXPECT_EQ(script.counts().executes, int(cases.size()));
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

}  // namespace ora_geor_tile_stream_test

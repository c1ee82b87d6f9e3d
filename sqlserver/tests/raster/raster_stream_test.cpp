// The raster part of a stream over the scripted driver: a tile written with its length
// prefix and read back byte for byte through a pixel read, blocks that break their
// prefix or the tile size refused, tile inserts committed by bytes outside a user
// transaction, the tile query of a constraint (its SELECT and binds, tiles relative to
// the origins, the end of a raster's tiles), set-aside conflict tiles, and the raster id
// of an update's row.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../stream/stream_fixture.h"
#include "raster/mss_raster_store.h"
#include "stream/mss_st_raster_value.h"
#include "raster_script.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/common/desc_cache.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::bound_values;
using msstest::free_stream;
using msstest::make_stream;
using msstest::Scripted;
using namespace rastertest;

using MssRasterStream = RasterScripted;

constexpr const char* kTileInsert =
    "INSERT INTO [gisdb].[EDITOR1].[VYR_blk_7]      (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data)       "
    "VALUES (?,?,?,?,?)";
constexpr const char* kPixelSelect =
    "SELECT row_nbr, col_nbr, block_data FROM [gisdb].[EDITOR1].[VYR_blk_7] WHERE  rasterband_id = ? AND  rrd_factor "
    "= ? AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND  col_nbr <= ? ";


// Bytes of every value but the log's line end.
std::string payload(size_t n, int seed) {
  std::string p(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    const char c = char(i * 13 + size_t(seed));
    p[i] = c == '\n' ? '\0' : c;
  }
  return p;
}

std::string prefixed(const std::string& p, uint32_t length) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[size_t(i)] = char((length >> (8 * i)) & 0xff);
  return b + p;
}

void expect_pixel_rows(vyr::odbc::ScriptedOdbc& odbc, const std::vector<std::vector<std::string>>& rows) {
  odbc.expect(kPixelSelect);
  odbc.column("row_nbr", SQL_INTEGER, 10, 0, false);
  odbc.column("col_nbr", SQL_INTEGER, 10, 0, false);
  odbc.column("block_data", SQL_LONGVARBINARY, 0, 0, true);
  for (const auto& r : rows) odbc.row_bytes(r);
}

// A stream whose query described the raster column "image" of EDITOR1.parcels.
struct QueryStream {
  DESC_CACHE_ENTRY entry{};
  DB_COLUMN_DEF columns[2]{};
  DB_STREAM* s = nullptr;
  QueryStream(DB_INSTANCE* inst, int32_t rasterbufsize = 0) {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;
    options.rasterbufsize = rasterbufsize;
    const DB_STREAM_CALLER caller{u"editor1", "12_3"};
    EXPECT_EQ(DB_stream_init(&s, inst, &caller, &options), 0);
    vyr::core::wcopy(columns[0].name, DB_COLUMN_NAME_LEN, u"objectid");
    vyr::core::wcopy(columns[1].name, DB_COLUMN_NAME_LEN, u"image");
    entry.columns = columns;
    entry.described_count = 2;
    entry.raster_column = 1;
    s->common.desc_entry = &entry;
    vyr::core::wcopy(s->table_name, 161, u"parcels");
    vyr::core::wcopy(s->table_owner, MSS_NAME_LEN, u"EDITOR1");
  }
  ~QueryStream() {
    s->common.desc_entry = nullptr;
    free_stream(s);
  }
};

// The column of the stream's table, by its owner, table and column names folded.
void expect_column_by_name(vyr::odbc::ScriptedOdbc& odbc, const char* mask = "65536") {
  expect_rastercolumn_rows(odbc, select_from() + " WHERE  owner = ? AND table_name = ?  AND raster_column = ?",
                           {rastercolumn_row("7", "EDITOR1", false, mask)});
  odbc.binds({"EDITOR1", "PARCELS", "IMAGE"});
}

TEST_F(MssRasterStream, ATileWrittenIsReadBackByteForByte) {
  open_ready();
  DB_STREAM* s = make_stream(inst_, 10);
  // no raster column yet: nothing to write to
  std::vector<unsigned char> none(8);
  EXPECT_EQ(DB_execute_insert_tile(s, 7, 3, 0, 2, 5, none.data(), 4), QO_NO_RASTER_COLUMN);
  expect_column_7(odbc_);
  ASSERT_EQ(DB_stream_set_rastercolumn_id(s, 7), 0);

  const std::string p = payload(10000, 3);
  std::vector<unsigned char> buffer(4 + p.size(), 0xEE);  // the first 4 bytes kept free
  std::memcpy(buffer.data() + 4, p.data(), p.size());
  const std::string stored = prefixed(p, uint32_t(p.size()));
  odbc_.expect(kTileInsert);
  odbc_.binds({"3", "0", "2", "5", stored});  // the tile with its length prefix
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_execute_insert_tile(s, 7, 3, 0, 2, 5, buffer.data(), int32_t(p.size())), 0);
  EXPECT_EQ(bound_values(odbc_).back(), "1=3;2=0;3=2;4=5;5=" + stored + ";");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), 4), stored.substr(0, 4)) << "the prefix written";
  // a length of 0 writes nothing; the tiles of a raster set by id wait for the caller
  ASSERT_EQ(DB_execute_insert_tile(s, 7, 3, 0, 2, 6, buffer.data(), 0), 0);
  EXPECT_EQ(odbc_.counts().commits, commits);

  // the pixel read: level-0 window moved by the origins, rows handed out relative to them
  const QO_TILE_WINDOW window{0, 0, 9, 9};
  expect_pixel_rows(odbc_, {{"2", "5", stored}});
  odbc_.binds({"3", "0", "2", "11", "1", "10"});
  ASSERT_EQ(DB_stream_query_pixel_data(s, nullptr, 3, 0, &window, 1, 2, 10000, nullptr, 0), 0);
  QO_PIXELBLOCK_DATA block{};
  ASSERT_EQ(DB_stream_next_pixel_data(s, &block), 0);
  EXPECT_EQ(bound_values(odbc_).back(), "1=3;2=0;3=2;4=11;5=1;6=10;");
  EXPECT_EQ(block.row, 0);
  EXPECT_EQ(block.column, 4);
  ASSERT_EQ(block.length, int32_t(p.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), size_t(block.length)), p) << "byte for byte";
  EXPECT_EQ(DB_stream_next_pixel_data(s, &block), QO_NO_MORE_ROWS);

  free_stream(s);

  // level 1: the window as given, rows as stored; a block that breaks its prefix, and one
  // larger than the tile size asked for, are refused. Each on a stream of its own: a
  // stream keeps its pixel statement prepared.
  struct Case {
    const char* what;
    int32_t tile_size;
    std::string block;
    int expected;
  } cases[] = {
      {"as stored", 16, prefixed("abc", 3), 0},
      {"prefix above the bytes", 16, prefixed("abcde", 9), QO_TILE_LENGTH_MISMATCH},
      {"prefix below the bytes", 16, prefixed("abcde", 2), QO_TILE_LENGTH_MISMATCH},
      {"shorter than a prefix", 16, "ab", QO_TILE_LENGTH_MISMATCH},
      {"above the tile size", 2, prefixed("abc", 3), QO_ROW_TOO_LARGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_STREAM* t = make_stream(inst_, 10);
    ASSERT_EQ(DB_stream_set_rastercolumn_id(t, 7), 0) << "the column from the cache";
    expect_pixel_rows(odbc_, {{"4", "5", c.block}});
    odbc_.binds({"3", "1", "0", "9", "0", "9"});
    ASSERT_EQ(DB_stream_query_pixel_data(t, nullptr, 3, 1, &window, 1, 2, c.tile_size, nullptr, 0), 0);
    EXPECT_EQ(DB_stream_next_pixel_data(t, &block), c.expected);
    EXPECT_EQ(bound_values(odbc_).back(), "1=3;2=1;3=0;4=9;5=0;6=9;");
    if (c.expected == 0) {
      EXPECT_EQ(block.row, 4);
      EXPECT_EQ(block.column, 5);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), size_t(block.length)), "abc");
    } else {
      EXPECT_EQ(block.data, nullptr);
    }
    free_stream(t);
  }
  EXPECT_NE(log_text().find("DB_stream_next_pixel_data() error -294"), std::string::npos);
}

// The raster column a stream works on, by the id set on it or as its query described it;
// 0 without one.
TEST_F(MssRasterStream, TheRasterColumnIdIsTheOneSetOrTheQuerys) {
  open_ready();
  DB_STREAM* s = make_stream(inst_, 10);
  int32_t id = -1;
  EXPECT_EQ(DB_stream_get_rastercolumn_id(s, nullptr), QO_INVALID_POINTER);
  ASSERT_EQ(DB_stream_get_rastercolumn_id(s, &id), 0);
  EXPECT_EQ(id, 0) << "no raster column";
  expect_column_7(odbc_);
  ASSERT_EQ(DB_stream_set_rastercolumn_id(s, 7), 0);
  id = -1;
  ASSERT_EQ(DB_stream_get_rastercolumn_id(s, &id), 0);
  EXPECT_EQ(id, 7);
  free_stream(s);

  QueryStream q(inst_);
  expect_column_by_name(odbc_);
  id = -1;
  ASSERT_EQ(DB_stream_get_rastercolumn_id(q.s, &id), 0);
  EXPECT_EQ(id, 7) << "the query's raster column";
}

TEST_F(MssRasterStream, TileInsertsOfAQueryStreamCommitEveryFourMegabytes) {
  open_ready();
  QueryStream q(inst_);
  expect_column_by_name(odbc_);
  odbc_.expect(kTileInsert);
  // 2 x (2,097,150 + 4) bytes reach 4,194,304: the second tile commits
  std::vector<unsigned char> big(4 + 2097150, 'x');
  const std::string big_tile = prefixed(std::string(2097150, 'x'), 2097150);
  const std::string small_tile = prefixed(std::string(10, 'y'), 10);
  for (const char* column : {"0", "1"}) odbc_.binds({"3", "0", "0", column, big_tile});
  odbc_.binds({"3", "0", "0", "2", small_tile});
  for (const char* column : {"0", "1", "2"}) odbc_.binds({"3", "0", "1", column, big_tile});
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_execute_insert_tile(q.s, 7, 3, 0, 0, 0, big.data(), 2097150), 0);
  EXPECT_EQ(odbc_.counts().commits, commits);
  ASSERT_EQ(DB_execute_insert_tile(q.s, 7, 3, 0, 0, 1, big.data(), 2097150), 0);
  EXPECT_EQ(odbc_.counts().commits, commits + 1);
  std::vector<unsigned char> small(4 + 10, 'y');
  ASSERT_EQ(DB_execute_insert_tile(q.s, 7, 3, 0, 0, 2, small.data(), 10), 0);
  EXPECT_EQ(odbc_.counts().commits, commits + 1);
  // length 0 commits what is pending
  ASSERT_EQ(DB_execute_insert_tile(q.s, 7, 3, 0, 0, 3, small.data(), 0), 0);
  EXPECT_EQ(odbc_.counts().commits, commits + 2);
  // inside a user transaction nothing is counted or committed
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  const int in_transaction = odbc_.counts().commits;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(DB_execute_insert_tile(q.s, 7, 3, 0, 1, i, big.data(), 2097150), 0);
  ASSERT_EQ(DB_execute_insert_tile(q.s, 7, 3, 0, 1, 9, small.data(), 0), 0);
  EXPECT_EQ(odbc_.counts().commits, in_transaction);
  ASSERT_EQ(DB_trans_user_commit(inst_), 0);
}

QO_RASTERCONSTRAINT* constraint(std::vector<int32_t> bands, bool window, int32_t order) {
  auto* c = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
  c->level = 1;
  c->band_count = int32_t(bands.size());
  if (!bands.empty()) {
    c->bands = static_cast<int32_t*>(std::malloc(bands.size() * sizeof(int32_t)));
    std::memcpy(c->bands, bands.data(), bands.size() * sizeof(int32_t));
  }
  c->has_window = window;
  c->window[0] = 30, c->window[1] = 40, c->window[2] = 31, c->window[3] = 41;
  c->order = order;
  return c;
}

void expect_tile_rows(vyr::odbc::ScriptedOdbc& odbc, const std::string& sql,
                      const std::vector<std::vector<std::string>>& rows) {
  odbc.expect(sql.c_str());
  for (const char* c : {"rasterband_id", "rrd_factor", "row_nbr", "col_nbr", "band_types", "pixels"})
    odbc.column(c, SQL_INTEGER, 10, 0, false);
  odbc.column("block_data", SQL_LONGVARBINARY, 0, 0, true);
  for (const auto& r : rows) odbc.row_bytes(r);
}

const std::string kTileFrom =
    "SELECT blk.rasterband_id, rrd_factor, row_nbr, col_nbr, band_types, block_width*block_height, block_data FROM "
    "[gisdb].[EDITOR1].[VYR_bnd_7] bnd, [gisdb].[EDITOR1].[VYR_blk_7] blk WHERE blk.rasterband_id = "
    "bnd.rasterband_id AND raster_id = ? ";

TEST_F(MssRasterStream, TileQueryOfAConstraint) {
  open_ready();
  {
    // a stream whose query selects no raster column
    DB_STREAM* plain = make_stream(inst_, 10);
    EXPECT_EQ(DB_stream_init_raster_query(plain), QO_NO_RASTER_COLUMN);
    EXPECT_NE(log_text().find("RasterTileQuery::initialize()"), std::string::npos);
    free_stream(plain);
  }
  QueryStream q(inst_);
  ASSERT_EQ(DB_stream_set_raster_constraint(q.s, constraint({1, 2, 3}, true, 1), 10, 20, 65536), 0);
  expect_column_by_name(odbc_);
  const std::string three = kTileFrom +
                            "AND (sequence_nbr IN (?,? ,? ))  AND rrd_factor = ? AND (row_nbr >= ? AND row_nbr <= ? "
                            "AND col_nbr >= ? AND col_nbr <= ? ) ORDER BY row_nbr, col_nbr, sequence_nbr";
  expect_tile_rows(odbc_, three,
                   {{"3", "1", "40", "30", "65537", "16384", prefixed("one", 3)},
                    {"4", "1", "41", "31", "65537", "16384", prefixed("four", 4)}});
  odbc_.binds({"5", "1", "2", "3", "1", "40", "41", "30", "31"});  // raster, bands, level, window
  ASSERT_EQ(DB_stream_init_raster_query(q.s), 0);
  QO_RASTERTILE tile{};
  ASSERT_EQ(DB_stream_fetch_tile(q.s, 5, &tile), 0);
  EXPECT_EQ(bound_values(odbc_).back(), "1=5;2=1;3=2;4=3;5=1;6=40;7=41;8=30;9=31;");
  EXPECT_EQ(tile.rasterband_id, 3);
  EXPECT_EQ(tile.level, 1);
  EXPECT_EQ(tile.row, 20) << "relative to the row origin at every level";
  EXPECT_EQ(tile.column, 20);
  EXPECT_EQ(tile.band_types, 65537);
  EXPECT_EQ(tile.pixels, 16384);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), "one");
  ASSERT_EQ(DB_stream_fetch_tile(q.s, 5, &tile), 0);
  EXPECT_EQ(tile.rasterband_id, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), "four");
  EXPECT_EQ(DB_stream_fetch_tile(q.s, 5, &tile), QO_NO_MORE_ROWS);
  EXPECT_EQ(tile.data, nullptr);
  EXPECT_EQ(log_text().find("DB_stream_fetch_tile error"), std::string::npos) << "the end is not logged";

  // one band, every tile of the level, no order: its own SELECT
  ASSERT_EQ(DB_stream_set_raster_constraint(q.s, constraint({2}, false, -1), 0, 0, 100), 0);
  expect_tile_rows(odbc_, kTileFrom + "AND sequence_nbr = ?  AND rrd_factor = ?", {});
  odbc_.binds({"6", "2", "1"});
  ASSERT_EQ(DB_stream_init_raster_query(q.s), 0);
  EXPECT_EQ(DB_stream_fetch_tile(q.s, 6, &tile), QO_NO_MORE_ROWS);
  EXPECT_EQ(bound_values(odbc_).back(), "1=6;2=2;3=1;");
  // every band, band order
  ASSERT_EQ(DB_stream_set_raster_constraint(q.s, constraint({}, false, 0), 0, 0, 100), 0);
  expect_tile_rows(odbc_, kTileFrom + " AND rrd_factor = ? ORDER BY sequence_nbr, row_nbr, col_nbr", {});
  odbc_.binds({"6", "1"});
  ASSERT_EQ(DB_stream_init_raster_query(q.s), 0);
  EXPECT_EQ(DB_stream_fetch_tile(q.s, 6, &tile), QO_NO_MORE_ROWS);
  EXPECT_EQ(bound_values(odbc_).back(), "1=6;2=1;");
  // a tile larger than the raster buffer cannot be fetched
  ASSERT_EQ(DB_stream_set_raster_constraint(q.s, constraint({}, false, 0), 0, 0, 300000), 0);
  expect_tile_rows(odbc_, kTileFrom + " AND rrd_factor = ? ORDER BY sequence_nbr, row_nbr, col_nbr", {});
  EXPECT_EQ(DB_stream_init_raster_query(q.s), QO_ROW_TOO_LARGE);
}

TEST_F(MssRasterStream, ConflictTileSetAsideAtLevelZero) {
  open_ready();
  DB_STREAM* s = make_stream(inst_, 10);
  expect_column_7(odbc_);
  ASSERT_EQ(DB_stream_set_rastercolumn_id(s, 7), 0);
  const char* sql =
      "UPDATE [gisdb].[EDITOR1].[VYR_blk_7] SET rasterband_id = -rasterband_id WHERE        rasterband_id = ? AND "
      "rrd_factor = ? AND row_nbr = ? AND col_nbr = ?";
  odbc_.expect(sql);
  // level 0 whatever the tile's level
  odbc_.binds({"3", "0", "4", "6"});
  odbc_.binds({"3", "0", "5", "6"});
  QO_RASTERTILE tile{};
  tile.rasterband_id = 3, tile.row = 4, tile.column = 6, tile.level = 2;
  ASSERT_EQ(DB_stream_save_conflict_tile(s, &tile), 0);
  tile.row = 5;
  ASSERT_EQ(DB_stream_save_conflict_tile(s, &tile), 0);
  const std::vector<std::string> lines = bound_values(odbc_);
  EXPECT_EQ(lines[lines.size() - 2], "1=3;2=0;3=4;4=6;");
  EXPECT_EQ(lines.back(), "1=3;2=0;3=5;4=6;");
  free_stream(s);
  // a failure resets the statement: the next call prepares it again
  s = make_stream(inst_, 10);
  ASSERT_EQ(DB_stream_set_rastercolumn_id(s, 7), 0);
  odbc_.expect(sql);
  odbc_.binds({"3", "0", "5", "6"});
  odbc_.fail("40001", 1205, "deadlock victim");
  odbc_.expect(sql);
  odbc_.binds({"3", "0", "5", "6"});
  EXPECT_NE(DB_stream_save_conflict_tile(s, &tile), 0);
  EXPECT_NE(log_text().find("DB_rasterband_save_confilict_tile() error"), std::string::npos);
  EXPECT_EQ(DB_stream_save_conflict_tile(s, &tile), 0);
  free_stream(s);
}

TEST_F(MssRasterStream, RasterIdOfAnUpdatedRow) {
  open_ready();
  DB_STREAM* s = make_stream(inst_, 10);
  expect_column_7(odbc_);
  ASSERT_EQ(DB_stream_set_rastercolumn_id(s, 7), 0);
  int32_t id = -1;
  // the raster column's own name: the row value, or the raster the tiles were read for
  const int64_t value = 17;
  ASSERT_EQ(DB_stream_query_raster_id(s, nullptr, nullptr, u"IMAGE", &value, 1, &id, nullptr, nullptr), 0);
  EXPECT_EQ(id, 17);
  ASSERT_EQ(DB_stream_query_raster_id(s, nullptr, nullptr, u"image", nullptr, 0, &id, nullptr, nullptr), 0);
  EXPECT_EQ(id, 0);
  // no update set up
  EXPECT_EQ(DB_stream_query_raster_id(s, nullptr, nullptr, nullptr, &value, 1, &id, nullptr, nullptr),
            QO_NOT_SET_UP);

  free_stream(s);

  const DB_REGINFO reg = raster_registration(4, u"parcels");
  VYRWCHAR name[] = u"name", objectid[] = u"OBJECTID";
  VYRWCHAR* columns[] = {name, objectid};
  // the update's row from each row's value, or a fixed row id; one, none or two rows
  struct Case {
    int64_t row_id;
    const char* sql;
    std::vector<const char*> rows;
    int expected;
    int32_t id;
    const char* bound;
  } cases[] = {
      {-1, "SELECT [image] FROM [gisdb].[EDITOR1].[parcels] WHERE [OBJECTID] = ?", {"23"}, 0, 23, "1=1001;"},
      {-1, "SELECT [image] FROM [gisdb].[EDITOR1].[parcels] WHERE [OBJECTID] = ?", {nullptr}, 0, 0, "1=1001;"},
      {-1, "SELECT [image] FROM [gisdb].[EDITOR1].[parcels] WHERE [OBJECTID] = ?", {}, QO_RASTER_NOEXIST, 0,
       "1=1001;"},
      {88, "SELECT [image] FROM [gisdb].[EDITOR1].[parcels] WHERE [OBJECTID] = 88", {"23", "24"},
       QO_FUNCTION_NOT_SUPPORTED, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    DB_STREAM* t = make_stream(inst_, 10);
    ASSERT_EQ(DB_stream_set_rastercolumn_id(t, 7), 0);
    ASSERT_EQ(DB_stream_init_set_row(t, &reg, c.row_id, c.row_id == -1 ? 2 : 1, columns, nullptr), 0);
    odbc_.expect(c.sql);
    odbc_.column("image", SQL_INTEGER, 10, 0, true);
    for (const char* r : c.rows) odbc_.row({r});
    if (c.bound) odbc_.binds({"1001"});
    const size_t before = bound_values(odbc_).size();
    const int64_t row = 1001;
    id = -1;
    EXPECT_EQ(DB_stream_query_raster_id(t, &reg, nullptr, nullptr, &row, 1, &id, nullptr, nullptr), c.expected);
    EXPECT_EQ(id, c.id);
    if (c.bound) EXPECT_EQ(bound_values(odbc_).back(), c.bound);
    else EXPECT_EQ(bound_values(odbc_).size(), before);
    free_stream(t);
  }
  EXPECT_NE(log_text().find("DB_stream_query_raster_id: selection not unique."), std::string::npos);

  // the stream set up for another update's row reads that row, not the first one's
  DB_STREAM* t = make_stream(inst_, 10);
  ASSERT_EQ(DB_stream_set_rastercolumn_id(t, 7), 0);
  for (int64_t row_id : {int64_t(88), int64_t(89)}) {
    ASSERT_EQ(DB_stream_init_set_row(t, &reg, row_id, 1, columns, nullptr), 0);
    odbc_.expect(("SELECT [image] FROM [gisdb].[EDITOR1].[parcels] WHERE [OBJECTID] = " + std::to_string(row_id)).c_str());
    odbc_.column("image", SQL_INTEGER, 10, 0, true);
    odbc_.row({row_id == 88 ? "30" : "31"});
    ASSERT_EQ(DB_stream_query_raster_id(t, &reg, nullptr, nullptr, nullptr, 0, &id, nullptr, nullptr), 0);
    EXPECT_EQ(id, row_id == 88 ? 30 : 31);
  }
  free_stream(t);
}

TEST_F(MssRasterStream, RasterIdAndBandsOfAnStRasterRow) {
  open_ready();
  expect_column_7(odbc_, "196608");
  DB_STREAM* s = make_stream(inst_, 10);
  ASSERT_EQ(DB_stream_set_rastercolumn_id(s, 7), 0);
  const DB_REGINFO reg = raster_registration(4, u"parcels");
  VYRWCHAR name[] = u"name";
  VYRWCHAR* columns[] = {name};
  ASSERT_EQ(DB_stream_init_set_row(s, &reg, 88, 1, columns, nullptr), 0);
  // the row's value carries the raster id and its bands
  QO_RASTERBAND written[2]{};
  for (int i = 0; i < 2; ++i) {
    written[i].rasterband_id = 40 + i;
    written[i].sequence_nbr = i + 1;
    written[i].raster_id = 12;
    written[i].rastercolumn_id = 7;
    written[i].band_width = 256;
  }
  std::vector<uint8_t> value;
  ASSERT_EQ(vyr::sqlserver::db_st_raster_write_value(written, 2, false, &value), 0);
  odbc_.expect("SELECT [image] FROM [gisdb].[EDITOR1].[parcels] WHERE [OBJECTID] = 88");
  odbc_.column("image", SQL_VARBINARY, 0, 0, true);
  odbc_.row_bytes({std::string(value.begin(), value.end())});
  int32_t id = 0, count = 0;
  QO_RASTERBAND* bands = nullptr;
  ASSERT_EQ(DB_stream_query_raster_id(s, &reg, nullptr, nullptr, nullptr, 0, &id, &count, &bands), 0);
  EXPECT_EQ(id, 12);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(bands[1].rasterband_id, 41);
  EXPECT_EQ(bands[1].sequence_nbr, 2);
  EXPECT_EQ(bands[1].band_width, 256);
  EXPECT_EQ(bands[1].raster_id, 12);
  EXPECT_EQ(bands[1].rastercolumn_id, 7);
  std::free(bands);
  free_stream(s);
  // a value outside the format is refused with its code
  s = make_stream(inst_, 10);
  ASSERT_EQ(DB_stream_set_rastercolumn_id(s, 7), 0);
  ASSERT_EQ(DB_stream_init_set_row(s, &reg, 88, 1, columns, nullptr), 0);
  odbc_.expect("SELECT [image] FROM [gisdb].[EDITOR1].[parcels] WHERE [OBJECTID] = 88");
  odbc_.column("image", SQL_VARBINARY, 0, 0, true);
  odbc_.row_bytes({std::string(value.begin(), value.begin() + 50)});
  EXPECT_EQ(DB_stream_query_raster_id(s, &reg, nullptr, nullptr, nullptr, 0, &id, &count, &bands),
            QO_ST_RASTER_VALUE_INVALID);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(bands, nullptr);
  free_stream(s);
}

// The tile query of ST_Raster storage takes the band ids, pixel type and block size of
// a raster from the value read on the stream (its row's), with a statement of its own
// per raster; a raster whose value the stream has not read, and a band number the
// raster lacks, are refused before any statement runs.
TEST_F(MssRasterStream, StRasterTileQueryTakesTheBandsOfTheValueRead) {
  open_ready();
  QueryStream q(inst_);
  expect_column_by_name(odbc_, "196608");
  ASSERT_EQ(DB_stream_set_raster_constraint(q.s, constraint({2, 1}, true, 1), 10, 20, 65536), 0);
  ASSERT_EQ(DB_stream_init_raster_query(q.s), 0);
  QO_RASTERTILE tile{};
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(DB_stream_fetch_tile(q.s, 5, &tile), QO_RASTER_NOEXIST) << "raster 5's value was not read";
  EXPECT_NE(log_text().find("ST_RasterTileQuery::resetQuery()"), std::string::npos);

  // Raster 5's row read: bands 40 and 41, numbers 1 and 2, 128 x 128 tiles.
  auto value_of = [](int32_t raster, int32_t bands) {
    std::vector<QO_RASTERBAND> b(static_cast<size_t>(bands));
    for (int32_t i = 0; i < bands; ++i) {
      b[size_t(i)].rasterband_id = 40 + i;
      b[size_t(i)].sequence_nbr = i + 1;
      b[size_t(i)].raster_id = raster;
      b[size_t(i)].rastercolumn_id = 7;
      b[size_t(i)].band_types = 65537;
      b[size_t(i)].block_width = b[size_t(i)].block_height = 128;
    }
    std::vector<uint8_t> v;
    EXPECT_EQ(vyr::sqlserver::db_st_raster_write_value(b.data(), bands, false, &v), 0);
    return v;
  };
  const std::vector<uint8_t> five = value_of(5, 2);
  int32_t id = -1;
  ASSERT_EQ(vyr::sqlserver::db_stream_raster_keep_value(q.s, five.data(), five.size(), false, 7, &id), 0);
  EXPECT_EQ(id, 5);
  ASSERT_EQ(vyr::sqlserver::db_stream_raster_keep_value(q.s, nullptr, 0, true, 7, &id), 0);
  EXPECT_EQ(id, 0) << "a NULL value";
  EXPECT_EQ(odbc_.statements().size(), sent) << "nothing was sent";

  const std::string blocks =
      "SELECT rasterband_id, row_nbr, col_nbr, block_data FROM [gisdb].[EDITOR1].[VYR_blk_7] WHERE ";
  odbc_.expect((blocks + " (rasterband_id IN (?,? ))  AND rrd_factor = ? AND (row_nbr >= ? AND row_nbr <= ? AND "
                         "col_nbr >= ? AND col_nbr <= ? ) ORDER BY row_nbr, col_nbr, rasterband_id")
                   .c_str());
  for (const char* c : {"rasterband_id", "row_nbr", "col_nbr"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  odbc_.column("block_data", SQL_LONGVARBINARY, 0, 0, true);
  odbc_.row_bytes({"41", "40", "30", prefixed("one", 3)});
  odbc_.row_bytes({"40", "41", "31", prefixed("four", 4)});
  odbc_.binds({"41", "40", "1", "40", "41", "30", "31"});
  ASSERT_EQ(DB_stream_fetch_tile(q.s, 5, &tile), 0);
  EXPECT_EQ(bound_values(odbc_).back(), "1=41;2=40;3=1;4=40;5=41;6=30;7=31;") << "the constraint's bands in its order";
  EXPECT_EQ(tile.rasterband_id, 41);
  EXPECT_EQ(tile.level, 1);
  EXPECT_EQ(tile.row, 20);
  EXPECT_EQ(tile.column, 20);
  EXPECT_EQ(tile.band_types, 65537);
  EXPECT_EQ(tile.pixels, 16384);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), "one");
  ASSERT_EQ(DB_stream_fetch_tile(q.s, 5, &tile), 0);
  EXPECT_EQ(tile.rasterband_id, 40);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), "four");
  EXPECT_EQ(DB_stream_fetch_tile(q.s, 5, &tile), QO_NO_MORE_ROWS);

  // Every band of raster 6 (one band), no window, no order: that raster's own statement.
  const std::vector<uint8_t> six = value_of(6, 1);
  ASSERT_EQ(vyr::sqlserver::db_stream_raster_keep_value(q.s, six.data(), six.size(), false, 7, &id), 0);
  ASSERT_EQ(DB_stream_set_raster_constraint(q.s, constraint({}, false, -1), 0, 0, 100), 0);
  ASSERT_EQ(DB_stream_init_raster_query(q.s), 0);
  odbc_.expect((blocks + " (rasterband_id IN (?))  AND rrd_factor = ?").c_str());
  for (const char* c : {"rasterband_id", "row_nbr", "col_nbr"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  odbc_.column("block_data", SQL_LONGVARBINARY, 0, 0, true);
  odbc_.binds({"40", "1"});
  EXPECT_EQ(DB_stream_fetch_tile(q.s, 6, &tile), QO_NO_MORE_ROWS);
  EXPECT_EQ(bound_values(odbc_).back(), "1=40;2=1;");

  // A value whose block size does not fit 32 bits as pixels per block: refused.
  std::vector<uint8_t> huge = value_of(8, 1);
  {
    QO_RASTERBAND b{};
    b.rasterband_id = 80, b.sequence_nbr = 1, b.raster_id = 8, b.rastercolumn_id = 7;
    b.block_width = b.block_height = 65536;
    ASSERT_EQ(vyr::sqlserver::db_st_raster_write_value(&b, 1, false, &huge), 0);
  }
  ASSERT_EQ(vyr::sqlserver::db_stream_raster_keep_value(q.s, huge.data(), huge.size(), false, 7, &id), 0);
  ASSERT_EQ(DB_stream_init_raster_query(q.s), 0);
  odbc_.expect((blocks + " (rasterband_id IN (?))  AND rrd_factor = ?").c_str());
  for (const char* c : {"rasterband_id", "row_nbr", "col_nbr"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  odbc_.column("block_data", SQL_LONGVARBINARY, 0, 0, true);
  odbc_.row_bytes({"80", "0", "0", prefixed("x", 1)});
  odbc_.binds({"80", "1"});
  EXPECT_EQ(DB_stream_fetch_tile(q.s, 8, &tile), QO_INVALID_PARAM_VALUE);

  // The stream keeps the bands of its last MAXARRAYSIZE (10) values: raster 5's give way
  // to ten later rasters', and its tiles can no longer be asked for.
  for (int32_t later = 100; later < 110; ++later) {
    const std::vector<uint8_t> v = value_of(later, 1);
    ASSERT_EQ(vyr::sqlserver::db_stream_raster_keep_value(q.s, v.data(), v.size(), false, 7, &id), 0);
  }
  ASSERT_EQ(DB_stream_set_raster_constraint(q.s, constraint({}, false, 1), 0, 0, 100), 0);
  ASSERT_EQ(DB_stream_init_raster_query(q.s), 0);
  EXPECT_EQ(DB_stream_fetch_tile(q.s, 5, &tile), QO_RASTER_NOEXIST);
  const std::vector<uint8_t> again = value_of(5, 2);
  ASSERT_EQ(vyr::sqlserver::db_stream_raster_keep_value(q.s, again.data(), again.size(), false, 7, &id), 0);

  // Band 3 of raster 5, which has two: refused, no statement sent.
  ASSERT_EQ(DB_stream_set_raster_constraint(q.s, constraint({3}, false, 1), 0, 0, 100), 0);
  ASSERT_EQ(DB_stream_init_raster_query(q.s), 0);
  const size_t before = odbc_.statements().size();
  EXPECT_EQ(DB_stream_fetch_tile(q.s, 5, &tile), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.statements().size(), before);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace

namespace {

// Fetched rows of ST_Raster values hand their bands to the caller's raster value record
// row by row: the record's band array grows to the largest list and is reused; a NULL
// value or one outside the format gives raster id 0 and no bands (the latter's -435
// returned) and still moves the stream on; the entries are taken in turn, MAXARRAYSIZE
// of them, and the tile query finds a raster's list among them.
TEST_F(MssRasterStream, FetchedRowsHandTheirBandListsToTheRecord) {
  open_ready();
  DB_STREAM* s = make_stream(inst_, 10);
  s->settings.maxarraysize = 3;
  auto value_of = [](int32_t raster, int32_t bands) {
    std::vector<QO_RASTERBAND> b(static_cast<size_t>(bands));
    for (int32_t i = 0; i < bands; ++i) {
      b[size_t(i)] = QO_RASTERBAND{};
      b[size_t(i)].rasterband_id = raster * 10 + i, b[size_t(i)].sequence_nbr = i + 1;
      b[size_t(i)].raster_id = raster, b[size_t(i)].rastercolumn_id = 7, b[size_t(i)].band_width = 100 + i;
    }
    std::vector<uint8_t> v;
    EXPECT_EQ(vyr::sqlserver::db_st_raster_write_value(b.data(), bands, false, &v), 0);
    return v;
  };
  struct Row {
    const char* what;
    std::vector<uint8_t> value;
    bool null;
    int rc;
    int32_t raster_id, bands;
    size_t entry;
  };
  std::vector<uint8_t> cut = value_of(9, 2);
  cut.resize(cut.size() - 90);  // the second band record cut short
  const Row rows[] = {
      {"two bands", value_of(5, 2), false, 0, 5, 2, 0},
      {"NULL", {}, true, 0, 0, 0, 1},
      {"one band", value_of(6, 1), false, 0, 6, 1, 2},
      {"outside the format", cut, false, QO_ST_RASTER_VALUE_INVALID, 0, 0, 0},
      {"three bands, after the entries came round", value_of(7, 3), false, 0, 7, 3, 1},
  };
  QO_RASTERATTR record{};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    size_t entry = 99;
    EXPECT_EQ(vyr::sqlserver::db_st_raster_read_row_value(s, r.value.data(), r.value.size(), r.null, 7, &entry), r.rc);
    EXPECT_EQ(entry, r.entry);
    int null = -1;
    ASSERT_EQ(vyr::sqlserver::db_raster_copy_row_bands(s, entry, &record, &null), 0);
    EXPECT_EQ(record.raster_id, r.raster_id);
    EXPECT_EQ(null, r.raster_id == 0 ? 1 : 0);
    ASSERT_EQ(record.band_count, r.bands);
    EXPECT_GE(record.band_capacity, r.bands);
    for (int32_t i = 0; i < r.bands; ++i) {
      EXPECT_EQ(record.bands[i].rasterband_id, r.raster_id * 10 + i) << i;
      EXPECT_EQ(record.bands[i].band_width, 100 + i) << i;
      EXPECT_EQ(record.bands[i].raster_id, r.raster_id) << i;
      EXPECT_EQ(record.bands[i].rastercolumn_id, 7) << i;
      EXPECT_EQ(record.bands[i].cdate, 1) << i;
    }
  }
  EXPECT_EQ(record.band_capacity, 3) << "grown to the largest list only";
  std::free(record.bands);
  // Raster 7's list is there for its tile query; raster 5's entry was taken by raster 7.
  ASSERT_NE(s->raster, nullptr);
  const auto& ids = s->raster->raster_row_ids;
  EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{0, 7, 6}));
  free_stream(s);
}

}  // namespace

namespace {

using msstest::bound_values;
using msstest::free_stream;
using msstest::make_stream;
using namespace rastertest;

// Rows of a binary-storage raster column: a row's bands are its raster's band rows (each
// with the column's id), read by the row's raster id with one statement the stream keeps;
// a NULL raster asks nothing and has no raster; a raster without band rows keeps its id
// and no bands; a failed band read is returned and leaves the row without bands.
TEST_F(MssRasterStream, BinaryStorageRowsReadTheirRastersBands) {
  open_ready();
  const std::vector<std::vector<const char*>> two = {
      {"501", "1", "41", "65536", "0", "0", "32", "32", "1700000000", "1700000001", "32", "32", "16", "16", "0", "32",
       "262144", "red"},
      {"502", "2", "41", "65536", "0", "0", "32", "32", "1700000000", "1700000001", "32", "32", "16", "16", "0", "32",
       "262144", nullptr}};
  struct Case {
    const char* what;
    int32_t raster_id;  // 0: NULL
    bool asks, fails;
    int rc;
    int32_t band_count;
  };
  const Case cases[] = {
      {"two bands, two rows of the raster", 41, true, false, 0, 2},
      {"NULL", 0, false, false, 0, 0},
      {"no band rows", 43, true, false, 0, 0},
      {"the band read fails", 44, true, true, QO_DB_IO_ERROR, 0},
  };
  expect_column_7(odbc_);  // read once, then from the cache
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_STREAM* s = make_stream(inst_, 10);
    ASSERT_EQ(DB_stream_set_rastercolumn_id(s, 7), 0);
    const int reads = c.band_count ? 2 : 1;
    if (c.asks) {
      expect_band_rows(odbc_, c.band_count ? two : std::vector<std::vector<const char*>>{});
      for (int read = 0; read < reads; ++read) odbc_.binds({std::to_string(c.raster_id)});
    }
    if (c.fails) odbc_.fail("HY000", 50000, "the band read failed");
    const size_t before = bound_values(odbc_).size();
    QO_RASTERATTR record{};
    for (int read = 0; read < reads; ++read) {
      size_t entry = 99;
      EXPECT_EQ(vyr::sqlserver::VyrRasterBandQuery::fetchBands(s, c.raster_id, &entry), c.rc);
      EXPECT_EQ(entry, size_t(read));
      int null = -1;
      ASSERT_EQ(vyr::sqlserver::db_raster_copy_row_bands(s, entry, &record, &null), 0);
      EXPECT_EQ(record.raster_id, c.raster_id);
      EXPECT_EQ(null, c.raster_id == 0 ? 1 : 0);
      ASSERT_EQ(record.band_count, c.band_count);
    }
    const std::vector<std::string> sent = bound_values(odbc_);
    ASSERT_EQ(sent.size(), before + (c.asks ? size_t(reads) : 0)) << "a band query per row with a raster";
    if (c.asks) EXPECT_EQ(sent.back(), "1=" + std::to_string(c.raster_id) + ";");
    if (c.band_count) {
      EXPECT_EQ(record.band_capacity, 2);
      EXPECT_EQ(record.bands[0].rasterband_id, 501);
      EXPECT_EQ(record.bands[1].sequence_nbr, 2);
      EXPECT_EQ(record.bands[1].raster_id, 41);
      EXPECT_EQ(record.bands[1].rastercolumn_id, 7);
      EXPECT_EQ(record.bands[1].mdate, 1700000001);
      EXPECT_EQ(record.bands[1].block_origin_y, 32);
      EXPECT_EQ(record.bands[1].band_types, 262144);
      EXPECT_EQ(std::u16string(record.bands[0].name), u"red");
      EXPECT_EQ(record.bands[1].name[0], 0);
    }
    std::free(record.bands);
    free_stream(s);
  }
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace

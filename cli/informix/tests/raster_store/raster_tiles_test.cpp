// The tile query of an Informix stream's raster: the query set-up finds the raster column
// among its tables and columns, the constraint's blocks are read from the column's band
// and block tables with the directive naming the blocks table, tiles come back byte for
// byte relative to the origins, a new raster id runs the query again, the end is no
// failure; without a raster column, or before its query, a read is refused.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "raster_column_script.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/raster_tile.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace ifx_raster_tiles_test {

// Expected start of every tile query in these tests; each test appends its own conditions and
// ORDER BY. The directive names the alias blk rather than the table, since the FROM clause gives
// the table that alias. The seven selected values must stay in the order in which expect_tiles
// scripts its columns.
const std::string kTileHead =
    "SELECT /*+AVOID_FULL(blk)*/ blk.rasterband_id, rrd_factor, row_nbr, col_nbr, band_types, "
    "block_width*block_height, block_data FROM VYRSCRIPT:editor1.vyr_bnd_7 bnd, VYRSCRIPT:editor1.vyr_blk_7 blk WHERE "
    "bnd.rasterband_id = blk.rasterband_id AND raster_id = ? ";

// Stands in for the registry lookup by table name, and a test below also calls it directly to get
// a registration. The output is cleared first, so a refused name leaves a zeroed struct, not stale
// fields.
int32_t images_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  // The comparison ignores case, so "IMAGES" is found as well; any other name is reported as not
  // registered.
  if (!vyr::core::wequal_nocase(vyr::core::wstr(table), u"images")) return QO_TABLE_NOREGISTERED;
  out->registration_id = 3;
  out->object_flags = 0x40;  // the table has a raster column
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"images");
  return 0;
}

// A block as stored: its payload behind a 4-byte little-endian length.
std::string stored(const std::string& payload) {
  // Low byte first, whatever the host's own byte order: a 3-byte payload gets 03 00 00 00 in
  // front, a 4096-byte one 00 10 00 00.
  std::string b(4, '\0');
  const uint32_t length = uint32_t(payload.size());
  for (int i = 0; i < 4; ++i) b[size_t(i)] = char((length >> (8 * i)) & 0xff);
  return b + payload;
}

// Builds a constraint on the C heap, because the stream call it is handed to takes it over and
// frees it, even when that call refuses it. The tests therefore never free one or use it twice.
QO_RASTERCONSTRAINT* constraint(std::vector<int32_t> bands, int32_t level, bool window, int32_t order) {
  auto* c = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
  c->band_count = int32_t(bands.size());
  // With no bands the pointer stays null and the count 0 from calloc, and the expected query then
  // has no sequence_nbr condition.
  if (!bands.empty()) {
    c->bands = static_cast<int32_t*>(std::malloc(bands.size() * sizeof(int32_t)));
    std::memcpy(c->bands, bands.data(), bands.size() * sizeof(int32_t));
  }
  c->level = level;
  // The window's numbers are filled in either way; this flag alone tells whether they count.
  // Without it the expected query has no row or column condition.
  c->has_window = window ? 1 : 0;
  // Stored as low column, low row, high column, high row, while the query binds rows before
  // columns: 40, 41, 30, 31.
  c->window[0] = 30, c->window[1] = 40, c->window[2] = 31, c->window[3] = 41;  // columns 30-31, rows 40-41
  // The expected sort follows this: 1 gives row, column, then band sequence; 0 gives band sequence
  // first. The -1 is passed only in a call that is refused.
  c->order = order;
  return c;
}

// Fixture for a stream over a scripted driver: a test first queues the statements, binds and rows
// it expects on odbc_, then makes the calls that should use them up. The order of queuing is
// therefore the order in which the code under test must send its statements.
class InformixRasterTiles : public ifxtest::ScriptedStream {
 protected:
  void SetUp() override {
    ScriptedStream::SetUp();
    // Has to be in place before init_query, whose query gives just the table name "images"; the
    // owner editor1 in the expected SQL comes from this hook.
    inst_->common.hooks.registration_by_name_hook = images_registration;
    odbc_.reset();
  }
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
  // The query's set-up: the raster column's catalogue row read by the table's name,
  // then the query prepared and described; `rows` are what its execution gives.
  void init_query(const std::vector<std::vector<const char*>>& rows = {}) {
    expect(std::string(ifxtest::kRasterColumnSelect) +
           "WHERE database_name = ? AND owner = ? AND table_name = ?");
    odbc_.binds({"VYRSCRIPT", "editor1", "images"});
    ifxtest::raster_column_columns(odbc_);
    // The leading 7 is the raster column's id, and it names the tables read later: vyr_bnd_7 and
    // vyr_blk_7.
    odbc_.row({"7", nullptr, "VYRSCRIPT", "editor1", "images", "raster", "1700000000", nullptr, "40", "0", "0",
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr});
    // The doubled and trailing spaces belong to the expected text.
    expect("select  objectid,  raster  from  editor1.images  ");
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    // To the driver the raster column is a plain nullable integer holding a raster id; the stream
    // has to learn from the catalogue row that it is a raster.
    odbc_.column("raster", SQL_INTEGER, 10, 0, true);
    for (const auto& r : rows) odbc_.row(r);
    DB_QUERYINFO query{};
    // These arrays and the query struct are locals, so the stream can use them only during the
    // call below and must copy what it needs later.
    const VYRWCHAR* tables[] = {u"images"};
    const VYRWCHAR* columns[] = {u"objectid", u"raster"};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    // A failed ASSERT_ returns from this helper alone; the calling test goes on with its next
    // line.
    ASSERT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, nullptr), 0) << odbc_.faults();
  }
  void expect_tiles(const std::string& sql, const std::vector<std::vector<std::string>>& rows) {
    // Unlike expect(), this does not state which connection the statement must run on.
    odbc_.expect(sql.c_str());
    // "(expression)" is the column for block_width*block_height, which has no name of its own.
    for (const char* c : {"rasterband_id", "rrd_factor", "row_nbr", "col_nbr", "band_types", "(expression)"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("block_data", SQL_LONGVARBINARY, 1048576, 0, false);
    // Rows go in as strings with a length, since the length prefix and the payload hold zero bytes
    // that would cut a C string short.
    for (const auto& r : rows) odbc_.row_bytes(r);
  }
};

TEST_F(InformixRasterTiles, TheQuerysRasterColumnServesItsConstraintsTilesByteForByte) {
  init_query();
  // The origins are column 10 and row 20, as the checks on the first tile show.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream_, constraint({1, 2, 3}, 1, true, 1), 10, 20, 65536), 0);
  // Long enough for the length to reach the second byte of the prefix.
  const std::string four(4096, '\x9c');
  expect_tiles(kTileHead + "AND (sequence_nbr IN (?, ?, ?)) AND rrd_factor = ? AND (row_nbr >= ? AND row_nbr <= ? "
                           "AND col_nbr >= ? AND col_nbr <= ?) ORDER BY row_nbr, col_nbr, sequence_nbr",
               {{"3", "1", "40", "30", "65537", "16384", stored(std::string("o\0e", 3))},
                {"4", "1", "41", "31", "65537", "16384", stored(four)}});
  // Nine values for nine markers: one raster, three bands, one level and four window bounds.
  odbc_.binds({"5", "1", "2", "3", "1", "40", "41", "30", "31"});  // raster, bands, level, window
  odbc_.binds({"7", "1", "2", "3", "1", "40", "41", "30", "31"});  // raster 7 runs it again
  // No raster id is given here; it first arrives with the fetch, so one prepared query can serve
  // several rasters.
  ASSERT_EQ(DB_stream_init_raster_query(stream_), 0) << odbc_.faults();
  QO_RASTERTILE tile{};
  ASSERT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), 0) << odbc_.faults();
  EXPECT_EQ(tile.rasterband_id, 3);
  EXPECT_EQ(tile.level, 1);
  // Stored row 40 less origin 20. The column below is also 20, but from stored column 30 less
  // origin 10.
  EXPECT_EQ(tile.row, 20) << "relative to the row origin";
  EXPECT_EQ(tile.column, 20);
  EXPECT_EQ(tile.band_types, 65537);
  EXPECT_EQ(tile.pixels, 16384);
  // The length is 3, not 7: the prefix is stripped, and the zero byte inside the payload survives.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), std::string("o\0e", 3));
  ASSERT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), 0);
  EXPECT_EQ(tile.rasterband_id, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), four) << "byte for byte";
  EXPECT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), QO_NO_MORE_ROWS);
  EXPECT_EQ(tile.data, nullptr);
  // A different id after the end starts a second execution with the second set of binds, so the
  // first scripted row, band 3, comes back.
  ASSERT_EQ(DB_stream_fetch_tile(stream_, 7, &tile), 0);
  EXPECT_EQ(tile.rasterband_id, 3);
}

// Each fetched row hands out its raster with the bands the column's band table holds for
// it, by sequence number; a row without a raster is NULL and reads no bands; a band read
// that fails is the row's failure, its value NULL, and the next row reads on.
TEST_F(InformixRasterTiles, AQueriedRowsRasterComesWithItsBandsAndARowWithoutOneIsNull) {
  // Four rows but three band reads, for rasters 5, 6 and 5 again: the row with a null raster must
  // not cause one.
  init_query({{"1", "5"}, {"2", nullptr}, {"3", "6"}, {"4", "5"}});
  // The describe types the registration's raster column by its catalogue row.
  expect(std::string(ifxtest::kRasterColumnSelect) + "WHERE database_name = ? AND owner = ? AND table_name = ?");
  odbc_.binds({"VYRSCRIPT", "editor1", "images"});
  ifxtest::raster_column_columns(odbc_);
  odbc_.row({"7", nullptr, "VYRSCRIPT", "editor1", "images", "raster", "1700000000", nullptr, "40", "0", "0", nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  DB_REGINFO reg{};
  // Calls the hook directly to fill the registration that the describe is given.
  ASSERT_EQ(images_registration(nullptr, u"images", &reg), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, &reg, &count, &defs, nullptr, nullptr), 0) << odbc_.faults();
  ASSERT_EQ(count, 2);
  // The driver reported an integer; the type comes from the catalogue row scripted above.
  EXPECT_EQ(defs[1].type, DB_CT_RASTER);
  // Prepared once and run per raster, with a single marker in the IN list. There is no alias here,
  // so the directive carries the full table name.
  expect("SELECT /*+AVOID_FULL(VYRSCRIPT:editor1.vyr_bnd_7)*/ rasterband_id, sequence_nbr, raster_id, band_flags, "
         "eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, band_height, block_width, block_height, "
         "block_origin_x, block_origin_y, band_types, name FROM VYRSCRIPT:editor1.vyr_bnd_7 WHERE raster_id IN (?) "
         "ORDER BY raster_id, sequence_nbr");
  for (const char* c : {"rasterband_id", "sequence_nbr", "raster_id", "band_flags"})
    odbc_.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"eminx", "eminy", "emaxx", "emaxy"}) odbc_.column(c, SQL_DOUBLE, 15, 0, false);
  for (const char* c : {"cdate", "mdate", "band_width", "band_height", "block_width", "block_height"})
    odbc_.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"block_origin_x", "block_origin_y"}) odbc_.column(c, SQL_DOUBLE, 15, 0, false);
  odbc_.column("band_types", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_VARCHAR, 65, 0, true);
  odbc_.binds({"5"});
  odbc_.row({"31", "1", "5", "0", "0", "0", "64", "64", "1700000000", "1700000000", "64", "64", "32", "32", "0",
             "64", "65537", "red"});
  odbc_.row({"32", "2", "5", "0", "0", "0", "64", "64", "1700000000", "1700000000", "64", "64", "32", "32", "0",
             "64", "65537", nullptr});
  // Separates what successive runs of the same statement give: two bands for raster 5, an error
  // for raster 6, then one band for raster 5.
  odbc_.next_execution();
  odbc_.binds({"6"});
  odbc_.fail("HY000", -244, "Could not do a physical-order read to fetch next row.");
  odbc_.next_execution();
  odbc_.binds({"5"});
  odbc_.row({"31", "1", "5", "0", "0", "0", "64", "64", "1700000000", "1700000000", "64", "64", "32", "32", "0",
             "64", "65537", "red"});
  int32_t objectid = 0;
  QO_RASTERATTR raster{};
  // The same two variables receive every row, so the checks below also show that nothing of an
  // earlier row is left behind.
  void* values[] = {&objectid, &raster};
  int16_t indicators[2] = {};
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values), 0) << odbc_.faults();
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(objectid, 1);
  EXPECT_EQ(indicators[1], DB_IND_VALUE);
  EXPECT_EQ(raster.raster_id, 5);
  ASSERT_EQ(raster.band_count, 2);
  EXPECT_EQ(raster.bands[0].rasterband_id, 31);
  EXPECT_EQ(raster.bands[1].sequence_nbr, 2);
  // The band query does not select this id, so the stream has to fill it in itself.
  EXPECT_EQ(raster.bands[1].rastercolumn_id, 7) << "the query's raster column";
  EXPECT_EQ(raster.bands[0].block_width, 32);
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(objectid, 2);
  EXPECT_EQ(indicators[1], DB_IND_NULL);
  // The previous row left raster 5 with two bands here; a null must clear both.
  EXPECT_EQ(raster.raster_id, 0);
  EXPECT_EQ(raster.band_count, 0);
  EXPECT_NE(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, nullptr), 0) << "the band read failed";
  EXPECT_EQ(indicators[1], DB_IND_NULL);
  EXPECT_EQ(raster.band_count, 0);
  // The failed row has been consumed: the next fetch gives objectid 4, not row 3 again.
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(objectid, 4);
  EXPECT_EQ(raster.raster_id, 5);
  EXPECT_EQ(raster.band_count, 1);
  EXPECT_EQ(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  // The bands belong to the caller and are released once, after the last fetch, as is the array
  // from the describe.
  std::free(raster.bands);
  std::free(defs);
}

TEST_F(InformixRasterTiles, WithoutTheQuerysRasterColumnOrBeforeItsQueryNothingIsRead) {
  // A stream whose raster column was set by id has no query column.
  QO_RASTERTILE tile{};
  // Nothing is scripted yet, so both refusals have to come before any statement is sent.
  EXPECT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), QO_NO_RASTER_COLUMN);
  EXPECT_EQ(DB_stream_init_raster_query(stream_), QO_NO_RASTER_COLUMN);
  init_query();
  // The error changes because the raster column is now known and only the raster query is lacking.
  EXPECT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), QO_NOT_SET_UP) << "a read before the query";
  EXPECT_EQ(DB_stream_set_raster_constraint(nullptr, constraint({}, 0, false, -1), 0, 0, 64), QO_INVALID_POINTER)
      << "the constraint is freed";
}

// A raster column made with its tables, and a three-band raster in it whose bands are
// coded by DEFLATE, JPEG and JPEG 2000, each with a pyramid level: its tiles go into the blocks table as the driver records them and come
// back from the tile query byte for byte, and decode to the pixels they were made from
// (JPEG, which loses detail, to the pixels its own bytes decode to).
TEST_F(InformixRasterTiles, AThreeBandRasterWithItsPyramidReadsBackAsItWasWritten) {
  RasterTileShape shape;
  shape.width = shape.height = 16;
  std::vector<unsigned char> pixels(shape.pixelBytes());
  // The i / 16 term shifts the pattern every 16 bytes, so misplaced rows would show: byte 40 is
  // 280 + 2 = 282, kept as 26.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 7 + i / 16) & 0xff);
  const int32_t kinds[] = {QO_RASTER_COMPRESSION_DEFLATE, QO_RASTER_COMPRESSION_JPEG, QO_RASTER_COMPRESSION_JPEG2000};
  struct Tile {
    int32_t band, level, kind;
    std::string coded;
  };
  std::vector<Tile> tiles;
  // Gives six tiles, bands 12 to 14 with levels 0 and 1 each. Both levels hold the same full-size
  // pixels, because the level matters here just as part of the block's key.
  for (int32_t b = 0; b < 3; ++b)
    for (int32_t level = 0; level < 2; ++level) {
      std::vector<unsigned char> coded;
      ASSERT_EQ(RasterCodec::encode(kinds[b], shape, pixels.data(), 90, &coded), 0) << kinds[b];
      tiles.push_back({12 + b, level, kinds[b], std::string(coded.begin(), coded.end())});
    }

  // The column made: its catalogue row, then its four tables with the business table's
  // grants and the blocks' unique index.
  QO_RASTERCOLUMN column{};
  column.rastercolumn_id = 7;
  vyr::core::wcopy(column.database_name, 32, u"VYRSCRIPT");
  vyr::core::wcopy(column.owner, 32, u"editor1");
  vyr::core::wcopy(column.table_name, 160, u"images");
  vyr::core::wcopy(column.column_name, 32, u"raster");
  column.minimum_id = 40;
  expect("{CALL vyr.insert_rastercolumn(?,?,?,?,?,?,?,?,?,?,?,?)}");
  // The ninth value is minimum_id. The seventh is the time of the call, which the struct does not
  // supply.
  odbc_.binds({"7", "<null>", "VYRSCRIPT", "editor1", "images", "raster", "<now>", "<null>", "40", "0", "0", "<null>"});
  ASSERT_EQ(DB_sp_rastercolumn_def_insert(inst_, &column), 0) << odbc_.faults();
  expect("SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? "
         "ORDER BY parameter_name");
  odbc_.binds({"DEFAULTS", "DEFAULTS"});
  for (const char* p : {"AUX_STORAGE", "BLK_LOB_STORAGE", "BLK_STORAGE", "BND_STORAGE", "RAS_STORAGE"})
    odbc_.row({"DEFAULTS", p, ""});
  const std::string blk = "VYRSCRIPT:editor1.vyr_blk_7";
  const std::string creates[] = {
      "CREATE TABLE VYRSCRIPT:editor1.vyr_ras_7 (raster_id INTEGER NOT NULL, raster_flags INTEGER, description "
      "VARCHAR(65), UNIQUE (raster_id) CONSTRAINT vyr_ras_7_uk)",
      "CREATE TABLE VYRSCRIPT:editor1.vyr_bnd_7 (rasterband_id INTEGER NOT NULL, sequence_nbr INTEGER NOT NULL, "
      "raster_id INTEGER NOT NULL, name VARCHAR(65), band_flags INTEGER NOT NULL, band_width INTEGER NOT NULL, "
      "band_height INTEGER NOT NULL, band_types INTEGER NOT NULL, block_width INTEGER NOT NULL, block_height INTEGER "
      "NOT NULL, block_origin_x DOUBLE PRECISION NOT NULL, block_origin_y DOUBLE PRECISION NOT NULL, eminx DOUBLE "
      "PRECISION NOT NULL, eminy DOUBLE PRECISION NOT NULL, emaxx DOUBLE PRECISION NOT NULL, emaxy DOUBLE PRECISION "
      "NOT NULL, cdate INTEGER NOT NULL, mdate INTEGER NOT NULL, UNIQUE (rasterband_id) CONSTRAINT vyr_bnd_7_uk1, "
      "UNIQUE (raster_id, sequence_nbr) CONSTRAINT vyr_bnd_7_uk2)",
      "CREATE TABLE VYRSCRIPT:editor1.vyr_aux_7 (rasterband_id INTEGER NOT NULL, type INTEGER NOT NULL, object BYTE "
      "NOT NULL, UNIQUE (rasterband_id, type) CONSTRAINT vyr_aux_7_uk)",
      "CREATE TABLE " + blk +
          " (rasterband_id INTEGER NOT NULL, rrd_factor INTEGER NOT NULL, row_nbr INTEGER NOT NULL, col_nbr INTEGER "
          "NOT NULL, block_data BYTE  NOT NULL )"};
  // Each table is created and then the grants on images are looked up. The lookup gives no rows,
  // so no GRANT is expected.
  for (const std::string& create : creates) {
    expect(create);
    expect("SELECT auth.grantee, auth.tabauth FROM informix.systabauth auth, informix.systables tab WHERE tab.owner = "
           "? AND tab.tabname = ? AND auth.tabid = tab.tabid ORDER BY 1");
    odbc_.binds({"editor1", "images"});
    odbc_.column("grantee", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
  }
  // The blocks table is the one created without a UNIQUE constraint; this index is what keeps a
  // block's band, level, row and column unique.
  expect("CREATE UNIQUE INDEX vyr_blk_7_uk ON " + blk + " (rasterband_id, rrd_factor, row_nbr, col_nbr) ");
  ASSERT_EQ(DB_rastercolumn_create_tables(inst_, &column), 0) << odbc_.faults();

  // Written through the stream set to the raster column.
  expect(std::string(ifxtest::kRasterColumnSelect) + "WHERE rastercolumn_id = ? ");
  odbc_.binds({"7"});
  ifxtest::raster_column_columns(odbc_);
  odbc_.row({"7", nullptr, "VYRSCRIPT", "editor1", "images", "raster", "1700000000", nullptr, "40", "0", "0",
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr});
  ASSERT_EQ(DB_stream_set_rastercolumn_id(stream_, 7), 0) << odbc_.faults();
  // One statement for all six tiles: the insert is expected to be prepared once and run again with
  // new values.
  expect("INSERT INTO VYRSCRIPT:editor1.vyr_blk_7 (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data) VALUES "
         "(?, ?, ?, ?, ?)");
  for (const Tile& t : tiles) odbc_.binds({std::to_string(t.band), std::to_string(t.level), "0", "0", stored(t.coded)});
  for (Tile& t : tiles) {
    // The caller leaves four bytes free in front of the data for the length prefix and passes the
    // length without them: 100 coded bytes need a 104-byte buffer and are passed as 100. The
    // buffer goes in with those bytes zero, yet the driver must receive the length there.
    std::vector<unsigned char> block(4 + t.coded.size());
    std::memcpy(block.data() + 4, t.coded.data(), t.coded.size());
    ASSERT_EQ(DB_execute_insert_tile(stream_, 0, t.band, t.level, 0, 0, block.data(), int32_t(t.coded.size())), 0)
        << odbc_.faults();
  }
  // Checked before the reset below starts a new script.
  EXPECT_EQ(odbc_.faults(), "");

  // Read back level by level through the query's raster column.
  odbc_.reset();
  // Setting the column by id was enough for writing, but reading tiles needs the raster column of
  // a query.
  init_query();
  for (int32_t level = 0; level < 2; ++level) {
    SCOPED_TRACE(level);
    ASSERT_EQ(DB_stream_set_raster_constraint(stream_, constraint({}, level, false, 0), 0, 0, 65536), 0);
    std::vector<std::vector<std::string>> rows;
    // Rows are queued in band order, matching the ORDER BY. The compression kind goes into
    // band_types shifted left by 10 bits, and 256 is the 16 by 16 pixel count.
    for (const Tile& t : tiles)
      if (t.level == level)
        rows.push_back({std::to_string(t.band), std::to_string(level), "0", "0", std::to_string(t.kind << 10), "256",
                        stored(t.coded)});
    expect_tiles(kTileHead + "AND rrd_factor = ? ORDER BY sequence_nbr, row_nbr, col_nbr", rows);
    odbc_.binds({"5", std::to_string(level)});
    ASSERT_EQ(DB_stream_init_raster_query(stream_), 0) << odbc_.faults();
    for (const Tile& t : tiles) {
      // The tiles lie band by band with levels alternating, so skipping the other level leaves
      // bands 12, 13, 14, the order of the rows.
      if (t.level != level) continue;
      QO_RASTERTILE tile{};
      ASSERT_EQ(DB_stream_fetch_tile(stream_, 5, &tile), 0) << odbc_.faults();
      EXPECT_EQ(tile.rasterband_id, t.band);
      const std::string back(reinterpret_cast<const char*>(tile.data), size_t(tile.length));
      EXPECT_EQ(back, t.coded) << "byte-identical, kind " << t.kind;
      std::vector<unsigned char> decoded;
      ASSERT_EQ(RasterCodec::decode(t.kind, shape, tile.data, size_t(tile.length), &decoded), 0);
      // JPEG is held to the decoded size alone. JPEG 2000 must match pixel for pixel, so encoding
      // it with loss would fail here.
      if (t.kind != QO_RASTER_COMPRESSION_JPEG) EXPECT_EQ(decoded, pixels) << "lossless, kind " << t.kind;
      else EXPECT_EQ(decoded.size(), pixels.size());
    }
    QO_RASTERTILE end{};
    EXPECT_EQ(DB_stream_fetch_tile(stream_, 5, &end), QO_NO_MORE_ROWS);
  }
}

}  // namespace ifx_raster_tiles_test

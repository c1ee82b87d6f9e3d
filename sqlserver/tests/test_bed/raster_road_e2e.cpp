// A client's raster requests through the SQL Server build's server over the scripted
// driver: a queried row's raster of a column of ST_Raster values (its bands from the row's
// value) with its tiles.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/chan/raster_codecs.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/client/query.h>
#include <vyr/core/raster.h>

#include "raster_tile_requests.h"
#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"
#include "test_bed/raster_column_script.h"

namespace {

// The registration of PARCELS read by its name: id 12, engine row ids in OBJECTID, a
// raster column.
void parcels_registration(mssbed::Bed& bed) {
  bed.registration("PARCELS", {"12", "PARCELS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "67", "1700000000", "DEFAULTS",
                               "1", nullptr});
}

// The band rows of raster 41 of column 7 (18 columns, by band id, or as `where` orders);
// `binds` the values the read names, where given.
void band_rows(mssbed::Bed& bed, const std::vector<std::vector<const char*>>& rows,
               const char* where = " WHERE raster_id = ? ORDER BY rasterband_id",
               const std::vector<std::string>& binds = {}) {
  bed.odbc.expect((std::string("SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, "
                               "emaxy, cdate, mdate, band_width, band_height, block_width, block_height, "
                               "block_origin_x, block_origin_y, band_types, name FROM [gisdb].[EDITOR1].[VYR_bnd_7]") +
                   where)
                      .c_str());
  if (!binds.empty()) bed.odbc.binds(binds);
  for (const char* c : {"rasterband_id", "sequence_nbr", "raster_id", "band_flags"})
    bed.odbc.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"eminx", "eminy", "emaxx", "emaxy"}) bed.odbc.column(c, SQL_DOUBLE, 15, 0, false);
  for (const char* c : {"cdate", "mdate", "band_width", "band_height", "block_width", "block_height"})
    bed.odbc.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"block_origin_x", "block_origin_y"}) bed.odbc.column(c, SQL_DOUBLE, 15, 0, false);
  bed.odbc.column("band_types", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("name", SQL_WVARCHAR, 64, 0, true);
  for (const auto& r : rows) bed.odbc.row(r);
}

// A tile as the block table keeps it: the payload behind its 4-byte length (low byte first).
std::string stored_block(const std::string& payload) {
  const uint32_t n = uint32_t(payload.size());
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out += char((n >> shift) & 0xff);
  return out + payload;
}

// The payloads of raster 41's tiles at level 0: band 501's four and band 502's four, with
// bytes a length prefix, a text or a sign bit could spoil.
const std::vector<RasterTile>& raster_41_tiles() {
  static const std::vector<RasterTile> tiles = [] {
    std::vector<RasterTile> out;
    for (int32_t row = 0; row < 2; ++row)
      for (int32_t col = 0; col < 2; ++col)
        for (int32_t band : {501, 502}) {
          std::string bytes;
          for (int i = 0; i < 40 + 7 * (row * 2 + col); ++i) bytes += char((band * 31 + row * 7 + col * 13 + i * 5) & 0xff);
          bytes[0] = '\0';
          bytes[1] = char(0xff);
          out.push_back({band, 0, row, col, bytes});
        }
    return out;
  }();
  return tiles;
}

// Raster 41's ST_Raster value as the row holds it: its header (id, write mark, no extent,
// no properties) and its two bands of 32 x 32 pixels in 16 x 16 blocks.
std::string raster_41_value() {
  std::string v;
  auto i32 = [&](int32_t x) {
    for (int shift = 0; shift < 32; shift += 8) v += char((uint32_t(x) >> shift) & 0xff);
  };
  auto f64 = [&](double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, 8);
    for (int shift = 0; shift < 64; shift += 8) v += char((u >> shift) & 0xff);
  };
  i32(41), i32(-1), f64(-1.0), i32(0), i32(2);
  for (int32_t band : {501, 502}) {
    i32(band), i32(band - 500), i32(65536), i32(32), i32(32);
    for (double d : {32.0, 32.0, 0.0, 0.0, 0.0, 32.0}) f64(d);
    i32(16), i32(16), i32(65536);
  }
  i32(-1);
  return v;
}

// A raster column's storage kind (binary storage, whose queried rows are the shared
// suite's, kept as a kind for the script's branches): its catalogue mask, its registered flags, its
// type in the DBMS's catalogue, how a statement describes it, what the row holds, and the
// tile query of every band at level 0, rows first.
struct RasterStorage {
  const char* mask;
  const char* flags;
  const char* catalog_type;
  int sql_type;
  const char* type_name;
  bool value_in_row;
  const char* tile_sql;
};
const RasterStorage kStRaster{"196608", "268435460", "ST_Raster", -151, "ST_Raster", true,
                              "SELECT rasterband_id, row_nbr, col_nbr, block_data FROM [gisdb].[EDITOR1].[VYR_blk_7] "
                              "WHERE  (rasterband_id IN (?,? ))  AND rrd_factor = ? ORDER BY row_nbr, col_nbr, "
                              "rasterband_id"};

void row_tiles_script(mssbed::Bed& bed, const RasterStorage& k) {
  bed.thread_session("editor1");
  // The first stream: DEFAULT's state under the tree's stamp, then the catalogue's stamps.
  bed.tree_stamp();
  bed.default_version();
  bed.table_stamps();
  // The registration is read once; every later look-up finds it in the shared cache.
  parcels_registration(bed);
  bed.table_exists("PARCELS");
  // The describe cache: the select list from the server's column records, the raster
  // column's catalogue row found by the table's names.
  bed.column_registry("PARCELS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                  {"image", "9", nullptr, nullptr, k.flags, "7", nullptr}});
  bed.catalog_columns("PARCELS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr},
                                  {"image", k.catalog_type, "1", "4", "10", "0", nullptr}});
  raster_column_7(bed, kByNames, k.mask, {"GISDB", "EDITOR1", "PARCELS"});
  bed.name_case_probe();
  // The query's raster column, whose id the column information carries: the catalogue
  // row of the described column.
  raster_column_7(bed, kByColumn, k.mask, {"EDITOR1", "PARCELS", "IMAGE"});
  bed.odbc.expect("select  OBJECTID,  image  from  parcels  ");
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("image", k.sql_type, k.value_in_row ? 0 : 10, 0, true);
  if (k.type_name) bed.odbc.column_type_name("image", k.type_name);
  bed.odbc.row_bytes({"1", k.value_in_row ? raster_41_value() : std::string("41")});
  // Binary storage reads the bands of the row's raster from the band table, by sequence
  // number.
  if (!k.value_in_row)
    band_rows(bed,
              {{"501", "1", "41", "65536", "0", "0", "32", "32", "1700000000", "1700000000", "32", "32", "16", "16",
                "0", "32", "65536", "red"},
               {"502", "2", "41", "65536", "0", "0", "32", "32", "1700000000", "1700000000", "32", "32", "16", "16",
                "0", "32", "65536", nullptr}},
              " WHERE raster_id IN (?) ORDER BY raster_id, sequence_nbr", {"41"});
  // Requests 149 and 147: the tiles of the row's raster.
  bed.odbc.expect(k.tile_sql);
  // At level 0: the row's bands by their ids where the value holds them, else its raster
  // by its id.
  bed.odbc.binds(k.value_in_row ? std::vector<std::string>{"501", "502", "0"} : std::vector<std::string>{"41", "0"});
  bed.odbc.column("rasterband_id", SQL_INTEGER, 10, 0, false);
  if (!k.value_in_row) bed.odbc.column("rrd_factor", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("row_nbr", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("col_nbr", SQL_INTEGER, 10, 0, false);
  if (!k.value_in_row) {
    bed.odbc.column("band_types", SQL_INTEGER, 10, 0, false);
    bed.odbc.column("pixels", SQL_INTEGER, 10, 0, false);
  }
  bed.odbc.column("block_data", SQL_VARBINARY, 0, 0, true);
  for (const RasterTile& t : raster_41_tiles()) {
    const std::string band = std::to_string(t.band), row = std::to_string(t.row), col = std::to_string(t.col);
    if (k.value_in_row) bed.odbc.row_bytes({band, row, col, stored_block(t.bytes)});
    else bed.odbc.row_bytes({band, "0", row, col, "65536", "256", stored_block(t.bytes)});
  }
  bed.close_connection();
}

MSS_BED_SCRIPT(RasterQueryRoad, AQueriedRowsStRasterTilesComeBackByteForByte,
               [](mssbed::Bed& bed) { row_tiles_script(bed, kStRaster); });

class VYR_ON_BED(RasterQueryRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(RasterQueryRoad)() {
    need({"DB_stream_init_query_layer", "DB_stream_execute_query", "DB_stream_fetch_row",
          "DB_stream_init_raster_query", "DB_stream_fetch_tile"});
  }
  // A table query of the raster column, its row's raster id, then the tiles of that
  // raster (requests 149 and 147) byte for byte as the block table keeps them.
  void row_tiles(const char* binds, const char* band_binds = nullptr) {
    ThreadServer s;
    start_as(s, "editor1");
    Client c(s.client());
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    const int32_t stream = created[0];
    const VYRWCHAR* tables[] = {u"parcels"};
    const VYRWCHAR* cols[] = {u"OBJECTID", u"image"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = cols;
    vyr::client::ColumnInfo info;
    ASSERT_EQ(0, vyr::client::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info)) << stream_error(c, stream);
    ASSERT_EQ(2u, info.defs.size());
    EXPECT_EQ(DB_CT_RASTER, info.defs[1].type);
    ASSERT_EQ(0, vyr::client::stream_execute(c, stream)) << stream_error(c, stream);
    BufferedRows rows(c, info.defs);
    vyr::client::FetchedBuffer fetched;
    ASSERT_EQ(0, rows.fetch(c, stream, &fetched)) << stream_error(c, stream);
    ASSERT_TRUE(rows.next_row());
    const int32_t raster_id = *static_cast<int32_t*>(rows.values[1]);
    EXPECT_EQ(41, raster_id) << "the row's raster";
    QO_RASTERCONSTRAINT every{};
    every.order = 1;
    std::vector<RasterTile> got;
    ASSERT_EQ(0, query_tiles(c, stream, raster_id, every, &got)) << stream_error(c, stream);
    const std::vector<RasterTile>& sent = raster_41_tiles();
    ASSERT_EQ(sent.size(), got.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].band, got[i].band) << i;
      EXPECT_EQ(0, got[i].level) << i;
      EXPECT_EQ(sent[i].row, got[i].row) << i;
      EXPECT_EQ(sent[i].col, got[i].col) << i;
      EXPECT_EQ(sent[i].bytes, got[i].bytes) << "tile " << i << ": the payload without its length";
    }
    const std::vector<std::string> bound = mssbed::bound_values();
    EXPECT_NE(std::find(bound.begin(), bound.end(), binds), bound.end()) << ::testing::PrintToString(bound);
    if (band_binds)
      EXPECT_NE(std::find(bound.begin(), bound.end(), band_binds), bound.end()) << ::testing::PrintToString(bound);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
    ASSERT_EQ(0, c.disconnect());
    EXPECT_EQ(0, s.join());
  }
};

// ST_Raster: the row's value holds the raster id and its bands; the tile query binds the
// bands' ids from that value, then the level.
TEST_F(VYR_ON_BED(RasterQueryRoad), AQueriedRowsStRasterTilesComeBackByteForByte) { row_tiles("1=501;2=502;3=0;"); }

}  // namespace

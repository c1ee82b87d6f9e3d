// A client's ST_Raster values through the SQL Server build's server over the scripted
// driver: a row of a table whose raster column keeps its rasters in ST_Raster values is
// inserted with a two-band raster (ids from the table's generator, its tiles to the block
// table, its value in the row, both checked byte for byte as the driver saw them), read
// back (the row's raster, its tiles by the value's band ids), then updated with two new
// bands: the row's value becomes theirs and the old bands' tiles go.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <vyr/chan/raster_codecs.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/client/edit.h>
#include <vyr/client/query.h>
#include <vyr/core/raster.h>
#include <vyr/core/raster_tile.h>

#include "raster_tile_requests.h"
#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"
#include "test_bed/raster_column_script.h"
#include "test_bed/st_raster_value.h"

namespace raster_values_road {

namespace vc = vyr::client;

// Raster column 7 keeps its rasters in ST_Raster values.
constexpr const char* kStRasterMask = "196608";

void parcels_registration(mssbed::Bed& bed) {
  bed.registration("PARCELS", {"12", "PARCELS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "67", "1700000000", "DEFAULTS",
                               "1", nullptr});
}

// The registration of PARCELS by its parts, for the table's id generator.
void parcels_by_parts(mssbed::Bed& bed) {
  bed.odbc.expect(
      "SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
      "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE "
      "table_name = N'parcels' AND owner = N'EDITOR1' AND database_name = N'gisdb'");
  msstest::registry_columns(bed.odbc, false);
  bed.odbc.row({"12", "PARCELS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "67", "1700000000", "DEFAULTS", "1", nullptr});
}
// One id of the table's generator, of a raster (kind 3) or a band (kind 4).
void ids(mssbed::Bed& bed, const char* kind, const char* id) {
  bed.odbc.expect("{call gisdb.EDITOR1.i12_get_ids (?,?,?,?)}");
  bed.odbc.binds({kind, "1", "<out>", "<out>"});
  bed.odbc.output(3, id);
  bed.odbc.output(4, "1");
}

// The raster a client sends: 32 x 32 pixels of one byte in 16 x 16 blocks, two bands,
// uncompressed, no pyramid.
QO_RASTERATTRIBUTE two_band_raster() {
  QO_RASTERATTRIBUTE a{};
  std::memcpy(a.tag, "RaA", 4);
  a.width = a.height = 32;
  a.block_width = a.block_height = 16;
  a.band_count = 2;
  a.pixel_type = 64;  // 8-bit cells
  a.interpolation = 1;
  a.compression = QO_RASTER_COMPRESSION_NONE;
  a.pyramid_level = 0;
  a.xmin = 0, a.ymin = 0, a.xmax = 32, a.ymax = 32;
  return a;
}

// The bands the server makes of that raster: ids 61 and 62 of raster 60 (the generator's
// next ids), 8-bit cells, no compression, the mean as interpolation, no pyramid.
std::vector<QO_RASTERBAND> expected_bands(int32_t raster = 60, int32_t first_band = 61) {
  std::vector<QO_RASTERBAND> out(2);
  for (int32_t i = 0; i < 2; ++i) {
    QO_RASTERBAND& b = out[size_t(i)];
    b = QO_RASTERBAND{};
    b.rasterband_id = first_band + i, b.sequence_nbr = i + 1, b.raster_id = raster, b.rastercolumn_id = 7;
    b.band_types = 64 << 16, b.band_flags = 1;
    b.band_width = b.band_height = 32, b.block_width = b.block_height = 16;
    b.eminx = 0, b.eminy = 0, b.emaxx = 32, b.emaxy = 32;
  }
  return out;
}

// Level-0 tiles of the bands: 16 x 16 bytes each, every one different.
std::vector<RasterTile> tiles_of(const std::vector<QO_RASTERBAND>& bands, int seed) {
  std::vector<RasterTile> out;
  for (const QO_RASTERBAND& b : bands)
    for (int32_t row = 0; row < 2; ++row)
      for (int32_t col = 0; col < 2; ++col) {
        std::string px(256, '\0');
        for (size_t i = 0; i < px.size(); ++i) {
          px[i] = char((b.sequence_nbr * 37 + row * 11 + col * 5 + int(i) + seed) & 0xff);
          if (px[i] == '\n') px[i] = 0;  // the driver's log keeps a line per execution
        }
        out.push_back({b.rasterband_id, 0, row, col, px});
      }
  return out;
}

// A tile as the block table keeps it: the payload behind its 4-byte length, low byte first.
std::string stored_block(const std::string& payload) {
  const uint32_t n = uint32_t(payload.size());
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out += char((n >> shift) & 0xff);
  return out + payload;
}

// The ST_Raster value a row of these bands of raster column 7 holds.
std::string st_raster_value(const std::vector<QO_RASTERBAND>& bands, int32_t write_mark) {
  return mssbed::st_raster_value(bands, write_mark, 7);
}

// The tiles' inserts into the block table, each tile behind its length, in the order the
// client sent them.
void tile_inserts(mssbed::Bed& bed, const std::vector<RasterTile>& tiles) {
  bed.odbc.expect(
      "INSERT INTO [gisdb].[EDITOR1].[VYR_blk_7]      (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data)       "
      "VALUES (?,?,?,?,?)");
  for (const RasterTile& t : tiles)
    bed.odbc.binds({std::to_string(t.band), "0", std::to_string(t.row), std::to_string(t.col), stored_block(t.bytes)});
}

// The tiles in the order the tile query asks for: row, column, band.
std::vector<RasterTile> tiles_in_row_order(std::vector<RasterTile> tiles) {
  std::stable_sort(tiles.begin(), tiles.end(), [](const RasterTile& a, const RasterTile& b) {
    return std::tie(a.row, a.col, a.band) < std::tie(b.row, b.col, b.band);
  });
  return tiles;
}

int32_t send_tiles(Client& c, const std::vector<RasterTile>& tiles) {
  VYR_CHANNEL* ch = c.channel();
  if (CH_write_long(ch, 0) || CH_write_long(ch, 1) || CH_write_long(ch, int32_t(tiles.size()))) return QO_NET_FAILURE;
  for (const RasterTile& t : tiles)
    if (CH_write_long(ch, t.band) || CH_write_long(ch, t.level) || CH_write_long(ch, t.row) || CH_write_long(ch, t.col) ||
        MUB_write_direct_blob(ch, t.bytes.data(), int32_t(t.bytes.size())))
      return QO_NET_FAILURE;
  return CH_flush(ch);
}

// After a row's values: the raster column id and the raster, then the band list.
int32_t raster_value_send(Client& c, const QO_RASTERATTRIBUTE& a, std::vector<QO_RASTERBAND>* bands) {
  if (CH_write_long(c.channel(), 7) != 0 || CH_write_raster_attribute(c.channel(), &a) != 0) return QO_NET_FAILURE;
  int32_t count = 0;
  if (CH_read_long(c.channel(), &count) != 0) return QO_NET_FAILURE;
  for (int32_t i = 0; i < count; ++i) {
    QO_RASTERBAND b{};
    if (CH_read_raster_band(c.channel(), &b) != 0) return QO_NET_FAILURE;
    bands->push_back(b);
  }
  return count;
}

MSS_BED_SCRIPT(RasterValuesRoad, AnStRasterRowIsInsertedReadAndUpdatedByteForByte, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.tree_stamp();
  bed.default_version();
  bed.table_stamps();
  parcels_registration(bed);
  bed.table_exists("PARCELS");
  // The insert stream's columns: the server's column records, the DBMS's catalogue, the
  // raster column's catalogue row by the table's names.
  bed.name_case_probe();
  bed.column_registry("PARCELS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                  {"image", "9", nullptr, nullptr, "268435460", "7", nullptr}});
  bed.catalog_columns("PARCELS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr},
                                  {"image", "ST_Raster", "1", "4", "10", "0", nullptr}});
  raster_column_7(bed, kByNames, kStRasterMask, {"GISDB", "EDITOR1", "PARCELS"});
  raster_column_7(bed, kByTable, kStRasterMask, {"EDITOR1", "PARCELS"});
  // The row's raster: its id, then its bands' ids, from the table's generator.
  parcels_by_parts(bed);
  ids(bed, "3", "60");
  parcels_by_parts(bed);
  ids(bed, "4", "61");
  parcels_by_parts(bed);
  ids(bed, "4", "62");
  // Its tiles; then the row with the value of both bands, as an insert writes it (write
  // mark -1).
  tile_inserts(bed, tiles_of(expected_bands(), 0));
  bed.odbc.expect("INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [image]) VALUES (?, ?)");
  bed.odbc.binds({"1", st_raster_value(expected_bands(), -1)});
  bed.odbc.row_count(1);
  // Read back: the query's raster column, whose id the column information carries; the
  // row holds the value written; the tiles of its raster by the value's band ids.
  raster_column_7(bed, kByColumn, kStRasterMask, {"EDITOR1", "PARCELS", "IMAGE"});
  bed.odbc.expect("select  OBJECTID,  image  from  parcels  ");
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("image", -151, 0, 0, true);
  bed.odbc.column_type_name("image", "ST_Raster");
  bed.odbc.row_bytes({"1", st_raster_value(expected_bands(), -1)});
  bed.odbc.expect(
      "SELECT rasterband_id, row_nbr, col_nbr, block_data FROM [gisdb].[EDITOR1].[VYR_blk_7] WHERE  (rasterband_id IN "
      "(?,? ))  AND rrd_factor = ? ORDER BY row_nbr, col_nbr, rasterband_id");
  bed.odbc.binds({"61", "62", "0"});
  bed.odbc.column("rasterband_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("row_nbr", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("col_nbr", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("block_data", SQL_VARBINARY, 0, 0, true);
  for (const RasterTile& t : tiles_in_row_order(tiles_of(expected_bands(), 0)))
    bed.odbc.row_bytes({std::to_string(t.band), std::to_string(t.row), std::to_string(t.col), stored_block(t.bytes)});
  // The update: the row's raster and bands from its value, two new band ids, their tiles,
  // the row's new value, then the old bands' tiles and objects.
  raster_column_7(bed, kByTable, kStRasterMask, {"EDITOR1", "PARCELS"});
  bed.odbc.expect("SELECT [image] FROM [GISDB].[EDITOR1].[PARCELS] WHERE ((OBJECTID = 1))");
  bed.odbc.column("image", -151, 0, 0, true);
  bed.odbc.column_type_name("image", "ST_Raster");
  bed.odbc.row_bytes({st_raster_value(expected_bands(), -1)});
  parcels_by_parts(bed);
  ids(bed, "4", "63");
  parcels_by_parts(bed);
  ids(bed, "4", "64");
  tile_inserts(bed, tiles_of(expected_bands(60, 63), 1));
  bed.odbc.expect("UPDATE [GISDB].[EDITOR1].[PARCELS] SET [image] = ? WHERE ((OBJECTID = 1))");
  bed.odbc.binds({st_raster_value(expected_bands(60, 63), -1)});
  bed.odbc.row_count(1);
  // Each old band's level-0 tiles (rows and columns 0 to 1), then its objects.
  for (const char* band : {"61", "62"}) {
    bed.odbc.expect(
        "DELETE FROM [gisdb].[EDITOR1].[VYR_blk_7] WHERE rasterband_id = ? AND rrd_factor = ?   AND row_nbr >= ? AND "
        "row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?");
    bed.odbc.binds({band, "0", "0", "1", "0", "1"});
    bed.odbc.row_count(4);
    bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[VYR_aux_7] WHERE rasterband_id = ?");
    bed.odbc.binds({band});
    bed.odbc.row_count(0);
  }
  bed.close_connection();
});

class VYR_ON_BED(RasterValuesRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(RasterValuesRoad)() {
    need({"DB_stream_init_insert_table", "DB_stream_execute_insert_table", "DB_execute_insert_tile",
          "DB_stream_set_rastercolumn_id", "DB_stream_fetch_row", "DB_stream_query_raster_id",
          "DB_stream_execute_update_table", "DB_rasterband_def_delete", "DB_stream_fetch_tile"});
  }
};

TEST_F(VYR_ON_BED(RasterValuesRoad), AnStRasterRowIsInsertedReadAndUpdatedByteForByte) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"OBJECTID", u"image"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size());
  ASSERT_EQ(DB_CT_RASTER, cols.defs[1].type);
  ASSERT_EQ(0, vc::stream_insert_row_send(c, stream, cols.defs, {vc::EditValue::of(int64_t(1)), vc::EditValue::of(int64_t(0))}));
  std::vector<QO_RASTERBAND> bands;
  const int32_t count = raster_value_send(c, two_band_raster(), &bands);
  EXPECT_EQ(2, count) << "the band count, or the code";
  if (count < 0) {
    int32_t code = 0;
    EXPECT_EQ(0, CH_read_long(c.channel(), &code));  // a refusal: the request's code follows
    ADD_FAILURE() << code << " " << stream_error(c, stream)
                  << (mssbed::running_driver() ? mssbed::running_driver()->statements() : std::string());
  }
  if (count == 2) {
    const std::vector<RasterTile> tiles = tiles_of(bands, 0);
    ASSERT_EQ(0, send_tiles(c, tiles));
    int32_t answer = QO_NET_FAILURE;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    ASSERT_EQ(0, answer) << stream_error(c, stream);
  }
  EXPECT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  // The bands the server made and sent.
  const std::vector<QO_RASTERBAND> made = expected_bands();
  ASSERT_EQ(made.size(), bands.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].rasterband_id, bands[i].rasterband_id) << i;
    EXPECT_EQ(made[i].raster_id, bands[i].raster_id) << i;
    EXPECT_EQ(made[i].band_types, bands[i].band_types) << i;
    EXPECT_EQ(made[i].band_flags, bands[i].band_flags) << i;
    EXPECT_EQ(made[i].block_width, bands[i].block_width) << i;
    EXPECT_EQ(made[i].emaxx, bands[i].emaxx) << i;
  }
  // Every tile went to the block table behind its length; the row took the value of
  // both bands, as written by an insert (write mark -1).
  const std::string params = mssbed::running_driver() ? mssbed::running_driver()->params_log() : std::string();
  for (const RasterTile& t : tiles_of(made, 0))
    EXPECT_NE(params.find("1=" + std::to_string(t.band) + ";2=0;3=" + std::to_string(t.row) + ";4=" +
                          std::to_string(t.col) + ";5=" + stored_block(t.bytes) + ";"),
              std::string::npos)
        << "tile " << t.band << " " << t.row << " " << t.col;
  const std::string value = st_raster_value(made, -1);
  ASSERT_EQ(48u + 2 * 80, value.size());
  EXPECT_NE(params.find("1=1;2=" + value + ";"), std::string::npos) << "the row's ST_Raster value";

  // Read back on the same stream (a new one would read the version's state again): the
  // row's raster, then its tiles byte for byte.
  const int32_t query = stream;
  const VYRWCHAR* tables[] = {u"parcels"};
  const VYRWCHAR* names[] = {u"OBJECTID", u"image"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = names;
  vc::ColumnInfo info;
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, query, qi, &info)) << stream_error(c, query);
  ASSERT_EQ(2u, info.defs.size());
  EXPECT_EQ(DB_CT_RASTER, info.defs[1].type);
  ASSERT_EQ(0, vc::stream_execute(c, query)) << stream_error(c, query);
  BufferedRows rows(c, info.defs);
  vc::FetchedBuffer fetched;
  ASSERT_EQ(0, rows.fetch(c, query, &fetched)) << stream_error(c, query);
  ASSERT_TRUE(rows.next_row());
  EXPECT_EQ(60, *static_cast<int32_t*>(rows.values[1])) << "the row's raster";
  QO_RASTERCONSTRAINT every{};
  every.order = 1;
  std::vector<RasterTile> got;
  ASSERT_EQ(0, query_tiles(c, query, 60, every, &got)) << stream_error(c, query);
  const std::vector<RasterTile> want = tiles_in_row_order(tiles_of(made, 0));
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].band, got[i].band) << i;
    EXPECT_EQ(want[i].row, got[i].row) << i;
    EXPECT_EQ(want[i].col, got[i].col) << i;
    EXPECT_EQ(want[i].bytes, got[i].bytes) << "tile " << i;
  }
  EXPECT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {query, 1}));

  // The row's raster takes two new bands: the row's value becomes theirs, its old bands'
  // tiles go once the row is updated.
  const int32_t update = stream;
  vc::EditColumns ucols;
  ASSERT_EQ(0, vc::stream_update_table(c, update, u"parcels", {u"image"}, u"OBJECTID = 1", &ucols))
      << stream_error(c, update);
  ASSERT_EQ(DB_CT_RASTER, ucols.defs[0].type);
  ASSERT_EQ(0, vc::stream_execute_update_send(c, update, true, {}, ucols.defs, {vc::EditValue::of(int64_t(0))}));
  std::vector<QO_RASTERBAND> new_bands;
  const int32_t new_count = raster_value_send(c, two_band_raster(), &new_bands);
  EXPECT_EQ(2, new_count) << "the band count, or the code";
  if (new_count < 0) {
    int32_t code = 0;
    EXPECT_EQ(0, CH_read_long(c.channel(), &code));
    ADD_FAILURE() << code << " " << stream_error(c, update);
  }
  if (new_count == 2) {
    ASSERT_EQ(0, send_tiles(c, tiles_of(new_bands, 1)));
    int32_t answer = QO_NET_FAILURE;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(0, answer) << stream_error(c, update);
  }
  EXPECT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {update, 1}));
  const std::vector<QO_RASTERBAND> replaced = expected_bands(60, 63);
  ASSERT_EQ(replaced.size(), new_bands.size());
  for (size_t i = 0; i < replaced.size(); ++i) {
    EXPECT_EQ(replaced[i].rasterband_id, new_bands[i].rasterband_id) << i;
    EXPECT_EQ(60, new_bands[i].raster_id) << "the row's raster keeps its id";
  }
  const std::string after = mssbed::running_driver() ? mssbed::running_driver()->params_log() : std::string();
  for (const RasterTile& t : tiles_of(replaced, 1))
    EXPECT_NE(after.find("1=" + std::to_string(t.band) + ";2=0;3=" + std::to_string(t.row) + ";4=" +
                         std::to_string(t.col) + ";5=" + stored_block(t.bytes) + ";"),
              std::string::npos)
        << "new tile " << t.band << " " << t.row << " " << t.col;
  EXPECT_NE(after.find("\n1=" + st_raster_value(replaced, -1) + ";\n"), std::string::npos)
      << "the row's new ST_Raster value";
  for (int32_t old_band : {61, 62})
    EXPECT_NE(after.find("\n1=" + std::to_string(old_band) + ";2=0;3=0;4=1;5=0;6=1;\n"), std::string::npos)
        << "the old band's tiles go: " << old_band;
  EXPECT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace raster_values_road

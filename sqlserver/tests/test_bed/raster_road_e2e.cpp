// A client's raster requests through the SQL Server build's server over the scripted
// driver: a raster of a binary-storage column read by its id, then deleted with its
// bands (tiles of every level, auxiliary objects, band rows) and its own row; and a
// raster's bands listed with their records.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/chan/raster_codecs.h>
#include <vyr/core/raster.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"

namespace {

// Raster column 7 of gisdb.EDITOR1.parcels (binary storage) read by its id, or by the
// table's names: the catalogue's 23 columns, without a coordinate reference.
constexpr const char* kById = "   WHERE rastercolumn_id = ? ";
constexpr const char* kByNames = " WHERE database_name = ? AND owner = ? AND table_name = ?";
void raster_column_7(mssbed::Bed& bed, const char* by = kById) {
  bed.odbc.expect((std::string("SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, "
                               "cdate, config_keyword, minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, "
                               "falsey, xyunits, falsez, zunits, falsem, munits, srtext, a.srid, xycluster_tol, "
                               "zcluster_tol, mcluster_tol FROM gisdb.vyr.VYR_raster_columns a LEFT JOIN "
                               "gisdb.vyr.VYR_spatial_references b ON a.srid = b.srid") +
                   by)
                      .c_str());
  for (const char* c : {"rastercolumn_id", "description", "database_name", "owner", "table_name", "raster_column",
                        "cdate", "config_keyword", "minimum_id", "base_rastercolumn_id", "rastercolumn_mask"})
    bed.odbc.column(c, std::strcmp(c, "rastercolumn_id") == 0 || std::strcmp(c, "cdate") == 0 ||
                               std::strcmp(c, "minimum_id") == 0 || std::strcmp(c, "base_rastercolumn_id") == 0 ||
                               std::strcmp(c, "rastercolumn_mask") == 0
                           ? SQL_INTEGER
                           : SQL_WVARCHAR,
                    128, 0, true);
  for (const char* f : {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits"})
    bed.odbc.column(f, SQL_DOUBLE, 15, 0, true);
  bed.odbc.column("srtext", SQL_VARCHAR, 2048, 0, true);
  bed.odbc.column("srid", SQL_INTEGER, 10, 0, true);
  for (const char* f : {"xycluster_tol", "zcluster_tol", "mcluster_tol"}) bed.odbc.column(f, SQL_DOUBLE, 15, 0, true);
  bed.odbc.row({"7",     nullptr, "gisdb", "EDITOR1", "parcels", "image", "1700000000", nullptr,
                nullptr, "0",     "65536", nullptr, nullptr,   nullptr, nullptr,   nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr,   nullptr, nullptr});
}

// The registration of PARCELS read by its name: id 12, engine row ids in OBJECTID, a
// raster column.
void parcels_registration(mssbed::Bed& bed) {
  bed.registration("PARCELS", {"12", "PARCELS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "67", "1700000000", "DEFAULTS",
                               "1", nullptr});
}

// The band rows of raster 41 of column 7 (18 columns, by band id).
void band_rows(mssbed::Bed& bed, const std::vector<std::vector<const char*>>& rows) {
  bed.odbc.expect(
      "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
      "band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM "
      "[gisdb].[EDITOR1].[VYR_bnd_7] WHERE raster_id = ? ORDER BY rasterband_id");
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

class VYR_ON_BED(RasterRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(RasterRoad)() { need({"DB_raster_get_info_by_id", "DB_raster_def_delete"}); }
};

MSS_BED_SCRIPT(RasterRoad, ARasterIsReadByIdThenDeletedWithItsBands, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.table_stamps();
  raster_column_7(bed);
  bed.odbc.expect("SELECT raster_id, description FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id = ?");
  bed.odbc.column("raster_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("description", SQL_WVARCHAR, 64, 0, true);
  bed.odbc.row({"41", "north sheet"});
  // The delete: the business table must be the user's to change.
  parcels_registration(bed);
  bed.table_exists();
  // Its one band, 32 x 32 pixels in 16 x 16 tiles with a pyramid of one level.
  band_rows(bed, {{"501", "1", "41", "65536", "0", "0", "32", "32", "1700000000", "1700000000", "32", "32", "16", "16",
                   "0", "32", "65536", nullptr}});
  const char* tiles =
      "DELETE FROM [gisdb].[EDITOR1].[VYR_blk_7] WHERE rasterband_id = ? AND rrd_factor = ?   AND row_nbr >= ? AND "
      "row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?";
  bed.odbc.expect(tiles);
  bed.odbc.row_count(4);
  bed.odbc.expect(tiles);
  bed.odbc.row_count(1);
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[VYR_aux_7] WHERE rasterband_id = ?");
  bed.odbc.row_count(0);
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[VYR_bnd_7] WHERE rasterband_id = ?");
  bed.odbc.row_count(1);
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id = ?");
  bed.odbc.row_count(1);
  bed.close_connection();
});

TEST_F(VYR_ON_BED(RasterRoad), ARasterIsReadByIdThenDeletedWithItsBands) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, c.call(SVR_REQ_RASTER_GET_INFO, {7, 41}));
  QO_RASTER r{};
  ASSERT_EQ(0, CH_read_raster(c.channel(), &r));
  EXPECT_EQ(41, r.raster_id);
  EXPECT_EQ(7, r.rastercolumn_id);
  EXPECT_EQ(u"north sheet", std::u16string(r.description));
  ASSERT_EQ(0, c.call(SVR_REQ_RASTER_DELETE, {7, 41}));
  // Band 501's tiles: level 0's 2 x 2, then level 1's one (band, level, first and last
  // row, first and last column); its objects and row, then the raster's row.
  const std::vector<std::string> sent = mssbed::bound_values();
  auto sent_line = [&](const std::string& line) { return std::find(sent.begin(), sent.end(), line) != sent.end(); };
  EXPECT_TRUE(sent_line("1=501;2=0;3=0;4=1;5=0;6=1;")) << ::testing::PrintToString(sent);
  EXPECT_TRUE(sent_line("1=501;2=1;3=0;4=0;5=0;6=0;")) << ::testing::PrintToString(sent);
  EXPECT_EQ(2, std::count(sent.begin(), sent.end(), "1=501;")) << "the objects, the band row";
  EXPECT_EQ("1=41;", sent[sent.size() - 6]) << "the raster's row, before the connection's end";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

MSS_BED_SCRIPT(RasterRoad, ARastersBandsAreListedWithTheirRecords, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.table_stamps();
  raster_column_7(bed);
  band_rows(bed, {{"501", "1", "41", "65536", "0", "0", "32", "32", "1700000000", "1700000000", "32", "32", "16", "16",
                   "0", "32", "65536", "red"},
                  {"502", "2", "41", "65536", "0", "0", "32", "32", "1700000000", "1700000000", "32", "32", "16", "16",
                   "0", "32", "65536", nullptr}});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(RasterRoad), ARastersBandsAreListedWithTheirRecords) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, c.call(SVR_REQ_RASTERBAND_GET_LIST, {7, 41}));
  int32_t count = 0;
  ASSERT_EQ(0, CH_read_long(c.channel(), &count));
  ASSERT_EQ(2, count);
  std::vector<QoRasterBand> list(2);
  for (QoRasterBand& one : list) ASSERT_EQ(0, CH_read_raster_band(c.channel(), &one.record));
  EXPECT_EQ(501, list[0].record.rasterband_id);
  EXPECT_EQ(502, list[1].record.rasterband_id);
  EXPECT_EQ(2, list[1].record.sequence_nbr);
  EXPECT_EQ(41, list[1].record.raster_id);
  EXPECT_EQ(16, list[1].record.block_width);
  EXPECT_EQ(u"red", std::u16string(list[0].record.name));
  EXPECT_EQ(u"", std::u16string(list[1].record.name)) << "a NULL name";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace

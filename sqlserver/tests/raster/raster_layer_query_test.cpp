// A raster query on a stream whose layer query selects a raster column: the describe
// cache's entry for the query (from the server's column records) places the raster
// column, so the tile query of a constraint finds it; without the column the stream has
// none to query.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../stream/stream_fixture.h"
#include "raster_script.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_query.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::bound_values;
using msstest::free_stream;
using msstest::make_stream;
using namespace rastertest;

using MssRasterLayerQuery = RasterScripted;

// The server's records of EDITOR1.parcels: its row id and its raster column "image".
int32_t raster_parcels_columns(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO records[2];
  const struct {
    const char16_t* name;
    int32_t type, flags;
  } columns[] = {{u"OBJECTID", DB_CT_INTEGER, DB_COLREG_ROWID}, {u"image", DB_CT_RASTER, 0x80000}};
  for (int i = 0; i < 2; ++i) {
    records[i] = DB_COLUMN_REGINFO{};
    vyr::core::wcopy(records[i].database_name, DB_REGINFO_NAME_LEN, u"gisdb");
    vyr::core::wcopy(records[i].owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(records[i].table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    vyr::core::wcopy(records[i].column_name, DB_COLREG_COLUMN_LEN, columns[i].name);
    records[i].vyr_type = columns[i].type;
    records[i].object_flags = columns[i].flags;
  }
  *out = records;
  *count = 2;
  return 0;
}

std::string length_prefixed(const std::string& p) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[size_t(i)] = char((p.size() >> (8 * i)) & 0xff);
  return b + p;
}

QO_RASTERCONSTRAINT* one_band_constraint(int32_t band) {
  auto* c = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
  c->level = 0;
  c->band_count = 1;
  c->bands = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
  c->bands[0] = band;
  c->order = -1;
  return c;
}

TEST_F(MssRasterLayerQuery, TileQueryOfALayerQuerysRasterColumn) {
  open_ready();
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    *out = raster_registration(12, u"parcels");
    return 0;
  };
  inst_->common.hooks.column_defs_hook = &raster_parcels_columns;
  inst_->common.hooks.column_defs_release = nullptr;
  const VYRWCHAR* tables[] = {u"parcels"};
  struct Case {
    const char* what;
    std::vector<const VYRWCHAR*> columns;
    int16_t raster_position;  // -1: the query selects no raster column
  };
  const Case cases[] = {
      {"raster column selected", {u"OBJECTID", u"image"}, 1},
      {"raster column first", {u"image"}, 0},
      {"no raster column", {u"OBJECTID"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_STREAM* s = make_stream(inst_, 10);
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = int32_t(c.columns.size());
    query.columns = c.columns.data();
    ASSERT_EQ(DB_stream_init_query_layer(s, &query, nullptr, nullptr, nullptr), 0) << odbc_.faults();
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0) << odbc_.faults();
    ASSERT_EQ(n, int16_t(c.columns.size()));
    for (int16_t i = 0; i < n; ++i)
      EXPECT_EQ(defs[i].type, i == c.raster_position ? DB_CT_RASTER : DB_CT_INTEGER) << i;
    std::free(defs);

    ASSERT_EQ(DB_stream_set_raster_constraint(s, one_band_constraint(2), 0, 0, 65536), 0);
    if (c.raster_position < 0) {
      EXPECT_EQ(DB_stream_init_raster_query(s), QO_NO_RASTER_COLUMN);
      free_stream(s);
      continue;
    }
    expect_rastercolumn_rows(odbc_, select_from() + " WHERE  owner = ? AND table_name = ?  AND raster_column = ?",
                             {rastercolumn_row()});
    odbc_.binds({"EDITOR1", "PARCELS", "IMAGE"});
    const std::string sql =
        "SELECT blk.rasterband_id, rrd_factor, row_nbr, col_nbr, band_types, block_width*block_height, block_data "
        "FROM [gisdb].[EDITOR1].[VYR_bnd_7] bnd, [gisdb].[EDITOR1].[VYR_blk_7] blk WHERE blk.rasterband_id = "
        "bnd.rasterband_id AND raster_id = ? AND sequence_nbr = ?  AND rrd_factor = ?";
    odbc_.expect(sql.c_str());
    for (const char* column : {"rasterband_id", "rrd_factor", "row_nbr", "col_nbr", "band_types", "pixels"})
      odbc_.column(column, SQL_INTEGER, 10, 0, false);
    odbc_.column("block_data", SQL_LONGVARBINARY, 0, 0, true);
    odbc_.row_bytes({"3", "0", "1", "2", "65537", "16384", length_prefixed("tile")});
    odbc_.binds({"5", "2", "0"});  // the raster, band 2, level 0
    ASSERT_EQ(DB_stream_init_raster_query(s), 0) << odbc_.faults();
    QO_RASTERTILE tile{};
    ASSERT_EQ(DB_stream_fetch_tile(s, 5, &tile), 0) << odbc_.faults();
    EXPECT_EQ(bound_values(odbc_).back(), "1=5;2=2;3=0;");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), "tile");
    EXPECT_EQ(DB_stream_fetch_tile(s, 5, &tile), QO_NO_MORE_ROWS);
    free_stream(s);
  }
  EXPECT_EQ(odbc_.faults(), "");
}

// A table query the describe cache does not take (no registration hook): the DBMS
// describes it, the registration passed to the describe names the table's raster column,
// which becomes the raster column whatever its storage; a fetched row gives its raster id
// and its bands (an ST_Raster value's, binary storage's band rows), and the tile query of
// that raster runs.
TEST_F(MssRasterLayerQuery, TheDbmsDescribedRasterColumnOfATableQueryServesItsTiles) {
  open_ready();
  inst_->common.hooks.registration_by_name_hook = nullptr;
  const VYRWCHAR* tables[] = {u"parcels"};
  const VYRWCHAR* columns[] = {u"OBJECTID", u"image"};
  // Raster 5's ST_Raster value: header (id, write mark, no extent, no properties), band 3
  // of 32 x 32 pixels in 16 x 16 blocks.
  std::string value;
  auto i32 = [&](int32_t x) {
    for (int k = 0; k < 4; ++k) value += char((uint32_t(x) >> (8 * k)) & 0xff);
  };
  auto f64 = [&](double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, 8);
    for (int k = 0; k < 8; ++k) value += char((u >> (8 * k)) & 0xff);
  };
  i32(5), i32(-1), f64(-1.0), i32(0), i32(1);
  i32(3), i32(1), i32(65537), i32(32), i32(32);
  for (double d : {32.0, 32.0, 0.0, 0.0, 0.0, 32.0}) f64(d);
  i32(16), i32(16), i32(0);
  struct Case {
    const char* what;
    const char* mask;
    int sql_type;
    std::string cell;
    const char* tile_sql;
    std::vector<std::string> tile_row;
  };
  const Case cases[] = {
      {"binary storage", "65536", SQL_INTEGER, "5",
       "SELECT blk.rasterband_id, rrd_factor, row_nbr, col_nbr, band_types, block_width*block_height, block_data "
       "FROM [gisdb].[EDITOR1].[VYR_bnd_7] bnd, [gisdb].[EDITOR1].[VYR_blk_7] blk WHERE blk.rasterband_id = "
       "bnd.rasterband_id AND raster_id = ? AND sequence_nbr = ?  AND rrd_factor = ?",
       {"3", "0", "1", "2", "65537", "256", length_prefixed("tile")}},
      {"ST_Raster", "196608", -151, value,
       "SELECT rasterband_id, row_nbr, col_nbr, block_data FROM [gisdb].[EDITOR1].[VYR_blk_7] WHERE rasterband_id = "
       "?  AND rrd_factor = ?",
       {"3", "1", "2", length_prefixed("tile")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_STREAM* s = make_stream(inst_, 10);
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    odbc_.expect("select  OBJECTID,  image  from  parcels  ");
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("image", c.sql_type, c.sql_type == SQL_INTEGER ? 10 : 0, 0, true);
    if (c.sql_type != SQL_INTEGER) odbc_.column_type_name("image", "ST_Raster");
    odbc_.row_bytes({"1", c.cell});
    ASSERT_EQ(DB_stream_init_query_layer(s, &query, nullptr, nullptr, nullptr), 0) << odbc_.faults();
    // The table's raster column, read by the table's names.
    expect_rastercolumn_rows(odbc_, select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?",
                             {rastercolumn_row("7", "EDITOR1", false, c.mask)});
    odbc_.binds({"GISDB", "EDITOR1", "PARCELS"});
    const DB_REGINFO reg = raster_registration(12, u"parcels");
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s, &reg, &n, &defs, nullptr, nullptr), 0) << odbc_.faults();
    ASSERT_EQ(n, 2);
    EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
    EXPECT_EQ(defs[1].type, DB_CT_RASTER);
    // The row: its raster id, read by the column's catalogue row.
    expect_rastercolumn_rows(odbc_, select_from() + " WHERE  owner = ? AND table_name = ?  AND raster_column = ?",
                             {rastercolumn_row("7", "EDITOR1", false, c.mask)});
    odbc_.binds({"EDITOR1", "PARCELS", "IMAGE"});
    // Binary storage: the bands of the row's raster from the band table.
    if (c.sql_type == SQL_INTEGER) {
      expect_band_rows(odbc_, {{"3", "1", "5", "0", "0", "0", "32", "32", "1", "1", "32", "32", "16", "16", "0", "32",
                                "65537", nullptr}});
      odbc_.binds({"5"});
    }
    ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, nullptr), 0) << odbc_.faults();
    // The raster column's value is the raster value record: the id, and the bands (the
    // value's, or the band table's) in a band array the record owns.
    int32_t objectid = 0;
    QO_RASTERATTR raster{};
    void* values[] = {&objectid, &raster};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(s, 0, values, indicators, nullptr, nullptr), 0) << odbc_.faults();
    const int32_t raster_id = raster.raster_id;
    EXPECT_EQ(raster_id, 5);
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    ASSERT_EQ(raster.band_count, 1);
    EXPECT_GE(raster.band_capacity, 1);
    EXPECT_EQ(raster.bands[0].rasterband_id, 3);
    EXPECT_EQ(raster.bands[0].raster_id, 5);
    EXPECT_EQ(raster.bands[0].rastercolumn_id, 7);
    EXPECT_EQ(raster.bands[0].block_width, 16);
    std::free(raster.bands);
    // The tiles of band 1 of that raster.
    ASSERT_EQ(DB_stream_set_raster_constraint(s, one_band_constraint(1), 0, 0, 65536), 0);
    odbc_.expect(c.tile_sql);
    odbc_.column("rasterband_id", SQL_INTEGER, 10, 0, false);
    if (c.sql_type == SQL_INTEGER) odbc_.column("rrd_factor", SQL_INTEGER, 10, 0, false);
    odbc_.column("row_nbr", SQL_INTEGER, 10, 0, false);
    odbc_.column("col_nbr", SQL_INTEGER, 10, 0, false);
    if (c.sql_type == SQL_INTEGER) {
      odbc_.column("band_types", SQL_INTEGER, 10, 0, false);
      odbc_.column("pixels", SQL_INTEGER, 10, 0, false);
    }
    odbc_.column("block_data", SQL_LONGVARBINARY, 0, 0, true);
    odbc_.row_bytes(c.tile_row);
    // binary storage: the raster, band 1, level 0; ST_Raster: band 1's id in the value, level 0
    if (c.sql_type == SQL_INTEGER) odbc_.binds({"5", "1", "0"});
    else odbc_.binds({"3", "0"});
    ASSERT_EQ(DB_stream_init_raster_query(s), 0) << odbc_.faults();
    QO_RASTERTILE tile{};
    ASSERT_EQ(DB_stream_fetch_tile(s, raster_id, &tile), 0) << odbc_.faults();
    EXPECT_EQ(tile.rasterband_id, 3);
    EXPECT_EQ(tile.row, 1);
    EXPECT_EQ(tile.column, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), "tile");
    EXPECT_EQ(DB_stream_fetch_tile(s, raster_id, &tile), QO_NO_MORE_ROWS);
    std::free(defs);
    free_stream(s);
  }
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace

// ST_Raster values built for a row go to the server as a statement parameter and come
// back from a column as the same value. The raster type is not installed here: the value
// travels in its binary form through bytea.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pg_testbed.h"
#include "raster_store/pg_raster_stream.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

QO_RASTERBAND column_band(int32_t id, int32_t sequence) {
  QO_RASTERBAND b = {};
  b.rasterband_id = id;
  b.sequence_nbr = sequence;
  b.raster_id = 41;
  b.rastercolumn_id = 6;
  b.band_types = 0x0801;
  b.band_width = 300, b.band_height = 200, b.block_width = 128, b.block_height = 64;
  b.band_flags = 3 << 16;
  b.block_origin_x = 10.5, b.block_origin_y = -20.25;
  b.eminx = 1, b.eminy = 2, b.emaxx = 301, b.emaxy = 202;
  return b;
}

TEST(StRasterColumns, BuiltValueRoundTripsThroughAParameterAndAColumn) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  auto stream = std::make_unique<DB_STREAM>();
  stream->common.instance = inst.get();
  PgStreamRaster raster;  // an ordinary insert into a column of block tables
  stream->rec.raster = &raster;

  QO_RASTERBAND bands[2] = {column_band(51, 1), column_band(52, 2)};
  QO_RASTERATTR attr = {};
  attr.raster_id = 41, attr.band_count = 2, attr.band_capacity = 2, attr.bands = bands;
  ST_RASTER_VALUE* value = nullptr;
  ASSERT_EQ(db_st_raster_prepare_metadata(stream.get(), &attr, &value), 0);

  const PgParamDef defs[] = {{PG_CT_BLOB, 0}, {PG_CT_BLOB, 0}};
  DBCursor cur;
  ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, u"SELECT ?::bytea, ?::bytea", 2, defs), 0);
  ASSERT_EQ(db_bind_st_raster_column(cur, 1, 0, value), 0);
  ASSERT_EQ(db_bind_st_raster_column(cur, 2, 1, value), 0);
  ASSERT_EQ(cur.execute(), 0);

  ST_RASTER_VALUE back = {};
  int is_null = -1;
  ASSERT_EQ(db_st_raster_read_column(cur, 1, &is_null, &back), 0);
  EXPECT_EQ(is_null, 0);
  EXPECT_EQ(back.raster_id, 41);
  EXPECT_EQ(back.kind, -1);
  EXPECT_EQ(back.xmin, value->xmin);
  EXPECT_EQ(back.ymax, value->ymax);
  ASSERT_EQ(back.property_count, 1);
  EXPECT_EQ(std::u16string(back.properties[0].name), u"rastercolumnID");
  EXPECT_EQ(back.properties[0].value, 6);
  EXPECT_EQ(std::u16string(back.properties[0].text), u"");
  ASSERT_EQ(back.band_count, 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(&back.bands[i], &value->bands[i], sizeof back.bands[i]), 0);
  }
  EXPECT_EQ(back.bands[1].rasterband_id, 52);
  EXPECT_EQ(back.bands[1].block_origin_y, -20.25);
  EXPECT_EQ(back.data_length, 0);
  db_st_raster_value_clear(&back);

  // A NULL column says so and leaves the value alone.
  ST_RASTER_VALUE untouched = {};
  untouched.raster_id = 99;
  ASSERT_EQ(db_st_raster_read_column(cur, 2, &is_null, &untouched), 0);
  EXPECT_EQ(is_null, 1);
  EXPECT_EQ(untouched.raster_id, 99);

  db_st_raster_free_metadata(value);
  stream->rec.raster = nullptr;
}

// A fetched row's raster value record takes the raster id and bands out of the value:
// its band list grows when it is too small, a smaller value leaves the list as it is
// and sets only the count, and a NULL value leaves raster 0 without bands.
TEST(StRasterColumns, FetchedRecordTakesTheRasterAndBandsOfTheValue) {
  InstancePtr inst = open_session();
  ASSERT_NE(inst, nullptr);
  auto stream = std::make_unique<DB_STREAM>();
  stream->common.instance = inst.get();
  PgStreamRaster raster;
  raster.column.rastercolumn_id = 6;
  stream->rec.raster = &raster;

  QO_RASTERBAND given[3] = {column_band(51, 1), column_band(52, 2), column_band(53, 3)};
  ST_RASTER_VALUE* values[2] = {};
  for (int32_t n : {3, 1}) {
    QO_RASTERATTR attr = {};
    attr.raster_id = 41, attr.band_count = n, attr.band_capacity = n, attr.bands = given;
    ASSERT_EQ(db_st_raster_prepare_metadata(stream.get(), &attr, &values[n == 3 ? 0 : 1]), 0);
  }
  const PgParamDef defs[] = {{PG_CT_BLOB, 0}, {PG_CT_BLOB, 0}, {PG_CT_BLOB, 0}};
  DBCursor cur;
  ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, u"SELECT ?::bytea, ?::bytea, ?::bytea", 3, defs), 0);
  ASSERT_EQ(db_bind_st_raster_column(cur, 1, 0, values[0]), 0);
  ASSERT_EQ(db_bind_st_raster_column(cur, 2, 0, values[1]), 0);
  ASSERT_EQ(db_bind_st_raster_column(cur, 3, 1, nullptr), 0);
  ASSERT_EQ(cur.execute(), 0);

  QO_RASTERATTR record = {};
  record.band_capacity = 1;
  record.bands = static_cast<QO_RASTERBAND*>(std::calloc(1, sizeof(QO_RASTERBAND)));
  int is_null = -1;
  ASSERT_EQ(db_st_raster_fetch_record(stream.get(), cur, 1, &is_null, &record), 0);
  EXPECT_EQ(is_null, 0);
  EXPECT_EQ(record.raster_id, 41);
  ASSERT_EQ(record.band_count, 3);
  EXPECT_EQ(record.band_capacity, 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QO_RASTERBAND& b = record.bands[i];
    EXPECT_EQ(b.rasterband_id, given[i].rasterband_id);
    EXPECT_EQ(b.sequence_nbr, given[i].sequence_nbr);
    EXPECT_EQ(b.raster_id, 41);
    EXPECT_EQ(b.rastercolumn_id, 6);
    EXPECT_EQ(b.band_types, 0x0801);
    EXPECT_EQ(b.band_width, 300);
    EXPECT_EQ(b.block_height, 64);
    EXPECT_EQ(b.band_flags, 3 << 16);
    EXPECT_EQ(b.block_origin_y, -20.25);
    EXPECT_EQ(b.emaxx, 301);
  }

  ASSERT_EQ(db_st_raster_fetch_record(stream.get(), cur, 2, &is_null, &record), 0);
  EXPECT_EQ(is_null, 0);
  EXPECT_EQ(record.raster_id, 41);
  EXPECT_EQ(record.band_count, 1);
  EXPECT_EQ(record.band_capacity, 3);
  EXPECT_EQ(record.bands[0].rasterband_id, 51);

  ASSERT_EQ(db_st_raster_fetch_record(stream.get(), cur, 3, &is_null, &record), 0);
  EXPECT_EQ(is_null, 1);
  EXPECT_EQ(record.raster_id, 0);
  EXPECT_EQ(record.band_count, 0);

  std::free(record.bands);
  for (ST_RASTER_VALUE* v : values) db_st_raster_free_metadata(v);
  stream->rec.raster = nullptr;
}

}  // namespace

// The binary form of an ST_Raster value: a two-band value's bytes where the format puts
// them, read back field for field; the varint; the extent's one or four values; and
// values outside the format (cut anywhere, counts beyond the bytes, a varint or a name
// too long) refused with -435, never read past their end.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream/mss_st_raster_value.h"
#include "vyr/errors.h"

namespace {

using vyr::sqlserver::db_st_raster_read_value;
using vyr::sqlserver::db_st_raster_read_varint;
using vyr::sqlserver::db_st_raster_write_value;
using vyr::sqlserver::StRasterValue;

int32_t i32_at(const std::vector<uint8_t>& v, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(v[at + size_t(i)]) << (8 * i);
  return int32_t(u);
}

double f64_at(const std::vector<uint8_t>& v, size_t at) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= uint64_t(v[at + size_t(i)]) << (8 * i);
  double d = 0;
  std::memcpy(&d, &u, 8);
  return d;
}

std::vector<QO_RASTERBAND> two_bands() {
  std::vector<QO_RASTERBAND> bands(2);
  for (int i = 0; i < 2; ++i) {
    QO_RASTERBAND& b = bands[size_t(i)];
    std::memset(&b, 0, sizeof b);
    b.rasterband_id = 30 + i;
    b.sequence_nbr = i + 1;
    b.band_types = 65537;
    b.band_width = 1000, b.band_height = 600;
    b.eminx = -10, b.eminy = -20, b.emaxx = 10 + i, b.emaxy = 20;
    b.block_origin_x = 0.5, b.block_origin_y = -0.5;
    b.block_width = 128, b.block_height = 64;
    b.band_flags = 0x30000 + i;
    b.raster_id = 5;
    b.rastercolumn_id = 7;
  }
  return bands;
}

TEST(MssStRasterValue, TwoBandsWrittenWhereTheFormatPutsThemAndReadBack) {
  const std::vector<QO_RASTERBAND> bands = two_bands();
  std::vector<uint8_t> v;
  ASSERT_EQ(db_st_raster_write_value(bands.data(), 2, false, &v), 0);
  ASSERT_EQ(v.size(), 208u) << "48 + 80 per band";
  EXPECT_EQ(i32_at(v, 0), 5) << "the first band's raster id";
  EXPECT_EQ(i32_at(v, 4), -1) << "no versioned update";
  EXPECT_EQ(f64_at(v, 8), -1.0) << "the extent as one value";
  EXPECT_EQ(i32_at(v, 16), 1) << "one property";
  EXPECT_EQ(v[20], 14);
  EXPECT_EQ(std::string(v.begin() + 21, v.begin() + 35), "rastercolumnID");
  EXPECT_EQ(i32_at(v, 35), 7);
  EXPECT_EQ(v[39], 0) << "no text";
  EXPECT_EQ(i32_at(v, 40), 2);
  // the second band's record
  const size_t b = 44 + 80;
  EXPECT_EQ(i32_at(v, b), 31);
  EXPECT_EQ(i32_at(v, b + 4), 2);
  EXPECT_EQ(i32_at(v, b + 8), 65537);
  EXPECT_EQ(i32_at(v, b + 12), 1000);
  EXPECT_EQ(i32_at(v, b + 16), 600);
  EXPECT_EQ(f64_at(v, b + 20), 11) << "maximum x first";
  EXPECT_EQ(f64_at(v, b + 28), 20);
  EXPECT_EQ(f64_at(v, b + 36), -10);
  EXPECT_EQ(f64_at(v, b + 44), -20);
  EXPECT_EQ(f64_at(v, b + 52), 0.5);
  EXPECT_EQ(f64_at(v, b + 60), -0.5);
  EXPECT_EQ(i32_at(v, b + 68), 128);
  EXPECT_EQ(i32_at(v, b + 72), 64);
  EXPECT_EQ(i32_at(v, b + 76), 0x30001);
  EXPECT_EQ(i32_at(v, 204), -1) << "the end mark";
  std::vector<uint8_t> versioned;
  ASSERT_EQ(db_st_raster_write_value(bands.data(), 2, true, &versioned), 0);
  EXPECT_EQ(i32_at(versioned, 4), 0);

  StRasterValue got;
  ASSERT_EQ(db_st_raster_read_value(v.data(), v.size(), 9, &got), 0);
  EXPECT_EQ(got.raster_id, 5);
  ASSERT_EQ(got.properties.size(), 1u);
  EXPECT_EQ(got.properties[0].name, u"rastercolumnID");
  EXPECT_EQ(got.properties[0].value, 7);
  EXPECT_EQ(got.properties[0].text, u"");
  ASSERT_EQ(got.bands.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const QO_RASTERBAND &w = bands[i], &r = got.bands[i];
    EXPECT_EQ(r.rasterband_id, w.rasterband_id);
    EXPECT_EQ(r.sequence_nbr, w.sequence_nbr);
    EXPECT_EQ(r.band_types, w.band_types);
    EXPECT_EQ(r.band_width, w.band_width);
    EXPECT_EQ(r.band_height, w.band_height);
    EXPECT_EQ(r.emaxx, w.emaxx);
    EXPECT_EQ(r.eminy, w.eminy);
    EXPECT_EQ(r.block_origin_y, w.block_origin_y);
    EXPECT_EQ(r.block_height, w.block_height);
    EXPECT_EQ(r.band_flags, w.band_flags);
    EXPECT_EQ(r.cdate, 1);
    EXPECT_EQ(r.raster_id, 5);
    EXPECT_EQ(r.rastercolumn_id, 9) << "the stream's column";
  }
  // a raster without bands has no ids for its header
  EXPECT_EQ(db_st_raster_write_value(bands.data(), 0, false, &v), QO_INVALID_PARAM_VALUE);
}

TEST(MssStRasterValue, VarintsAndTheExtentsOneOrFourValues) {
  struct Case {
    std::vector<uint8_t> bytes;
    int rc;
    uint32_t value;
  } cases[] = {
      {{0x0E}, 0, 14},
      {{0x8E, 0x01}, 0, 142},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0, 0xFFFFFFFFu},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, QO_ST_RASTER_VALUE_INVALID, 0},  // open after 5 bytes
      {{0x80}, QO_ST_RASTER_VALUE_INVALID, 0},                               // the bytes end first
  };
  for (const Case& c : cases) {
    size_t at = 0;
    uint32_t v = 0;
    EXPECT_EQ(db_st_raster_read_varint(c.bytes.data(), c.bytes.size(), &at, &v), c.rc);
    if (c.rc == 0) EXPECT_EQ(v, c.value);
  }
  // a first extent value of 5.0 is followed by three more: the property count at 40
  std::vector<uint8_t> v = {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  for (double d : {5.0, 4.0, 1.0, 2.0}) {
    uint64_t u = 0;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) v.push_back(uint8_t(u >> (8 * i)));
  }
  for (int32_t n : {0, 0}) (void)n, v.insert(v.end(), {0, 0, 0, 0});  // no property, no band
  StRasterValue got;
  ASSERT_EQ(db_st_raster_read_value(v.data(), v.size(), 7, &got), 0);
  EXPECT_EQ(got.raster_id, 5);
  EXPECT_TRUE(got.bands.empty());
}

TEST(MssStRasterValue, BytesOutsideTheFormatAreRefused) {
  const std::vector<QO_RASTERBAND> bands = two_bands();
  std::vector<uint8_t> v;
  ASSERT_EQ(db_st_raster_write_value(bands.data(), 2, false, &v), 0);
  StRasterValue got;
  // cut anywhere before the last band's end (the end mark is not read)
  for (size_t n = 0; n < 204; ++n)
    EXPECT_EQ(db_st_raster_read_value(v.data(), n, 7, &got), QO_ST_RASTER_VALUE_INVALID) << n << " bytes";
  std::vector<uint8_t> bad = v;
  bad[40] = 200;  // more bands than the bytes hold
  EXPECT_EQ(db_st_raster_read_value(bad.data(), bad.size(), 7, &got), QO_ST_RASTER_VALUE_INVALID);
  bad = v;
  bad[16] = 0xFF, bad[17] = 0xFF, bad[18] = 0xFF, bad[19] = 0xFF;  // a negative property count
  EXPECT_EQ(db_st_raster_read_value(bad.data(), bad.size(), 7, &got), QO_ST_RASTER_VALUE_INVALID);
  // a name of 1,024 bytes is outside the format; 1,023 is in it
  for (size_t len : {size_t(1023), size_t(1024)}) {
    std::vector<uint8_t> w(v.begin(), v.begin() + 20);
    w.push_back(uint8_t(0x80 | (len & 0x7f)));
    w.push_back(uint8_t(len >> 7));
    w.insert(w.end(), len, 'n');
    w.insert(w.end(), {7, 0, 0, 0, 0});
    w.insert(w.end(), {0, 0, 0, 0});
    EXPECT_EQ(db_st_raster_read_value(w.data(), w.size(), 7, &got), len < 1024 ? 0 : QO_ST_RASTER_VALUE_INVALID)
        << len;
  }
}

}  // namespace

// The binary form of ST_Raster values: golden bytes, round trips and refusal of values
// whose counts or lengths do not match the bytes there.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "raster/pg_st_raster.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

// Turns ST_Raster values into bytes and back, and checks the layout, the round trip, the refusal
// of damaged input and the reuse of the output buffer. Values built in a test only point to its
// local arrays and need no release, while a value filled by the parser is cleared after use. This
// helper starts with a null buffer of capacity 0, lets the serialiser allocate it, copies the
// bytes out and frees it, so the tests compare plain vectors.
std::vector<unsigned char> serialise(const ST_RASTER_VALUE& v) {
  char* buf = nullptr;
  int32_t cap = 0, size = 0;
  EXPECT_EQ(db_st_raster_to_binary(&v, &buf, &cap, &size), 0);
  std::vector<unsigned char> out(buf, buf + size);
  std::free(buf);
  return out;
}

// A kind 3 value: only opaque data.
TEST(StRasterBinary, OpaqueValueGoldenBytes) {
  unsigned char data[] = {0xAB, 0xCD, 0xEF};
  ST_RASTER_VALUE v{};
  v.raster_id = 7;
  v.kind = 3;
  // These numbers are exact in binary, so their bytes can be written down by hand, and the four
  // differ, so a swapped pair would show.
  v.xmin = 1.0, v.ymin = -2.0, v.xmax = 0.5, v.ymax = 0.0;
  v.data_length = 3;
  v.data = data;
  const std::vector<unsigned char> golden = {
      0, 0, 0, 7,  0, 0, 0, 3,                          // raster id, kind
      0x3F, 0xF0, 0, 0, 0, 0, 0, 0,                     // xmin 1.0
      0xC0, 0x00, 0, 0, 0, 0, 0, 0,                     // ymin -2.0
      0x3F, 0xE0, 0, 0, 0, 0, 0, 0,                     // xmax 0.5
      0, 0, 0, 0, 0, 0, 0, 0,                           // ymax 0.0
      0, 0, 0, 0,                                       // no properties
      0, 0, 0, 0,  0, 0, 0, 0,                          // no bands, padding
      0, 0, 0, 3,  0xAB, 0xCD, 0xEF};                   // opaque data
  EXPECT_EQ(serialise(v), golden);
}

// A band entry goes as it stands, every number big-endian, the padding as zeros.
TEST(StRasterBinary, BandEntryGoldenBytes) {
  ST_RASTER_BAND_ENTRY band{};
  // Four different bytes, so that a wrong byte order shows in the output.
  band.rasterband_id = 0x01020304;
  band.sequence = 1, band.band_types = 2, band.band_width = 3, band.band_height = 4;
  band.eminx = 1.0;
  band.block_width = 5, band.block_height = 6, band.band_flags = -1;
  ST_RASTER_VALUE v{};
  v.kind = 4;
  v.band_count = 1;
  v.bands = &band;
  std::vector<unsigned char> b = serialise(v);
  // 40 bytes of header, 4 for the property count, 8 for the band count and its padding, 88 for the
  // one band and 4 for the data length: 144.
  ASSERT_EQ(b.size(), 40u + 4 + 8 + 88 + 4);
  // The band starts after the 40, 4 and 8 bytes before it, at 52.
  const unsigned char* e = b.data() + 52;
  const std::vector<unsigned char> head(e, e + 32);
  // Five integers take 20 bytes, and four zero bytes then bring the first double to offset 24.
  EXPECT_EQ(head, (std::vector<unsigned char>{1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3,
                                              0, 0, 0, 4, 0, 0, 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  // The entry's last 16 bytes: three integers, with -1 as four 0xFF bytes, and four bytes of zero
  // padding.
  const std::vector<unsigned char> tail(e + 72, e + 88);
  EXPECT_EQ(tail, (std::vector<unsigned char>{0, 0, 0, 5, 0, 0, 0, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}

TEST(StRasterBinary, InsertValueRoundTrips) {
  ST_RASTER_PROPERTY prop{};
  // The size of the literal includes its terminating null, so the name is copied complete.
  std::memcpy(prop.name, u"rastercolumnID", sizeof(u"rastercolumnID"));
  prop.value = 42;
  ST_RASTER_BAND_ENTRY bands[2] = {};
  for (int i = 0; i < 2; ++i) {
    bands[i].rasterband_id = 100 + i;
    bands[i].sequence = i + 1;
    bands[i].eminx = -180.25, bands[i].emaxy = 90.125;
    bands[i].block_origin_x = 1e-300;
    bands[i].block_width = 128;
  }
  ST_RASTER_VALUE v{};
  v.raster_id = 9;
  v.kind = -1;
  // The box is inverted, its minimum above its maximum, and must come back just so, neither
  // reordered nor refused.
  v.xmin = v.ymin = 9.999e35, v.xmax = v.ymax = -9.999e35;
  v.property_count = 1, v.properties = &prop;
  v.band_count = 2, v.bands = bands;
  std::vector<unsigned char> b = serialise(v);

  ST_RASTER_VALUE back{};
  ASSERT_EQ(db_st_raster_from_binary(b.data(), int32_t(b.size()), &back), 0);
  EXPECT_EQ(back.raster_id, 9);
  EXPECT_EQ(back.kind, -1);
  EXPECT_EQ(back.xmin, 9.999e35);
  EXPECT_EQ(back.ymax, -9.999e35);
  ASSERT_EQ(back.property_count, 1);
  EXPECT_EQ(std::u16string(back.properties[0].name), u"rastercolumnID");
  EXPECT_EQ(back.properties[0].value, 42);
  EXPECT_EQ(back.properties[0].text[0], 0);
  ASSERT_EQ(back.band_count, 2);
  // Compares the entries bit for bit, so even 1e-300, which has no exact binary form, has to
  // survive unchanged.
  EXPECT_EQ(std::memcmp(back.bands, bands, sizeof bands), 0);
  EXPECT_EQ(back.data_length, 0);
  EXPECT_EQ(back.data, nullptr);
  EXPECT_EQ(serialise(back), b) << "the parsed value serialises to the same bytes";
  // Releases the arrays the parser allocated; the pointer is null afterwards.
  db_st_raster_value_clear(&back);
  EXPECT_EQ(back.bands, nullptr);
}

TEST(StRasterBinary, BytesThatDoNotMatchTheirCountsAreRefused) {
  unsigned char data[] = {1, 2, 3, 4};
  ST_RASTER_BAND_ENTRY band{};
  ST_RASTER_VALUE v{};
  v.kind = 4;
  v.band_count = 1, v.bands = &band;
  v.data_length = 4, v.data = data;
  // This value is 148 bytes long: the band lies at 52 to 139, the data length at 140 and the four
  // data bytes at 144.
  const std::vector<unsigned char> good = serialise(v);
  // Overwrites bytes in a copy, so the length stays right and only the chosen field is wrong.
  auto with = [&](size_t at, std::vector<unsigned char> bytes) {
    std::vector<unsigned char> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
  };
  // The offsets follow from the layout: 40 is the property count, 44 the band count, and size
  // minus 8 the data length, which becomes 256 with only 4 bytes left. The huge band count times
  // 88 bytes does not fit in 32 bits.
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"cut inside the header", std::vector<unsigned char>(good.begin(), good.begin() + 20)},
      {"cut inside the band", std::vector<unsigned char>(good.begin(), good.begin() + 100)},
      {"one data byte missing", std::vector<unsigned char>(good.begin(), good.end() - 1)},
      {"one byte too many", [&] { auto b = good; b.push_back(0); return b; }()},
      {"negative property count", with(40, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"huge band count", with(44, {0x7F, 0xFF, 0xFF, 0xFF})},
      {"data length beyond the bytes", with(good.size() - 8, {0, 0, 1, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ST_RASTER_VALUE out;
    // Filled with a non-zero pattern, so the null pointers checked below must have been set by the
    // parser itself.
    std::memset(&out, 0x5A, sizeof out);
    EXPECT_EQ(db_st_raster_from_binary(c.bytes.data(), int32_t(c.bytes.size()), &out), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(out.bands, nullptr) << "nothing is kept";
    EXPECT_EQ(out.data, nullptr);
  }
  ST_RASTER_VALUE ok{};
  // The unchanged bytes parse, so each refusal above comes from the one change made.
  ASSERT_EQ(db_st_raster_from_binary(good.data(), int32_t(good.size()), &ok), 0);
  EXPECT_EQ(std::memcmp(ok.data, data, 4), 0);
  db_st_raster_value_clear(&ok);
}

// The caller's buffer grows to the value; a large enough one is reused.
TEST(StRasterBinary, BufferGrowsToTheValue) {
  std::vector<unsigned char> data(1000, 7);
  ST_RASTER_VALUE v{};
  v.kind = 3;
  v.data_length = 1000, v.data = data.data();
  // The buffer comes from malloc because the serialiser may replace it with a larger one; the test
  // frees whatever it ends up with.
  char* buf = static_cast<char*>(std::malloc(8));
  int32_t cap = 8, size = 0;
  ASSERT_EQ(db_st_raster_to_binary(&v, &buf, &cap, &size), 0);
  EXPECT_EQ(size, 40 + 4 + 8 + 4 + 1000);
  EXPECT_GE(cap, size);
  char* kept = buf;
  v.data_length = 10;
  ASSERT_EQ(db_st_raster_to_binary(&v, &buf, &cap, &size), 0);
  // The second value needs 66 bytes and the buffer already holds at least 1056, so the pointer
  // stays and only the size shrinks.
  EXPECT_EQ(buf, kept);
  EXPECT_EQ(size, 40 + 4 + 8 + 4 + 10);
  std::free(buf);
}

}  // namespace

// Serialized pixel blocks: sizes and length words of the three forms, network order of
// the fields, round trips, and refusal of truncated values.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/pg_pixel_block.h"

using namespace vyr::pg;

namespace {

// Reads a length word in the machine's own byte order, unlike the block's other integers; memcpy
// lets p sit at any alignment.
uint32_t host32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Widening to uint32_t before the shifts keeps a top byte of 0x80 or more out of signed overflow;
// the final cast brings back negative values.
int32_t net32(const unsigned char* p) {
  return int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}

// Owns what the serializer leaves in data, which must therefore come from the malloc family. The
// destructor also runs when a failed ASSERT leaves the test early.
struct Buffer {
  unsigned char* data = nullptr;
  size_t size = 0;
  ~Buffer() { std::free(data); }
};

// Gives each field a value that depends on its place, so swapped fields show up: band(1) has i =
// 10 to 14 and j = -1 to -3. The d values need more than 32 bits, which exposes a truncated copy.
PgBandRecord band(int seed) {
  PgBandRecord r{};
  for (int k = 0; k < 5; ++k) r.i[k] = seed * 10 + k;
  std::memcpy(r.raw1, "ABCD", 4);
  for (int k = 0; k < 4; ++k) r.d[k] = -int64_t(seed) * 1000000000000LL - k;
  r.e[0] = 7, r.e[1] = -8;
  for (int k = 0; k < 3; ++k) r.j[k] = -seed - k;
  std::memcpy(r.raw2, "wxyz", 4);
  return r;
}

TEST(PixelBlock, DataOnlyForm) {
  std::vector<unsigned char> pixels(1000);
  // The pattern repeats only after 256 bytes, so data shifted by a few bytes fails the comparison.
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = (unsigned char)(k * 7);
  PgPixelBlock b;
  b.kind = 3;
  b.first = 99;  // not part of this form
  b.data = pixels.data();
  b.data_length = 1000;
  Buffer buf;
  size_t total = 0;
  ASSERT_EQ(db_pixel_block_serialize(&b, &buf.data, &buf.size, &total), 0);
  EXPECT_EQ(total, 1064u);
  // Length words hold four times a byte count that includes the word itself: 1064 * 4 = 4256 for
  // the whole value, and (1000 + 4) * 4 = 4016 for the data.
  EXPECT_EQ(host32(buf.data), 4256u);
  EXPECT_EQ(host32(buf.data + 56), 4016u);
  EXPECT_EQ(net32(buf.data + 8), 3);
  // The 99 in first must not be written; a newly allocated buffer reads as zero there.
  EXPECT_EQ(net32(buf.data + 4), 0);
  EXPECT_EQ(std::memcmp(buf.data + 60, pixels.data(), 1000), 0);

  PgPixelBlock back;
  ASSERT_EQ(db_pixel_block_deserialize(buf.data, total, &back), 0);
  EXPECT_EQ(back.kind, 3);
  ASSERT_EQ(back.data_length, 1000);
  EXPECT_EQ(std::memcmp(back.data, pixels.data(), 1000), 0);
  db_pixel_block_free(&back);
}

TEST(PixelBlock, RecordsAndDataForm) {
  PgBandRecord recs[] = {band(1), band(2)};
  unsigned char pixels[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  PgPixelBlock b;
  b.kind = 4;
  b.records = recs;
  b.record_count = 2;
  b.data = pixels;
  b.data_length = 10;
  Buffer buf;
  size_t total = 0;
  ASSERT_EQ(db_pixel_block_serialize(&b, &buf.data, &buf.size, &total), 0);
  // Each record takes 88 bytes, so two take 176 and the total is 250.
  EXPECT_EQ(total, 64u + 176u + 10u);
  EXPECT_EQ(host32(buf.data + 56), (176u + 10u + 4u) * 4u);
  EXPECT_EQ(net32(buf.data + 52), 2);
  EXPECT_EQ(net32(buf.data + 60), 10);  // first record's first field, network order
  // Five 4-byte integers precede raw1 in a record, hence offset 20; raw bytes are not reordered.
  EXPECT_EQ(std::memcmp(buf.data + 60 + 20, "ABCD", 4), 0);

  PgPixelBlock back;
  ASSERT_EQ(db_pixel_block_deserialize(buf.data, total, &back), 0);
  ASSERT_EQ(back.record_count, 2);
  // Comparing the second record also proves the 88-byte step between records.
  EXPECT_EQ(std::memcmp(&back.records[1], &recs[1], sizeof(PgBandRecord)), 0);
  ASSERT_EQ(back.data_length, 10);
  EXPECT_EQ(std::memcmp(back.data, pixels, 10), 0);
  db_pixel_block_free(&back);
}

TEST(PixelBlock, FullFormWithNamedEntries) {
  PgBandRecord recs[] = {band(3)};
  PgNamedEntry entries[2] = {};
  std::u16string n0 = u"gr\u00F6\u00DFe", v0 = u"\u4E16\u754C", n1 = u"a", v1 = u"";
  // The + 1 copies the terminating zero and the * 2 turns UTF-16 units into bytes.
  std::memcpy(entries[0].name, n0.c_str(), (n0.size() + 1) * 2);
  std::memcpy(entries[0].value, v0.c_str(), (v0.size() + 1) * 2);
  entries[0].value_int = -5;
  std::memcpy(entries[1].name, n1.c_str(), (n1.size() + 1) * 2);
  std::memcpy(entries[1].value, v1.c_str(), (v1.size() + 1) * 2);
  entries[1].value_int = 6;
  PgPixelBlock b;
  b.kind = 6;
  b.first = 42;
  b.values[0] = 1, b.values[3] = -1;
  b.records = recs;
  b.record_count = 1;
  b.entries = entries;
  b.entry_count = 2;
  Buffer buf;
  size_t total = 0;
  ASSERT_EQ(db_pixel_block_serialize(&b, &buf.data, &buf.size, &total), 0);
  // An entry is 12 fixed bytes plus its two texts without terminators. The first name has five
  // letters, two of them two bytes long, giving 7; its value has two three-byte characters, giving
  // 6.
  size_t entry_bytes = (12 + 7 + 6) + (12 + 1 + 0);  // UTF-8 lengths of the texts
  EXPECT_EQ(total, 64 + 88 + entry_bytes);
  EXPECT_EQ(net32(buf.data + 4), 42);
  EXPECT_EQ(net32(buf.data + 48), 2);

  PgPixelBlock back;
  ASSERT_EQ(db_pixel_block_deserialize(buf.data, total, &back), 0);
  EXPECT_EQ(back.kind, 4);  // the full form clears bit value 2
  EXPECT_EQ(back.first, 42);
  EXPECT_EQ(back.values[3], -1);
  ASSERT_EQ(back.entry_count, 2);
  EXPECT_EQ(std::u16string(back.entries[0].name), n0);
  EXPECT_EQ(std::u16string(back.entries[0].value), v0);
  EXPECT_EQ(back.entries[0].value_int, -5);
  EXPECT_EQ(std::u16string(back.entries[1].name), n1);
  EXPECT_EQ(back.entries[1].value_int, 6);
  db_pixel_block_free(&back);

  // Every truncation into the content (the last four bytes are padding of the form)
  // is refused rather than read past its end.
  for (size_t cut = 0; cut + 4 < total; cut += 3) {
    PgPixelBlock part;
    // Only the stated length shrinks while the buffer stays whole, so the refusal has to come from
    // length checks. Steps of 3 also cut inside 4-byte fields.
    EXPECT_NE(db_pixel_block_deserialize(buf.data, cut, &part), 0) << cut;
    // Freed after a refusal too, so a failed call must leave the block in a state that can be
    // freed.
    db_pixel_block_free(&part);
  }
}

TEST(PixelBlock, GrowsBufferKeepingUnwrittenBytes) {
  Buffer buf;
  buf.size = 16;
  // Allocated with malloc because the serializer replaces or enlarges this buffer and Buffer later
  // frees the result.
  buf.data = static_cast<unsigned char*>(std::malloc(16));
  std::memset(buf.data, 0xAB, 16);
  unsigned char px[4] = {1, 2, 3, 4};
  PgPixelBlock b;
  b.kind = 3;
  b.data = px;
  b.data_length = 4;
  size_t total = 0;
  ASSERT_EQ(db_pixel_block_serialize(&b, &buf.data, &buf.size, &total), 0);
  // 64 bytes of form plus 4 of data exceed the 16 on hand, so size is updated to the new capacity.
  EXPECT_EQ(buf.size, 68u);
  EXPECT_EQ(buf.data[4], 0xAB);  // offset 4 is not part of this form
  EXPECT_EQ(buf.data[20], 0);    // newly grown bytes are zero
  EXPECT_EQ(db_pixel_block_serialize(nullptr, &buf.data, &buf.size, &total), -65);
  EXPECT_EQ(db_pixel_block_serialize(&b, nullptr, &buf.size, &total), -65);
}

}  // namespace

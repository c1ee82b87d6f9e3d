/*
 * Checks the eight-byte XML document header in both directions against fixed bytes, so a writer
 * and reader that change together still fail, and checks which headers the reader refuses.
 */
#include "vyr/core/xml_doc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct HeaderCase {
  int32_t length;
  bool uncompressed;
  std::vector<uint8_t> bytes;
};

// The stored form: any change here needs a version mark on the documents.
TEST(XmlDocHeader, GoldenBytesReadBackToTheirValues) {
  // The length is little-endian in bytes 0 to 3 and the flag is 0x02 in byte 5: 300 is 0x012C,
  // stored as 2C 01 00 00.
  const HeaderCase cases[] = {
      {5, false, {0x05, 0, 0, 0, 0, 0, 0, 0}},
      {300, true, {0x2C, 0x01, 0, 0, 0, 0x02, 0, 0}},
      {0, true, {0, 0, 0, 0, 0, 0x02, 0, 0}},
      {0x12345678, false, {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.length);
    uint8_t out[vyr::core::kXmlDocHeaderSize];
    vyr::core::xml_doc_header_write(c.length, c.uncompressed, out);
    EXPECT_EQ(c.bytes, std::vector<uint8_t>(out, out + sizeof out));
    // Both outputs start at values the case does not expect, so a read that succeeds without
    // setting them fails below.
    int32_t length = -1;
    bool uncompressed = !c.uncompressed;
    ASSERT_TRUE(vyr::core::xml_doc_header_read(c.bytes.data(), int64_t(c.bytes.size()), &length, &uncompressed));
    EXPECT_EQ(c.length, length);
    EXPECT_EQ(c.uncompressed, uncompressed);
  }
}

TEST(XmlDocHeader, ShortOrNegativeHeadersAreRefused) {
  // Reads as -2 in a little-endian int32_t; the size is right, so only the sign can refuse it.
  const std::vector<uint8_t> negative = {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  // A valid length of 5, but one byte short of a header.
  const std::vector<uint8_t> shorter = {0x05, 0, 0, 0, 0, 0, 0};
  int32_t length = 7;
  bool uncompressed = false;
  EXPECT_FALSE(vyr::core::xml_doc_header_read(negative.data(), int64_t(negative.size()), &length, &uncompressed));
  EXPECT_FALSE(vyr::core::xml_doc_header_read(shorter.data(), int64_t(shorter.size()), &length, &uncompressed));
  // A refused read leaves the caller's length untouched.
  EXPECT_EQ(7, length);
}

}  // namespace

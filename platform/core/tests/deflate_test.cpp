/*
 * Packs documents with MUB_deflate, restores them with MUB_inflate and checks both the bytes and
 * the error codes. The fixture opens one stream of each kind before a test and closes both after
 * it, and the helpers compress and restore run on those two handles. Several tests make many calls
 * on the same pair, so a call must not depend on what the previous one left behind, even a failed
 * one. Too little output room is reported as QO_INTEGRITY_VIOLATION, damaged input as
 * QO_INVALID_PARAM_VALUE.
 */
#include "vyr/core/deflate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "vyr/errors.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Deflate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MUB_deflate_init(&def_), 0);
    ASSERT_EQ(MUB_inflate_init(&inf_), 0);
  }
  void TearDown() override {
    MUB_deflate_end(def_);
    MUB_inflate_end(inf_);
  }
  // Compresses into the buffer size the document writers allot.
  Bytes compress(const Bytes& doc) {
    // Rounded down: 3 bytes get floor(16 * 1.01) = 16, an empty document 13.
    Bytes out(static_cast<size_t>(std::floor((doc.size() + 13) * 1.01)));
    int64_t n = -1;
    EXPECT_EQ(MUB_deflate(def_, doc.data(), static_cast<int64_t>(doc.size()), out.data(),
                          static_cast<int64_t>(out.size()), &n),
              0);
    // A failed EXPECT does not stop the helper, so an n still at -1 becomes an empty result
    // instead of a huge size.
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
  }
  int32_t restore(const Bytes& z, size_t capacity, Bytes* doc) {
    doc->assign(capacity, 0);
    int64_t n = -1;
    int32_t rc = MUB_inflate(inf_, z.data(), static_cast<int64_t>(z.size()), doc->data(),
                             static_cast<int64_t>(capacity), &n);
    // n is used only on success; after a failure the caller sees an empty document.
    doc->resize(rc == 0 ? static_cast<size_t>(n) : 0);
    return rc;
  }
  // Null until SetUp fills them, because TearDown also runs when an ASSERT in SetUp fails.
  MUB_ZSTREAM* def_ = nullptr;
  MUB_ZSTREAM* inf_ = nullptr;
};

Bytes random_bytes(size_t n) {
  // The fixed seed gives the same bytes on every run.
  std::mt19937 gen(42);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

TEST_F(Deflate, RoundTripsOnOneStreamFromDocumentToDocument) {
  std::string xml;
  for (int i = 0; i < 2000; ++i) xml += "<row id=\"" + std::to_string(i) + "\">text</row>";
  const Bytes docs[] = {
      {},
      {'x'},
      Bytes(xml.begin(), xml.end()),
      random_bytes(1),
      random_bytes(100000),  // incompressible: must still fit the allotted buffer
  };
  for (const auto& doc : docs) {
    Bytes z = compress(doc);
    ASSERT_FALSE(z.empty());
    Bytes back;
    // The capacity is exactly the document's size, so a completely filled buffer must count as
    // success, and the empty document must restore with capacity 0.
    ASSERT_EQ(restore(z, doc.size(), &back), 0) << doc.size();
    EXPECT_EQ(back, doc);
  }
}

TEST_F(Deflate, PayloadIsAZlibStream) {
  Bytes z = compress({'a', 'b', 'c'});
  ASSERT_GE(z.size(), 2u);
  EXPECT_EQ(z[0], 0x78);  // deflate, 32K window
  // The zlib header rule: 0x78 0x9C, for instance, is 30876 = 31 * 996.
  EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0);
}

TEST_F(Deflate, InflateNeverWritesPastTheCallersLimit) {
  Bytes doc(1 << 20, 'a');  // a megabyte of one letter compresses to about a kilobyte
  Bytes z = compress(doc);
  ASSERT_LT(z.size(), 4096u);
  Bytes back;
  EXPECT_EQ(restore(z, doc.size() - 1, &back), QO_INTEGRITY_VIOLATION);
  EXPECT_EQ(restore(z, 0, &back), QO_INTEGRITY_VIOLATION);
  EXPECT_EQ(restore(z, doc.size() + 10, &back), 0);  // a larger limit is fine
  EXPECT_EQ(back.size(), doc.size());
}

TEST_F(Deflate, DamagedStreamsAreRefused) {
  std::string text(5000, 'q');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  Bytes doc(text.begin(), text.end());
  Bytes z = compress(doc);
  Bytes flipped = z;
  flipped[z.size() / 2] ^= 0x55;
  // Cuts into the four-byte Adler-32 trailer, so the compressed data is whole and only the
  // checksum is incomplete.
  Bytes truncated(z.begin(), z.end() - 3);
  Bytes trailing = z;
  trailing.push_back(0);
  Bytes garbage = random_bytes(64);
  Bytes back;
  for (const Bytes* bad : {&flipped, &truncated, &trailing, &garbage}) {
    EXPECT_EQ(restore(*bad, doc.size(), &back), QO_INVALID_PARAM_VALUE);
  }
  // The stream is still usable after a failure.
  EXPECT_EQ(restore(z, doc.size(), &back), 0);
  EXPECT_EQ(back, doc);
}

// Every single-byte change or cut of a stream is refused.
TEST_F(Deflate, EveryDamagedOrCutStreamIsRefused) {
  const std::string text = "<doc><a>some text</a><b>more text</b></doc>";
  Bytes doc(text.begin(), text.end());
  Bytes z = compress(doc);
  Bytes back;
  for (size_t i = 0; i < z.size(); ++i) {
    for (uint8_t flip : {0x01, 0x80, 0xff}) {
      Bytes bad = z;
      bad[i] ^= flip;
      // Only non-zero is required here, since a changed byte may also make the data outgrow the
      // capacity, which has a different code.
      int32_t rc = restore(bad, doc.size(), &back);
      // The Adler-32 check catches every change that still inflates to a full document.
      EXPECT_NE(rc, 0) << i;
    }
    // For i = 0 this is an empty input, which must be refused as well.
    Bytes cut(z.begin(), z.begin() + static_cast<long>(i));
    EXPECT_EQ(restore(cut, doc.size(), &back), QO_INVALID_PARAM_VALUE) << i;
  }
}

TEST_F(Deflate, RefusesTooSmallOutputAndWrongStreams) {
  Bytes doc = random_bytes(1000);
  Bytes out(100);
  int64_t n = 0;
  EXPECT_EQ(MUB_deflate(def_, doc.data(), 1000, out.data(), 100, &n), QO_INTEGRITY_VIOLATION);
  // The handle is valid but of the other kind, so a null check alone would not give this answer.
  EXPECT_EQ(MUB_deflate(inf_, doc.data(), 1000, out.data(), 100, &n), QO_INVALID_POINTER);
  EXPECT_EQ(MUB_inflate(def_, doc.data(), 1000, out.data(), 100, &n), QO_INVALID_POINTER);
  EXPECT_EQ(MUB_deflate(def_, doc.data(), -1, out.data(), 100, &n), QO_INVALID_PARAM_VALUE);
}

}  // namespace

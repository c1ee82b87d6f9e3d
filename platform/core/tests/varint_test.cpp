#include "vyr/core/varint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes enc64(int64_t v) {
  Bytes buf(MUB_VARINT64_MAX_SIZE);
  uint8_t* end = MUB_encode_varINT64(v, buf.data(), buf.data() + buf.size());
  EXPECT_NE(end, nullptr);
  buf.resize(end ? end - buf.data() : 0);
  return buf;
}

Bytes enc32(int32_t v) {
  Bytes buf(MUB_VARLONG_SIZE);
  EXPECT_EQ(MUB_encode_varLONG(v, buf.data(), buf.data() + buf.size()), buf.data() + 4);
  return buf;
}

// The stored forms are frozen: these bytes must never change.
TEST(VarInt, GoldenBytes) {
  struct Case64 {
    int64_t v;
    Bytes bytes;
  };
  const Case64 cases64[] = {
      {0, {0x00}},
      {-1, {0x01}},
      {1, {0x02}},
      {63, {0x7e}},
      {-64, {0x7f}},
      {64, {0x80, 0x01}},
      {300, {0xd8, 0x04}},
      {-300, {0xd7, 0x04}},
      {std::numeric_limits<int64_t>::max(),
       {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
      {std::numeric_limits<int64_t>::min(),
       {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
  };
  for (const auto& c : cases64) EXPECT_EQ(enc64(c.v), c.bytes) << c.v;

  struct Case32 {
    int32_t v;
    Bytes bytes;
  };
  const Case32 cases32[] = {
      {0, {0, 0, 0, 0}},
      {1, {1, 0, 0, 0}},
      {-2, {0xfe, 0xff, 0xff, 0xff}},
      {0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {std::numeric_limits<int32_t>::min(), {0, 0, 0, 0x80}},
  };
  for (const auto& c : cases32) EXPECT_EQ(enc32(c.v), c.bytes) << c.v;
}

// Values on both sides of every length step of the 64-bit form, negatives included.
TEST(VarInt, Int64RoundTripsAtEveryLengthBoundary) {
  struct Case {
    int64_t v;
    int64_t size;
  };
  std::vector<Case> cases;
  for (int k = 1; k <= 9; ++k) {
    int64_t top = (int64_t{1} << (7 * k - 1)) - 1;  // largest value of k bytes
    cases.push_back({top, k});
    cases.push_back({-top - 1, k});
    cases.push_back({top + 1, k + 1});
    cases.push_back({-top - 2, k + 1});
  }
  cases.push_back({std::numeric_limits<int64_t>::max(), 10});
  cases.push_back({std::numeric_limits<int64_t>::min(), 10});
  for (const auto& c : cases) {
    Bytes b = enc64(c.v);
    EXPECT_EQ(static_cast<int64_t>(b.size()), c.size) << c.v;
    EXPECT_EQ(MUB_size_varINT64_array(&c.v, 1), c.size) << c.v;
    int64_t back = 0;
    EXPECT_EQ(MUB_decode_varINT64(b.data(), b.data() + b.size(), &back), b.data() + b.size());
    EXPECT_EQ(back, c.v);
  }
}

TEST(VarInt, LongRoundTripsOverItsRange) {
  for (int32_t v : {0, 1, -1, 127, 128, -129, 65535, 1 << 24, std::numeric_limits<int32_t>::max(),
                    std::numeric_limits<int32_t>::min()}) {
    Bytes b = enc32(v);
    int32_t back = 0;
    EXPECT_EQ(MUB_decode_varLONG(b.data(), b.data() + b.size(), &back), b.data() + 4);
    EXPECT_EQ(back, v);
  }
}

TEST(VarInt, TruncatedInputIsRefusedWithoutReadingPastTheEnd) {
  for (int64_t v : {int64_t{64}, int64_t{-8193}, std::numeric_limits<int64_t>::min()}) {
    Bytes full = enc64(v);
    for (size_t n = 0; n < full.size(); ++n) {
      // An exact-size copy: a read past it would be a heap over-read.
      Bytes part(full.begin(), full.begin() + static_cast<long>(n));
      int64_t out = 77;
      EXPECT_EQ(MUB_decode_varINT64(part.data(), part.data() + n, &out), nullptr) << v << " " << n;
      EXPECT_EQ(out, 77);
    }
  }
  Bytes three = {1, 2, 3};
  int32_t out32 = 5;
  EXPECT_EQ(MUB_decode_varLONG(three.data(), three.data() + 3, &out32), nullptr);
  EXPECT_EQ(out32, 5);
}

TEST(VarInt, MalformedInputIsRefused) {
  const Bytes bad[] = {
      Bytes(11, 0x80),                                                  // never ends
      {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02},     // beyond 64 bits
      {0x80, 0x00},                                                     // padded form
  };
  for (const auto& b : bad) {
    int64_t out = 0;
    EXPECT_EQ(MUB_decode_varINT64(b.data(), b.data() + b.size(), &out), nullptr);
  }
}

TEST(VarInt, EncodersRefuseTooLittleRoom) {
  uint8_t buf[10] = {};
  EXPECT_EQ(MUB_encode_varLONG(1, buf, buf + 3), nullptr);
  EXPECT_EQ(MUB_encode_varINT64(64, buf, buf + 1), nullptr);
  EXPECT_EQ(MUB_encode_varINT64(std::numeric_limits<int64_t>::max(), buf, buf + 9), nullptr);
  EXPECT_EQ(MUB_encode_varINT64(63, buf, buf + 1), buf + 1);
}

// A lineage list: the byte length of the rest, then the ancestor ids, root first.
TEST(VarInt, LineageListRoundTrip) {
  const std::vector<int64_t> ids = {0, 1, 130, 5000000000LL};
  int64_t rest = MUB_size_varINT64_array(ids.data(), static_cast<int64_t>(ids.size()));
  EXPECT_EQ(rest, 1 + 1 + 2 + 5);
  Bytes buf(MUB_VARLONG_SIZE + rest);
  uint8_t* end = buf.data() + buf.size();
  uint8_t* p = MUB_encode_varLONG(static_cast<int32_t>(rest), buf.data(), end);
  for (int64_t id : ids) p = MUB_encode_varINT64(id, p, end);
  ASSERT_EQ(p, end);

  int32_t len = 0;
  const uint8_t* q = MUB_decode_varLONG(buf.data(), end, &len);
  ASSERT_EQ(len, rest);
  std::vector<int64_t> back;
  while (q && q < end) {
    int64_t id;
    q = MUB_decode_varINT64(q, end, &id);
    if (q) back.push_back(id);
  }
  EXPECT_EQ(back, ids);
  EXPECT_EQ(MUB_size_varLONG_array(&len, 3), 12);
  EXPECT_EQ(MUB_size_varINT64_array(nullptr, 3), 0);
}

// Random bytes decode to a value or to null, never past the end; a decoded value
// re-encodes to the same bytes (one form per value).
TEST(VarInt, RandomBytesDecodeCanonicallyOrNotAtAll) {
  std::mt19937_64 gen(3);
  for (int round = 0; round < 20000; ++round) {
    size_t len = gen() % 12;
    Bytes b(len);
    for (auto& x : b) x = static_cast<uint8_t>(gen() % 4 == 0 ? gen() : (gen() | 0x80));
    int64_t v = 0;
    const uint8_t* end = MUB_decode_varINT64(b.data(), b.data() + len, &v);
    if (!end) continue;
    ASSERT_LE(end, b.data() + len);
    Bytes again = enc64(v);
    ASSERT_EQ(again, Bytes(static_cast<const uint8_t*>(b.data()), end));
  }
}

}  // namespace

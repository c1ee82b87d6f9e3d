/*
 * Checks the bitmap calls through their C interface: bits are set, cleared or filled, and scans
 * then have to report exactly the expected positions. Scan returns the first matching bit at or
 * after a start position, or -1, and the tests build on that to list all set bits. The cases aim
 * at the borders where words end, where the map ends and where it has been grown, and at refused
 * arguments.
 */
#include "vyr/core/bitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vyr/errors.h"

namespace {

// Ties the C handle to a scope, so it is destroyed even when a failed ASSERT leaves the test
// early.
struct BitmapDeleter {
  void operator()(MUB_BITMAP* b) const { MUB_Bitmap_Destroy(b); }
};
using Bitmap = std::unique_ptr<MUB_BITMAP, BitmapDeleter>;

// Restarts each scan one past the last hit. After a hit on the final bit the start equals the
// size, and the loop then relies on the scan returning -1.
std::vector<int64_t> set_bits(const MUB_BITMAP* b) {
  std::vector<int64_t> out;
  for (int64_t i = MUB_Bitmap_Scan(b, 0, 1); i >= 0; i = MUB_Bitmap_Scan(b, i + 1, 1))
    out.push_back(i);
  return out;
}

TEST(Bitmap, ScanFindsBitsAcrossWordBoundariesAndAtTheLastBit) {
  struct Case {
    int64_t size;
    std::vector<int64_t> bits;
  };
  // The sizes sit around multiples of 64: in a map of 65 bits, bits 63 and 64 lie on two sides of
  // such a border.
  const Case cases[] = {
      {1, {0}},
      {64, {63}},
      {65, {63, 64}},
      {130, {0, 1, 62, 63, 64, 127, 128, 129}},
      {1000, {999}},
      {200, {}},
  };
  for (const auto& c : cases) {
    Bitmap b(MUB_Bitmap_Create(c.size, 0));
    ASSERT_TRUE(b);
    for (int64_t i : c.bits) ASSERT_EQ(MUB_Bitmap_Set(b.get(), i, 1), 0);
    EXPECT_EQ(set_bits(b.get()), c.bits) << "size " << c.size;
  }
}

TEST(Bitmap, ScanStartsAtTheGivenBitAndSkipsEarlierOnes) {
  Bitmap b(MUB_Bitmap_Create(300, 0));
  for (int64_t i : {5, 70, 200}) MUB_Bitmap_Set(b.get(), i, 1);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 5, 1), 5);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 6, 1), 70);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 71, 1), 200);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 201, 1), -1);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 300, 1), -1);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 5000, 1), -1);
  // Scanning for clear bits.
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 5, 0), 6);
  // With bit 5 cleared again, the scan from 0 has to pass on to 70.
  MUB_Bitmap_Set(b.get(), 5, 0);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 0, 1), 70);
}

TEST(Bitmap, ClearAndFillNeverReportBitsPastTheEnd) {
  // 70 bits do not fill their last byte, so storage has spare bits. The scan for a clear bit in a
  // full map must not report one of those.
  Bitmap b(MUB_Bitmap_Create(70, 0));
  ASSERT_EQ(MUB_Bitmap_Clear(b.get(), 1), 0);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 69, 1), 69);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 0, 0), -1);
  ASSERT_EQ(MUB_Bitmap_Clear(b.get(), 0), 0);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 0, 1), -1);
}

TEST(Bitmap, ReSizeKeepsBitsAndAddsClearOnes) {
  Bitmap b(MUB_Bitmap_Create(32, 0));
  MUB_Bitmap_Clear(b.get(), 1);  // tail bits of the word must not leak into the grown part
  // Growing from 32 to 200 must leave bit 31 set and bits 32 to 199 clear.
  ASSERT_EQ(MUB_Bitmap_ReSize(b.get(), 200), 0);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 31, 1), 31);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 32, 1), -1);
  EXPECT_EQ(MUB_Bitmap_Set(b.get(), 199, 1), 0);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 32, 1), 199);
  // A smaller size leaves the set as it is.
  EXPECT_EQ(MUB_Bitmap_ReSize(b.get(), 10), 0);
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 32, 1), 199);
}

TEST(Bitmap, RefusesBadArguments) {
  EXPECT_EQ(MUB_Bitmap_Create(-1, 0), nullptr);
  EXPECT_EQ(MUB_Bitmap_Create(8, 1), nullptr);
  EXPECT_EQ(MUB_Bitmap_Create(INT64_MAX, 0), nullptr);  // no overflow in the size sums
  // A map of size 0 is valid: it can be cleared and scanned but holds no bit to find.
  Bitmap empty(MUB_Bitmap_Create(0, 0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(MUB_Bitmap_Scan(empty.get(), 0, 1), -1);
  EXPECT_EQ(MUB_Bitmap_Clear(empty.get(), 1), 0);
  Bitmap b(MUB_Bitmap_Create(10, 0));
  EXPECT_EQ(MUB_Bitmap_Set(b.get(), 10, 1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(MUB_Bitmap_Set(b.get(), -1, 1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(MUB_Bitmap_Set(nullptr, 0, 1), QO_INVALID_POINTER);
  EXPECT_EQ(MUB_Bitmap_ReSize(b.get(), INT64_MAX), QO_NO_CONVERTER);
  // Bit 9 is the last one of the 10, so this shows that the old size still holds.
  EXPECT_EQ(MUB_Bitmap_Set(b.get(), 9, 1), 0);  // unchanged by the refused growth
  EXPECT_EQ(MUB_Bitmap_Scan(b.get(), 0, 1), 9);
  EXPECT_EQ(MUB_Bitmap_Scan(nullptr, 0, 1), -1);
  MUB_Bitmap_Destroy(nullptr);
}

}  // namespace

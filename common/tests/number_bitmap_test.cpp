// A catalogue's numbers read into a bitmap over a scripted cursor: the bits set, the
// numbers refused and the failures each caller sees.
#include <gtest/gtest.h>

#include <vector>

#include "vyr/common/number_bitmap.h"
#include "vyr/core/bitmap.h"
#include "vyr/errors.h"
#include "vyr/testing/scripted_cursor.h"

namespace {

using vyr::testing::CursorScript;

const std::u16string kLayerIdSelect = u"SELECT layer_id FROM layers";
constexpr int kOutOfRange = QO_LAYER_NUMBER_OUT_OF_RANGE;

// Walks the set bits upwards: each scan starts one past the last hit and a negative answer ends
// the loop, so the list comes out ascending.
std::vector<int64_t> bits_of(const MUB_BITMAP* set) {
  std::vector<int64_t> out;
  for (int64_t b = MUB_Bitmap_Scan(set, 0, 1); b >= 0; b = MUB_Bitmap_Scan(set, b + 1, 1)) out.push_back(b);
  return out;
}

TEST(NumberBitmap, NumbersSetTheirBitsAndOnesOutsideTheRangeAreRefused) {
  struct Case {
    std::vector<int32_t> numbers;
    int want;
    std::vector<int64_t> bits;
  } cases[] = {
      {{1, 3, 4}, 0, {0, 2, 3}},  // number n is bit n - 1, the largest allowed
      {{}, 0, {}},                // no rows: an empty bitmap
      {{2, 0}, kOutOfRange, {}},  // below 1
      {{5}, kOutOfRange, {}},     // above the maximum
  };
  for (const Case& c : cases) {
    CursorScript script;
    // no_rows() comes first so that the case without numbers still has a scripted result, an empty
    // one; row() then adds to it.
    auto& st = script.expect(kLayerIdSelect).no_rows();
    for (int32_t n : c.numbers) st.row({n});
    auto cur = script.new_cursor();
    // A junk non-null value that must not be dereferenced: the null check after a refusal then
    // proves that the function itself cleared the pointer.
    MUB_BITMAP* set = reinterpret_cast<MUB_BITMAP*>(1);
    const auto execute = [&] {
      int rc = cur->prepare(nullptr, nullptr, kLayerIdSelect);
      return rc == 0 ? cur->execute() : rc;
    };
    // With a maximum of 4, {2, 0} fails as a whole although 2 is valid, and no partly filled
    // bitmap is handed out.
    EXPECT_EQ(c.want, vyr::common::db_cursor_number_bitmap(*cur, execute, 4, kOutOfRange, QO_DB_IO_ERROR, &set));
    if (c.want == 0) {
      ASSERT_NE(nullptr, set);
      EXPECT_EQ(c.bits, bits_of(set));
      // On success the bitmap belongs to the caller, who has to destroy it.
      MUB_Bitmap_Destroy(set);
    } else {
      EXPECT_EQ(nullptr, set);
    }
  }
}

TEST(NumberBitmap, AFailingStatementAnswersTheCursorsCodeOrTheCallersOwn) {
  struct Case {
    // `failure` is the code the caller wants for a failed statement: 0 lets the cursor's own
    // QO_TABLE_NOEXIST through, while QO_DB_IO_ERROR replaces it.
    int failure, want;
  } cases[] = {{0, QO_TABLE_NOEXIST}, {QO_DB_IO_ERROR, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    CursorScript script;
    script.expect(kLayerIdSelect).fails(QO_TABLE_NOEXIST, "42P01", 7, u"no such table");
    auto cur = script.new_cursor();
    MUB_BITMAP* set = nullptr;
    const auto execute = [&] {
      int rc = cur->prepare(nullptr, nullptr, kLayerIdSelect);
      return rc == 0 ? cur->execute() : rc;
    };
    EXPECT_EQ(c.want, vyr::common::db_cursor_number_bitmap(*cur, execute, 4, kOutOfRange, c.failure, &set));
    EXPECT_EQ(nullptr, set);
  }
}

}  // namespace

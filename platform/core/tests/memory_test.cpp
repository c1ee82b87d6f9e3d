#include "vyr/core/memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

TEST(Memory, BufferIsZeroFilled) {
  auto* p = static_cast<unsigned char*>(MUB_buffer_alloc(4096));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0);
  MUB_buffer_free(p, 4096);
  EXPECT_EQ(MUB_buffer_alloc(0), nullptr);
  MUB_buffer_free(nullptr, 0);
}

TEST(Memory, WideStringArrayHasSeparateZeroedSlots) {
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(MUB_allocate_wstring_array(&names, 3, 227), 0);
  ASSERT_NE(names, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(names[i][0], 0);
    EXPECT_EQ(names[i][226], 0);
  }
  // Filling a slot to its width never reaches the next one.
  for (int i = 0; i < 226; ++i) names[0][i] = u'x';
  MUB_wstrcpy(names[1], u"second");
  EXPECT_EQ(MUB_wstrlen(names[0]), 226);
  EXPECT_EQ(std::u16string(names[1]), u"second");
  EXPECT_EQ(names[1] - names[0], 227);
  std::free(names);  // one block
}

TEST(Memory, StringArrayAndRefusals) {
  char** uuids = nullptr;
  ASSERT_EQ(MUB_allocate_string_array(&uuids, 100, 40), 0);
  std::strcpy(uuids[99], "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(uuids[99] - uuids[98], 40);
  MUB_buffer_free(uuids, 0);

  struct Bad {
    int32_t count, width, rc;
  };
  const Bad cases[] = {{-1, 10, QO_INVALID_PARAM_VALUE},
                       {10, -1, QO_INVALID_PARAM_VALUE},
                       {INT32_MAX, INT32_MAX, QO_FAILURE}};
  for (const auto& c : cases) {
    char** out = reinterpret_cast<char**>(&uuids);
    EXPECT_EQ(MUB_allocate_string_array(&out, c.count, c.width), c.rc);
    EXPECT_EQ(out, nullptr);
  }
  VYRWCHAR** none = reinterpret_cast<VYRWCHAR**>(&uuids);
  EXPECT_EQ(MUB_allocate_wstring_array(&none, 0, 10), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(MUB_allocate_wstring_array(nullptr, 1, 1), QO_INVALID_POINTER);
}

TEST(Memory, WidensInt32Arrays) {
  const int32_t in[] = {0, -1, INT32_MIN, INT32_MAX, 42};
  int64_t* out = MUB_alloc_copy_i32array_to_i64(in, 5);
  ASSERT_NE(out, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], int64_t(in[i]));
  MUB_buffer_free(out, 0);
  EXPECT_EQ(MUB_alloc_copy_i32array_to_i64(in, 0), nullptr);
  EXPECT_EQ(MUB_alloc_copy_i32array_to_i64(nullptr, 3), nullptr);
}

}  // namespace

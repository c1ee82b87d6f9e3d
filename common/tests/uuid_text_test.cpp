#include <vyr/common/uuid_text.h>

#include <gtest/gtest.h>
#include <vyr/core/uuid.h>
#include <vyr/errors.h>

#include <cctype>
#include <set>
#include <string>

namespace {

struct Generator {
  MUB_UUID_GENERATOR* gen = nullptr;
  Generator() { EXPECT_EQ(MUB_UUID_create_generator(&gen), 0); }
  ~Generator() { MUB_UUID_free_generator(gen); }
};

bool looks_like_uuid(const std::u16string& t) {
  if (t.size() != 38 || t.front() != u'{' || t.back() != u'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash != (t[i] == u'-')) return false;
    if (!dash && !std::isxdigit(static_cast<int>(t[i]))) return false;
  }
  return true;
}

TEST(UuidText, EachCallGivesANewTextOf38Units) {
  Generator g;
  std::set<std::u16string> seen;
  for (int count : {1, 1, 5}) {  // more than one still yields only the first text
    VYRWCHAR out[48];
    ASSERT_EQ(db_uuid_generate_string(g.gen, count, nullptr, out), 0);
    std::u16string t(out);
    EXPECT_TRUE(looks_like_uuid(t)) << std::string(t.begin(), t.end());
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST(UuidText, FailureLeavesTheBufferAlone) {
  VYRWCHAR out[48] = u"untouched";
  EXPECT_EQ(db_uuid_generate_string(nullptr, 1, nullptr, out), QO_INVALID_POINTER);
  EXPECT_EQ(std::u16string(out), u"untouched");
  Generator g;
  EXPECT_EQ(db_uuid_generate_string(g.gen, 0, nullptr, out), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(std::u16string(out), u"untouched");
}

}  // namespace

#include "vyr/core/vyrstring.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "vyr/errors.h"

namespace {

TEST(VyrStringTest, ConcatMixesNarrowAndWidePieces) {
  VyrString s;
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(std::u16string(s.str()), u"");
  EXPECT_EQ(s.concat("SELECT ", u"\u540D\u524D", " FROM ", u"t"), 0);
  EXPECT_EQ(s.concat(" WHERE x = '", "Gr\xC3\xBC\xC3\x9F" "e", u"'"), 0);
  EXPECT_EQ(s.concat(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(std::u16string(s.str()), u"SELECT \u540D\u524D FROM t WHERE x = 'Gr\u00FC\u00DFe'");
  EXPECT_EQ(s.length(), std::u16string(s.str()).size());
  s.reset();
  EXPECT_EQ(s.length(), 0u);
  EXPECT_EQ(std::u16string(s.str()), u"");
  EXPECT_EQ(s.appendf("%U=%d", u"n", 5), 0);
  EXPECT_EQ(std::u16string(s.str()), u"n=5");
  EXPECT_EQ(s.appendf("%q"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(std::u16string(s.str()), u"n=5");
}

TEST(VyrStringTest, GrowsWithoutLimitAndAcceptsItsOwnText) {
  VyrString s(u"ab");
  for (int i = 0; i < 17; ++i) ASSERT_EQ(s.concat(s.str()), 0);  // doubles each time
  EXPECT_EQ(s.length(), size_t(2) << 17);
  std::u16string text(s.str());
  EXPECT_EQ(text.size(), s.length());
  EXPECT_EQ(text.find(u"aa"), std::u16string::npos);
  EXPECT_EQ(text.find(u"bb"), std::u16string::npos);
}

TEST(VyrStringTest, CopyAndMoveKeepTheText) {
  VyrString a("one");
  VyrString b(a);
  b.concat("+two");
  EXPECT_EQ(std::u16string(a.str()), u"one");
  EXPECT_EQ(std::u16string(b.str()), u"one+two");
  VyrString c(std::move(b));
  EXPECT_EQ(std::u16string(c.str()), u"one+two");
  EXPECT_EQ(std::u16string(b.str()), u"");  // moved-from stays usable
  b = c;
  a = std::move(c);
  EXPECT_EQ(std::u16string(a.str()), u"one+two");
  EXPECT_EQ(std::u16string(b.str()), u"one+two");
}

TEST(VyrStringTest, StaticHelpers) {
  VYRWCHAR w[16];
  char n[16];
  EXPECT_EQ(VyrString::wstrlen(u"abc"), 3);
  VyrString::wstrcpy(w, u"xyz");
  EXPECT_EQ(std::u16string(w), u"xyz");
  VyrString::wastrcpy(w, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(std::u16string(w), u"\u00E9t\u00E9");
  VyrString::awstrcpy(n, u"\u00E9t\u00E9");
  EXPECT_STREQ(n, "\xC3\xA9t\xC3\xA9");
}

}  // namespace

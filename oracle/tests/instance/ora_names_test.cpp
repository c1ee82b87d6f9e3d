// How the back-end compares names for the common code.
#include <gtest/gtest.h>

#include "vyr/common/backend.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

TEST(OraNamesTest, NamesCompareWithoutCaseAndQuotesOnlyWhereOneIsBare) {
  struct Case {
    const char16_t *a, *b;
    bool equal;
  } cases[] = {
      {u"PARCELS", u"parcels", true},        {u"PARCELS", u"ROADS", false},
      // "parcels" bare needs quotes (lower case): both lose theirs.
      {u"parcels", u"\"PARCELS\"", true},   {u"\"parcels\"", u"parcels", true},
      // Neither is bare needing quotes: the quotes count.
      {u"PARCELS", u"\"PARCELS\"", false},  {u"\"A\"", u"\"a\"", true},
      {u"my table", u"\"MY TABLE\"", true}, {u"", u"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a)) + " / " +
                 std::string(c.b, c.b + std::char_traits<char16_t>::length(c.b)));
    EXPECT_EQ(vyr::ora::services()->compare_names(c.a, c.b), c.equal);
  }
  EXPECT_FALSE(vyr::ora::services()->compare_names(nullptr, u"A"));
}

}  // namespace

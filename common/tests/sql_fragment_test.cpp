// The WHERE texts of callers that back-ends paste into their edit statements: what is
// kept of them and what is refused before any statement is built.
#include <vyr/common/sql_fragment.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string utf8(const std::u16string& t) { return std::string(t.begin(), t.end()); }

TEST(SqlFragment, WhereTextsKeptAndRefused) {
  struct {
    const char16_t* where;
    int rc;
    std::u16string kept;
  } cases[] = {
      {nullptr, 0, u""},
      {u"   \t", 0, u""},
      {u"where  x = 1", 0, u" x = 1"},
      {u"  WHERE\tname = 'a'", 0, u"name = 'a'"},
      {u"wherever = 2", 0, u"wherever = 2"},
      {u"a = 1 OR b = 2", 0, u"a = 1 OR b = 2"},
      {u"name = 'x;y'", 0, u"name = 'x;y'"},
      {u"name = 'it''s'", 0, u"name = 'it''s'"},
      {u"a = 1; DROP TABLE t", -42, u""},
      {u"a = 1) OR (1 = 1", -42, u""},
      {u"(a = 1", -42, u""},
      {u"name = 'open", -42, u""},
      {u"a = 1 -- the rest", -42, u""},
      {u"a = 1 /* the rest", -42, u""},
      {u"name = '/* x -- y'", 0, u"name = '/* x -- y'"},
      {u"a = 1\x01", -42, u""},
  };
  for (const auto& c : cases) {
    std::u16string out = u"left over";
    EXPECT_EQ(vyr::common::db_sql_edit_where(c.where, &out), c.rc) << (c.where ? utf8(c.where) : "null");
    EXPECT_EQ(utf8(out), utf8(c.kept)) << (c.where ? utf8(c.where) : "null");
  }
}

// Comment openers are refused where ";" is: outside quoted texts and quoted names. A
// closed comment would also hide a quote, so that the rest looks quoted to this check.
TEST(SqlFragment, CommentOpenersOutsideQuotesRefused) {
  struct {
    const char16_t* text;
    int rc;
  } cases[] = {
      {u"a = 1 /* rest", -42},
      {u"a = 1 /**/", -42},
      {u"/* ' */ ) ; DROP TABLE t -- '", -42},
      {u"a = 'x' /* y */", -42},
      {u"(a = 1 /* ) */)", -42},
      {u"a = 1 --", -42},
      {u"a = 1--", -42},
      {u"a = '/* x */'", 0},
      {u"a = 'x -- y'", 0},
      {u"\"odd/*name\" = 2", 0},
      {u"\"odd--name\" = 2", 0},
      {u"a = 4 / 2 * 3", 0},
      {u"a = 4 /2", 0},
      {u"a = 1 - -2", 0},
      {u"a = 1 -", 0},
      {u"a = 1 /", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vyr::common::db_sql_fragment_check(c.text), c.rc) << utf8(c.text);
}

}  // namespace

// The parameter-group record of generated statements and the rewrite of literal id lists
// into markers: counts per kind, entries kept over a reset, lists of any length, and
// lists that are no plain integers (or the end of a longer name) left as written.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_param_groups.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::db2;

// A statement id has a list of kinds, and its marker count is the sum over that list. Asking for
// an id without a list gives 0 and is no error.
TEST(Db2ParamGroups, KindsCountTheirMarkersAndAResetKeepsTheEntry) {
  Db2ParamGroups g;
  EXPECT_EQ(db_param_list_count_params(g, 3), 0) << "no list";
  ASSERT_EQ(db_param_list_add(g, 3, kGroupLineage1), 0);
  ASSERT_EQ(db_param_list_add(g, 3, kGroupLogFile), 0);
  ASSERT_EQ(db_param_list_add(g, 3, kGroupFilter), 0);
  EXPECT_EQ(db_param_list_count_params(g, 3), 4);
  ASSERT_EQ(db_param_list_add(g, 9, kGroupLineage3), 0);
  ASSERT_EQ(db_param_list_add(g, 9, kGroupLineage5), 0);
  ASSERT_EQ(db_param_list_add(g, 9, kGroupKeyset), 0);
  ASSERT_EQ(db_param_list_add(g, 9, 42), 0);
  EXPECT_EQ(db_param_list_count_params(g, 9), 6) << "an unknown kind counts nothing";
  EXPECT_EQ(db_param_list_count_params(g, 3), 4) << "each statement id its own list";

  // The reset empties the kinds but leaves the entry, so two entries remain while id 3 counts 0
  // again.
  ASSERT_EQ(db_param_list_reset(g, 3), 0);
  EXPECT_EQ(g.entries.size(), 2u);
  EXPECT_EQ(db_param_list_count_params(g, 3), 0);
  ASSERT_EQ(db_param_list_reset(g, 5), 0);
  EXPECT_NE(db_param_list_find(g, 5), nullptr) << "a reset makes the entry";

  // More kinds than a fixed table would hold grow the entry.
  for (int i = 0; i < 150; ++i) ASSERT_EQ(db_param_list_add(g, 5, kGroupLineage4), 0);
  // 150 entries of a kind with three markers each: 150 * 3 = 450.
  EXPECT_EQ(db_param_list_count_params(g, 5), 450);
  EXPECT_EQ(db_param_list_find(g, 5)->kinds.size(), 150u);
}

// For a case with found false, rewritten is null and values stays empty; the test reads neither
// then.
struct InListCase {
  const char* name;
  const char16_t* sql;
  const char16_t* column;
  bool found;
  const char16_t* rewritten;
  std::vector<int64_t> values;
};

TEST(Db2InLists, TheColumnsLiteralListBecomesMarkersWithItsValues) {
  const char16_t* kSql = u"SELECT * FROM GIS.ROADS WHERE ID IN (5,7,9) AND X IN (SELECT X FROM GIS.SEL)";
  // Each integer of the list becomes one marker, and a blank follows the closing parenthesis. The
  // blank already in the text stays, which is why the first case expects two of them before AND.
  // An unfit list is skipped and the search goes on: "ID IN ( SELECT ID FROM T) AND ID IN (8)"
  // ends up rewriting the 8.
  const InListCase cases[] = {
      {"ids", kSql, u"ID", true, u"SELECT * FROM GIS.ROADS WHERE ID IN (?,?,?)  AND X IN (SELECT X FROM GIS.SEL)",
       {5, 7, 9}},
      {"only a subquery", kSql, u"X", false, nullptr, {}},
      {"blanks and a negative", u"a.OBJ_ID IN ( 12 , -3,4000000000)", u"a.OBJ_ID", true, u"a.OBJ_ID IN (?,?,?) ",
       {12, -3, 4000000000}},
      {"the end of a longer name is skipped", u"W.OID IN (1,2) OR ID IN (3)", u"ID", true,
       u"W.OID IN (1,2) OR ID IN (?) ", {3}},
      {"a subquery after blanks", u"ID IN ( SELECT ID FROM T) AND ID IN (8)", u"ID", true,
       u"ID IN ( SELECT ID FROM T) AND ID IN (?) ", {8}},
      {"no list", u"SELECT 1 FROM SYSIBM.SYSDUMMY1", u"ID", false, nullptr, {}},
      {"literals that are no integers", u"ID IN (1,'2') OR ID IN (1+2)", u"ID", false, nullptr, {}},
      {"an empty list and an empty item", u"ID IN () OR ID IN (1,,2)", u"ID", false, nullptr, {}},
      {"an unclosed list", u"ID IN (1,2", u"ID", false, nullptr, {}},
  };
  for (const InListCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as true, and the output starts with recognisable content, so a call that finds
    // nothing has to clear the flag and leave the output as it was.
    bool found = true;
    Db2InList out{{-1}, u"untouched"};
    ASSERT_EQ(db_in_list_parameterize(c.sql, c.column, &found, &out), 0);
    // Finding no list is a normal result: the call returns 0 and the flag alone tells the caller
    // to keep the original text.
    EXPECT_EQ(found, c.found);
    if (c.found) {
      EXPECT_EQ(vyr::core::narrow(out.sql.c_str()), vyr::core::narrow(c.rewritten));
      EXPECT_EQ(out.values, c.values);
    } else {
      EXPECT_EQ(vyr::core::narrow(out.sql.c_str()), "untouched");
      EXPECT_EQ(out.values, std::vector<int64_t>{-1});
    }
  }
}

// The column is refused before the search unless it is a plain or dotted name. "1D" begins with a
// digit, "a..b" and ".ID" have an empty part, and "ID " has a trailing blank.
TEST(Db2InLists, AColumnThatIsNoNameIsRefused) {
  for (const char16_t* column : {u"", u"ID) OR (1=1", u"1D", u"a..b", u"ID ", u".ID"}) {
    SCOPED_TRACE(vyr::core::narrow(column));
    bool found = true;
    Db2InList out;
    EXPECT_EQ(db_in_list_parameterize(u"ID IN (1)", column, &found, &out), QO_INVALID_NAME);
    // A refusal clears the flag too, so a caller that looks at it first doesn't use the empty
    // result.
    EXPECT_FALSE(found);
  }
}

// This parser is laxer than the rewrite: "7x" is read as 7 here, whereas the rewrite leaves a list
// with "1+2" untouched.
TEST(Db2InLists, TheListParserReadsEachPieceUpToItsFirstNonDigit) {
  std::vector<int64_t> v;
  ASSERT_EQ(db_in_list_parse_int64("1, 22,  333", &v), 0);
  EXPECT_EQ(v, (std::vector<int64_t>{1, 22, 333}));
  ASSERT_EQ(db_in_list_parse_int64("7x,8", &v), 0);
  // The vector still held three values from the call before, so the parser replaces the content
  // and doesn't append.
  EXPECT_EQ(v, (std::vector<int64_t>{7, 8}));
}

}  // namespace

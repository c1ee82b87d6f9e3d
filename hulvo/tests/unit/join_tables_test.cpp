// The table list a query's joins give: which sides count, in which order, and names too
// long for it.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include "query/svr_query.h"

namespace {

// Each UTF-16 unit is cast to one char, so the result is readable for ASCII names such as the ones
// used here. The comma depends on out being non-empty, which leaves "a,b" with no leading
// separator.
std::string joined_names(const std::vector<const VYRWCHAR*>& tables) {
  std::string out;
  for (const VYRWCHAR* t : tables) {
    out += out.empty() ? "" : ",";
    for (const VYRWCHAR* p = t; *p; ++p) out += char(*p);
  }
  return out;
}

TEST(QueryJoinTables, TableSidesInJoinOrderLeftFirst) {
  // The join record holds a bare pointer to this text, so the string must be a named local that
  // outlives the cases.
  const std::u16string subquery = u"(SELECT 1 AS one) s";
  struct Case {
    const char* name;
    std::vector<DB_QUERY_JOIN> joins;
    const char* tables;
  };
  // In the chain the second join has no left item and a null left name; it adds just its right
  // side, so a, b and then c come out with b listed once.
  const Case cases[] = {
      {"one join of two tables", {{DB_JOIN_ITEM_TABLE, u"a", DB_JOIN_INNER, nullptr, u"ON a.x = b.x", DB_JOIN_ITEM_TABLE, u"b"}}, "a,b"},
      {"a chain: the next join continues the last one",
       {{DB_JOIN_ITEM_TABLE, u"a", DB_JOIN_INNER, nullptr, u"ON a.x = b.x", DB_JOIN_ITEM_TABLE, u"b"},
        {DB_JOIN_ITEM_NONE, nullptr, DB_JOIN_LEFT_OUTER, nullptr, u"ON b.y = c.y", DB_JOIN_ITEM_TABLE, u"c"}},
       "a,b,c"},
      {"a literal side is no table",
       {{DB_JOIN_ITEM_LITERAL, subquery.c_str(), DB_JOIN_CROSS, nullptr, nullptr, DB_JOIN_ITEM_TABLE, u"owner.b"}},
       "owner.b"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DB_QUERYINFO q{};
    q.join_count = int32_t(k.joins.size());
    q.joins = k.joins.data();
    std::vector<const VYRWCHAR*> tables;
    ASSERT_EQ(0, query_join_tables(&q, &tables));
    EXPECT_EQ(k.tables, joined_names(tables));
  }
}

TEST(QueryJoinTables, ANameTooLongForTheListIsRefused) {
  // The longest accepted name is one unit short of SVR_JOIN_TABLE_LEN; a name of exactly that many
  // units is refused.
  const std::u16string fits(SVR_JOIN_TABLE_LEN - 1, u'a'), over(SVR_JOIN_TABLE_LEN, u'a');
  for (const std::u16string* name : {&fits, &over}) {
    // The name under test is the right side and the left side is the short "t", so a refusal can
    // come from the right name alone.
    DB_QUERY_JOIN j{DB_JOIN_ITEM_TABLE, u"t", DB_JOIN_INNER, nullptr, u"ON t.x = u.x", DB_JOIN_ITEM_TABLE, name->c_str()};
    DB_QUERYINFO q{};
    q.join_count = 1, q.joins = &j;
    std::vector<const VYRWCHAR*> tables;
    // The loop walks the addresses of the two strings, so comparing pointers tells which result to
    // expect.
    EXPECT_EQ(name == &fits ? 0 : QO_NAME_TOO_LONG, query_join_tables(&q, &tables)) << name->size();
  }
}

}  // namespace

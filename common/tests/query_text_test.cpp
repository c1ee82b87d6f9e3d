// A layer query's texts as a stream keeps them: owned copies with null texts empty, the
// joins in order, and the paging numbers only from a description that pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/common/query_text.h"

namespace {

using vyr::common::QueryText;

TEST(QueryText, NullTextsBecomeEmptyAndJoinsKeepTheirOrder) {
  // The nulls lie inside the counted ranges. Each must be copied as an empty text and not dropped,
  // or later entries would shift: u"shape" has to stay at index 2.
  const VYRWCHAR* tables[] = {u"gis.roads", nullptr};
  const VYRWCHAR* columns[] = {u"name", nullptr, u"shape"};
  const DB_QUERY_JOIN joins[] = {
      {DB_JOIN_ITEM_TABLE, u"gis.roads", DB_JOIN_INNER, nullptr, u"ON roads.town = towns.id", DB_JOIN_ITEM_TABLE,
       u"gis.towns"},
      {DB_JOIN_ITEM_LITERAL, u"(SELECT 1) s", DB_JOIN_CROSS, u"/*+ x */", nullptr, DB_JOIN_ITEM_NONE, nullptr},
  };
  // Zeroed, so prefix and order stay null here and must come out as empty texts.
  DB_QUERYINFO q{};
  q.table_count = 2, q.tables = tables;
  q.column_count = 3, q.columns = columns;
  q.where = u"lanes > 2";
  q.postfix = u"ORDER BY name";
  q.join_count = 2, q.joins = joins;
  QueryText t;
  vyr::common::db_query_text_copy(q, &t);
  EXPECT_EQ(t.tables, (std::vector<std::u16string>{u"gis.roads", u""}));
  EXPECT_EQ(t.columns, (std::vector<std::u16string>{u"name", u"", u"shape"}));
  EXPECT_EQ(t.where, u"lanes > 2");
  EXPECT_EQ(t.prefix, u"");
  EXPECT_EQ(t.postfix, u"ORDER BY name");
  EXPECT_EQ(t.order, u"");
  ASSERT_EQ(t.joins.size(), 2u);
  EXPECT_EQ(t.joins[0].join_kind, DB_JOIN_INNER);
  EXPECT_EQ(t.joins[0].hint, u"");
  EXPECT_EQ(t.joins[0].right, u"gis.towns");
  EXPECT_EQ(t.joins[1].left_kind, DB_JOIN_ITEM_LITERAL);
  EXPECT_EQ(t.joins[1].hint, u"/*+ x */");
  EXPECT_EQ(t.joins[1].condition, u"");
  // A count without its list reads as none.
  q.join_count = 3, q.joins = nullptr;
  // Going by the count of 3 alone would read joins through a null pointer.
  EXPECT_TRUE(vyr::common::db_query_joins(&q).empty());
  EXPECT_TRUE(vyr::common::db_query_joins(nullptr).empty());
}

TEST(QueryText, PagingIsTakenOnlyFromADescriptionThatPages) {
  struct Case {
    int32_t paginate;
    int32_t want_paginate;
    int64_t want_limit, want_offset;
  } cases[] = {{0, 0, 0, 0}, {1, 1, 50, 100}, {2, 1, 50, 100}};
  for (const Case& c : cases) {
    DB_QUERYINFO q{};
    // Limit and offset are the same in each case, so the flag alone decides: at 0 the copy must
    // hold 0 and 0, not the 50 and 100 given here.
    q.paginate = c.paginate, q.row_limit = 50, q.row_offset = 100;
    QueryText t;
    vyr::common::db_query_text_copy(q, &t);
    EXPECT_EQ(t.paginate, c.want_paginate) << c.paginate;
    EXPECT_EQ(t.row_limit, c.want_limit) << c.paginate;
    EXPECT_EQ(t.row_offset, c.want_offset) << c.paginate;
    EXPECT_TRUE(t.tables.empty() && t.columns.empty() && t.joins.empty());
  }
}

}  // namespace

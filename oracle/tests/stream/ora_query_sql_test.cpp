// The pieces of a layer query's SELECT: the client's WHERE text and its ORDER BY split,
// the engine's conditions after it, shape types, row locks, joins and the aliases of
// versioned tables; a whole statement of them goes through the Oracle grammar.
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_query_sql.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace ora_query_sql_test {

using namespace vyr::ora;
using vyr::ora::testing::w;

std::string n(const std::u16string& s) { return vyr::core::utf16_to_utf8(s); }

TEST(OraQuerySql, ClientWhereAndOrderBy) {
  struct Case {
    const char* where;  // null: none
    int rc;
    const char* condition;
    const char* order_by;
  } cases[] = {
      {"  where a = 1 ORDER BY b", 0, "a = 1", "ORDER BY b"},
      {"WHERE\ta = 1", 0, "a = 1", ""},
      {"name = 'x' order by name desc", 0, "name = 'x'", "order by name desc"},
      // A quote or a parenthesis after the ORDER BY keeps it inside the condition.
      {"a = 1 ORDER BY f(b)", 0, "a = 1 ORDER BY f(b)", ""},
      {"(a = 1 ORDER BY b)", 0, "(a = 1 ORDER BY b)", ""},
      {"a = 'b ORDER BY c'", 0, "a = 'b ORDER BY c'", ""},
      {"a = 1 ORDER BY b ORDER BY c", 0, "a = 1 ORDER BY b", "ORDER BY c"},
      {nullptr, 0, "", ""},
      {"   ", 0, "", ""},
      // What would reach past the parentheses the engine puts around it is refused.
      {"1=1) OR (1=1", QO_SQL_SYNTAX_ERROR, "", ""},
      {"a = 1; DROP TABLE t", QO_SQL_SYNTAX_ERROR, "", ""},
      {"a = 1 -- the rest", QO_SQL_SYNTAX_ERROR, "", ""},
      {"a = 'open", QO_SQL_SYNTAX_ERROR, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where ? c.where : "null");
    OraWhereParts parts;
    const std::u16string text = c.where ? w(c.where) : std::u16string();
    EXPECT_EQ(db_query_split_where(c.where ? text.c_str() : nullptr, &parts), c.rc);
    EXPECT_EQ(n(parts.condition), c.condition);
    EXPECT_EQ(n(parts.order_by), c.order_by);
  }
}

TEST(OraQuerySql, EngineConditionsFollowTheClientsInTheirParentheses) {
  OraWhereParts client;
  ASSERT_EQ(db_query_split_where(u"a = 1 OR b = 2 ORDER BY c", &client), 0);
  const std::vector<std::u16string> conditions = {
      db_query_log_condition(u"SCOTT.ROADS.OBJECTID"), db_query_keyset_condition(u"KEY_ID", u"ROADS.CODE"),
      db_query_row_lock_condition(0x20, u"VYR.ROW_LOCKS_7", u"SCOTT.ROADS.OBJECTID"), u"", u"kwx_to_date = :max_date"};
  EXPECT_EQ(n(S_build_where_clause(client, conditions)),
            " WHERE (a = 1 OR b = 2) AND (LF_.vyr_row_id = SCOTT.ROADS.OBJECTID) AND (KS.KEY_ID = ROADS.CODE)"
            " AND (EXISTS (SELECT row_id FROM VYR.ROW_LOCKS_7 WHERE row_id = SCOTT.ROADS.OBJECTID AND user_name ="
            " :lock_user)) AND kwx_to_date = :max_date ORDER BY c");
  EXPECT_EQ(n(S_build_where_clause(OraWhereParts{}, {u"(LF_.vyr_row_id = T.R)"})), " WHERE (LF_.vyr_row_id = T.R)");
  EXPECT_EQ(n(S_build_where_clause(OraWhereParts{}, {})), "");
}

TEST(OraQuerySql, ShapeTypesRowLocksAndJoins) {
  struct Entity {
    int32_t flags;
    const char* want;
  } entities[] = {
      {0x2 | 0x10, "S.ENTITY = 1 OR S.ENTITY = 257 OR S.ENTITY = 8 OR S.ENTITY = 264"},
      {0x2 | 0x10 | 0x40000, "S.ENTITY = 1 OR S.ENTITY = 8"},
      {0x4 | 0x8, "S.ENTITY = 2 OR S.ENTITY = 258 OR S.ENTITY = 4 OR S.ENTITY = 260"},
      {0x40000, ""},
  };
  for (const Entity& e : entities) EXPECT_EQ(n(S_entity_condition(u"S.ENTITY", e.flags)), e.want) << e.flags;

  const std::string locked = "SELECT row_id FROM L WHERE row_id = T.R";
  struct Lock {
    int32_t flags;
    std::string want;
  } locks[] = {
      {0x20, "(EXISTS (" + locked + " AND user_name = :lock_user))"},
      {0x40, "(EXISTS (" + locked + " AND user_name != :lock_user))"},
      {0x60, "(EXISTS (" + locked + "))"},
      {0x80, "(NOT EXISTS (" + locked + "))"},
      {0xa0, "(EXISTS (" + locked + " AND user_name = :lock_user) OR NOT EXISTS (" + locked + "))"},
      {0xe0, ""},  // every row: no filter
      {0x1, ""},
  };
  for (const Lock& l : locks) EXPECT_EQ(n(db_query_row_lock_condition(l.flags, u"L", u"T.R")), l.want) << l.flags;

  struct Join {
    int32_t kind;
    const char* hint;
    const char* want;
  } joins[] = {{1, "", " INNER JOIN "},
               {2, "/*+ USE_NL */", " LEFT OUTER /*+ USE_NL */ JOIN "},
               {3, "", " RIGHT OUTER JOIN "},
               {4, "", " FULL OUTER JOIN "},
               {5, "ignored", " CROSS JOIN "},
               {6, "", ""}};
  for (const Join& j : joins) {
    std::u16string sql = u"A";
    S_append_join_kind(j.kind, w(j.hint), &sql);
    EXPECT_EQ(n(sql), std::string("A") + j.want) << j.kind;
  }
}

// The shape-type filter goes with the engine's conditions: it holds for the client's
// whole condition (an OR in it stays inside its parentheses) and before a split ORDER
// BY; without a layer, flags or a shape type among them it adds nothing.
TEST(OraQuerySql, ShapeTypeFilterJoinsTheEngineConditions) {
  struct Case {
    const char* client;
    const char* column;
    int32_t flags;
    const char* want;
  } cases[] = {
      {"a = 1 OR b = 2 ORDER BY c", "R.SHAPE", 0x2,
       " WHERE (a = 1 OR b = 2) AND (R.SHAPE.ENTITY = 1 OR R.SHAPE.ENTITY = 257) ORDER BY c"},
      {"", "R.SHAPE", 0x10 | 0x40000, " WHERE (R.SHAPE.ENTITY = 8)"},
      {"a = 1", "", 0x2, " WHERE (a = 1)"},
      {"a = 1", "R.SHAPE", 0x40000, " WHERE (a = 1)"},
      {"a = 1", "R.SHAPE", -2, " WHERE (a = 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.client) + " / " + c.column + " / " + std::to_string(c.flags));
    OraWhereParts client;
    ASSERT_EQ(db_query_split_where(w(c.client).c_str(), &client), 0);
    std::vector<std::u16string> conditions;
    S_add_entity_filter(w(c.column), c.flags, &conditions);
    EXPECT_EQ(n(S_build_where_clause(client, conditions)), c.want);
  }
}

// The one join walk of the FROM lists: separators between joins, a join going on from
// the one before, the "," of a join of no kind, no ON condition for a cross join or
// none, literals passed on, and unbalanced fragments refused before anything is written
// for them. Items are written bracketed, left sides marked, conditions rewritten.
TEST(OraQuerySql, JoinListWalk) {
  using J = OraQueryJoin;
  constexpr int32_t T = DB_JOIN_ITEM_TABLE, L = DB_JOIN_ITEM_LITERAL, N = DB_JOIN_ITEM_NONE;
  struct Case {
    const char* what;
    std::vector<J> joins;
    int rc;
    const char* want;
  } cases[] = {
      {"inner", {J{T, u"A", 1, u"", u"ON A.K = B.K", T, u"B"}}, 0, "[<A>] INNER JOIN [B] on A.K = B.K"},
      {"a comment for a keyword", {J{T, u"A", 1, u"/*+ X */", u"ON A.K = B.K", T, u"B"}}, QO_SQL_SYNTAX_ERROR,
       "[<A>]"},
      {"continued from the one before",
       {J{T, u"A", 2, u"", u"ON A.K = B.K", T, u"B"}, J{N, u"", 3, u"", u"ON B.K = C.K", T, u"C"}}, 0,
       "[<A>] LEFT OUTER JOIN [B] on A.K = B.K RIGHT OUTER JOIN [C] on B.K = C.K"},
      {"two lists", {J{T, u"A", 4, u"", u"ON A.K = B.K", T, u"B"}, J{T, u"C", 5, u"", u"ON ignored", T, u"D"}}, 0,
       "[<A>] FULL OUTER JOIN [B] on A.K = B.K;[<C>] CROSS JOIN [D]"},
      {"no kind", {J{T, u"A", 0, u"", u"ON ignored", T, u"B"}}, 0, "[<A>],[B]"},
      {"literal", {J{L, u"(SELECT 1 K FROM DUAL) D", 1, u"", u"ON D.K = B.K", T, u"B"}}, 0,
       "[<(SELECT 1 K FROM DUAL) D>] INNER JOIN [B] on D.K = B.K"},
      {"unbalanced literal", {J{L, u"(SELECT 1", 1, u"", u"ON 1 = 1", T, u"B"}}, QO_SQL_SYNTAX_ERROR, ""},
      {"unbalanced condition", {J{T, u"A", 1, u"", u"ON (A.K = B.K", T, u"B"}}, QO_SQL_SYNTAX_ERROR,
       "[<A>] INNER JOIN [B]"},
  };
  OraJoinListWriter writer;
  writer.separator = u";";
  writer.item = [](int32_t, const std::u16string& item, bool left, std::u16string* sql) {
    *sql += left ? u"[<" + item + u">]" : u"[" + item + u"]";
    return 0;
  };
  writer.condition = [](std::u16string* c) {
    c->replace(0, 2, u"on");
    return 0;
  };
  for (const Case& c : cases) {
    std::u16string sql;
    EXPECT_EQ(S_make_join_list(c.joins, writer, &sql), c.rc) << c.what;
    EXPECT_EQ(n(sql), c.want) << c.what;
  }
}

TEST(OraQuerySql, VersionedTableQualifiers) {
  const std::vector<OraVersionedTable> one = {{u"SCOTT.T", u"V__7"}};
  const std::vector<OraVersionedTable> two = {{u"SCOTT.T", u"V__1"}, {u"OTHER.T", u"V__2"}, {u"roads", u"V__3"}};
  struct Case {
    const std::vector<OraVersionedTable>* tables;
    const char* text;
    const char* want;
  } cases[] = {
      {&one, "t.a = 1 AND x.t.b = 2", "V__7.a = 1 AND x.t.b = 2"},  // after a dot: another table's
      {&one, "SCOTT.T.A = 1", "V__7.A = 1"},
      {&one, "scott.t.a = t.b", "V__7.a = V__7.b"},
      {&one, "MYT.a = 1 AND T_.a = 2", "MYT.a = 1 AND T_.a = 2"},  // a longer name is another table
      {&one, "t.a = 't.a' AND \"t\".a = 1", "V__7.a = 't.a' AND \"t\".a = 1"},
      {&one, "ORDER BY t.name", "ORDER BY V__7.name"},
      // T is shared: only the owner-qualified forms name one table.
      {&two, "t.a = 1 AND scott.t.b = 2 AND other.T.c = 3 AND roads.d = 4",
       "t.a = 1 AND V__1.b = 2 AND V__2.c = 3 AND V__3.d = 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::u16string text = w(c.text);
    ASSERT_EQ(db_sql_qualify_versioned_tables(u"SCOTT", *c.tables, &text), 0);
    EXPECT_EQ(n(text), c.want);
  }
  EXPECT_EQ(db_sql_find_owner_prefix(u"SCOTT", u"where scott.roads.a = 1"), 6);
  EXPECT_EQ(db_sql_find_owner_prefix(u"SCOTT", u"where roads.a = 1"), -1);
}

using OraQueryStatementTest = vyr::ora::testing::OraInstanceTest;

TEST_F(OraQueryStatementTest, AssembledStatementIsOracle) {
  OraWhereParts client;
  ASSERT_EQ(db_query_split_where(u"where NAME LIKE 'M%' ORDER BY NAME", &client), 0);
  const std::u16string sql =
      u"SELECT SCOTT.ROADS.NAME, SCOTT.ROADS.OBJECTID FROM " + db_query_log_from(u"VYR.LOG_DATA_3", true) +
      db_query_keyset_from(u"KEY_ID", u"VYR.KEYSETS_12") + u"SCOTT.ROADS" +
      S_build_where_clause(client, {db_query_log_condition(u"SCOTT.ROADS.OBJECTID"),
                                   db_query_keyset_condition(u"KEY_ID", u"SCOTT.ROADS.CODE"),
                                   db_query_row_lock_condition(0xa0, u"VYR.ROW_LOCKS_7", u"SCOTT.ROADS.OBJECTID"),
                                   u"(" + S_entity_condition(u"SCOTT.ROADS.SHAPE.ENTITY", 0x2) + u")"});
  const std::string text = n(sql);
  script.expect(text.c_str());
  ASSERT_EQ(prepare(text.c_str()), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_query_sql_test

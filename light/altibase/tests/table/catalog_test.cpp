// The Altibase table catalogue through the scripted driver: listings under the
// visibility rule, indexes with their order and uniqueness, the owner without a query,
// a view's text in pieces, and a table's metadata with defaults, unique, autoincrement
// and key columns.
#include <cstdlib>
#include <string>

#include "../ab_scripted.h"
#include "stream/ab_stream.h"
#include "tables/ab_table.h"

namespace {

using abtest::N;

// Expects the aliases u and t from the text placed before it. The NOT IN test is joined by AND to
// the whole group of alternatives, so SYSTEM_ and STO stay out even for SYS. Within the group one
// match is enough: the user's own table, a system grant, being SYS, or a grant on that object.
const std::string kVisible =
    " WHERE  u.user_name NOT IN ('SYSTEM_','STO') AND        (u.user_id = USER_ID() OR         EXISTS (SELECT "
    "priv_id                  FROM   system_.sys_grant_system_                 WHERE  priv_id = 224 AND         "
    "               grantee_id = USER_ID()) OR         USER_NAME() = 'SYS' OR         EXISTS (SELECT priv_id      "
    "           FROM   system_.sys_grant_object_                 WHERE  priv_id = 107 AND                        "
    "grantee_id = USER_ID() AND                        obj_id = t.table_id AND                        obj_type IN "
    "('T','V')))";
// Supplies the alias t, which the visibility rule and the geometry join both use, so it must come
// ahead of them. It admits tables and views only.
const std::string kTablesOfUsers =
    "        INNER JOIN        (SELECT table_name,table_id,user_id         FROM   system_.sys_tables_          "
    "WHERE table_type IN ('T','V')) t        ON (u.user_id = t.user_id)";
// The outer join keeps tables that have no such column, with a null column name, and repeats a
// table once for each column it has. The flag filters below test that null.
const std::string kGeometryColumns =
    "        LEFT OUTER JOIN        (SELECT column_name,table_id         FROM   system_.sys_columns_          WHERE "
    " data_type = 10003) c        ON (t.table_id = c.table_id)";
// Takes owner, table and column, in that order. The metadata test uses it to learn the kind of the
// shape column.
constexpr const char* kColumnCommentSql =
    " SELECT comments FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) AND "
    "       column_name = UPPER(?)";

// Adds no stream: the tests call the table functions directly on the instance that open_ready
// leaves.
class AbCatalog : public abtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    inst_->server_config = &config_;
  }
  // Frees the strings first, then the array that holds them. A null list is accepted, and so is a
  // null entry, as for a table without a geometry column.
  static void free_list(int32_t count, VYRWCHAR** list) {
    for (int32_t i = 0; list && i < count; ++i) std::free(list[i]);
    std::free(list);
  }
};

TEST_F(AbCatalog, ListingsAreTheVisibleTablesAndEveryGeometryColumn) {
  // The plain listing has no geometry join, so each table comes once and no column name is
  // selected.
  odbc_.expect((" SELECT u.user_name,t.table_name FROM   system_.sys_users_ u" + kTablesOfUsers + kVisible +
                " ORDER BY 1,2")
                   .c_str());
  odbc_.row({"EDITOR1", "ROADS"});
  odbc_.row({"OWNER2", "PARKS"});
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_table_list(inst_, 0, nullptr, &count, &names), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(N(names[0]), "EDITOR1.ROADS");
  EXPECT_EQ(N(names[1]), "OWNER2.PARKS");
  free_list(count, names);

  struct Case {
    int32_t flags;
    // The two bits choose opposite halves: 0x4 keeps tables without a geometry column, 0x8 those
    // with one. Both together, 0xc, ask for everything, so no condition is added.
    const char* suffix;
  } cases[] = {{0x4, " AND c.column_name IS NULL "}, {0x8, " AND c.column_name IS NOT NULL "}, {0xc, ""}};
  for (const Case& c : cases) {
    odbc_.expect((" SELECT u.user_name,t.table_name,c.column_name FROM   system_.sys_users_ u" + kTablesOfUsers +
                  kGeometryColumns + kVisible + c.suffix + " ORDER BY 1,2,3 ")
                     .c_str());
    // The same rows are scripted for each flag, because the filtering is the server's work. What
    // differs between the cases is the SQL text that must be sent.
    odbc_.row({"EDITOR1", "ROADS", "AXIS"});
    odbc_.row({"EDITOR1", "ROADS", "SHAPE"});
    odbc_.row({"OWNER2", "PARKS", nullptr});
    VYRWCHAR** columns = nullptr;
    int32_t* kinds = nullptr;
    ASSERT_EQ(DB_table_list_tables(inst_, c.flags, &count, &names, &columns, &kinds), 0) << c.flags;
    ASSERT_EQ(count, 3);
    // ROADS has two geometry columns, AXIS and SHAPE, so its name fills entries 0 and 1 of the
    // list.
    EXPECT_EQ(N(names[1]), "EDITOR1.ROADS") << "one row per geometry column";
    EXPECT_EQ(N(columns[1]), "SHAPE");
    EXPECT_EQ(kinds[0], 13);
    EXPECT_EQ(columns[2], nullptr);
    // A table without a geometry column keeps its place in all three arrays, with a null column
    // and the kind -1.
    EXPECT_EQ(kinds[2], -1);
    free_list(count, names);
    free_list(count, columns);
    std::free(kinds);
  }
  // The count and name pointers are valid here, but the column and kind outputs are null, and the
  // call is refused.
  EXPECT_EQ(DB_table_list_tables(inst_, 0x1, &count, &names, nullptr, nullptr), QO_INVALID_POINTER);
}

TEST_F(AbCatalog, IndexesKeepTheirColumnOrderDirectionAndUniqueness) {
  odbc_.expect(
      "SELECT i.index_name,c.column_name,i.is_unique,ic.sort_order FROM   system_.sys_users_ u       INNER JOIN       "
      "system_.sys_tables_ t       ON (u.user_id = t.user_id)       INNER JOIN       system_.sys_indices_ i       ON "
      "(t.table_id = i.table_id)       INNER JOIN       system_.sys_index_columns_ ic       ON (i.index_id = "
      "ic.index_id)       INNER JOIN       system_.sys_columns_ c       ON (ic.column_id = c.column_id) WHERE  "
      "u.user_name = UPPER(?) AND       t.table_name = UPPER(?) ORDER BY i.index_name,ic.index_col_order");
  // The test passes only "roads": the missing owner becomes the connected user and the table name
  // is sent in upper case.
  odbc_.binds({"EDITOR1", "ROADS"});
  // One row per index column. The ordering puts the rows of an index next to each other, so these
  // three become two descriptions, the first with two columns.
  odbc_.row({"ROADS_IX", "NAME", "F", "A"});
  odbc_.row({"ROADS_IX", "SEEN", "F", "D"});
  odbc_.row({"ROADS_PK", "ID", "T", "A"});
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  ASSERT_EQ(DB_table_describe_indexes(inst_, u"roads", &count, &list), 0);
  // The log also holds earlier executes, so only the text from the last first parameter onwards is
  // compared.
  EXPECT_EQ(odbc_.params_log().substr(odbc_.params_log().rfind("1=")), "1=EDITOR1;2=ROADS;\n");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(N(list[0].index_name), "ROADS_IX");
  EXPECT_EQ(list[0].unique, 0);
  ASSERT_EQ(list[0].column_count, 2);
  EXPECT_EQ(N(list[0].column_names[1]), "SEEN");
  // The letters become numbers: sort order "A" is 1 and "D" is 0, just as uniqueness "T" is 1 and
  // "F" is 0.
  EXPECT_EQ(list[0].sort_orders[0], 1);
  EXPECT_EQ(list[0].sort_orders[1], 0) << "a descending column";
  EXPECT_EQ(list[1].unique, 1);
  vyr::altibase::db_free_index_descriptions(count, list);
}

TEST_F(AbCatalog, OwnerIsTheNamesOwnerPartUpperCasedWithoutAQuery) {
  VYRWCHAR owner[33] = {};
  // With no owner in the name, the connected user is the answer.
  ASSERT_EQ(DB_table_get_owner(inst_, u"roads", owner), 0);
  EXPECT_EQ(N(owner), "EDITOR1");
  // Quotes do not protect the case here: the owner part is raised to upper case and keeps its
  // quotes.
  ASSERT_EQ(DB_table_get_owner(inst_, u"\"owner2\".roads", owner), 0);
  EXPECT_EQ(N(owner), "\"OWNER2\"");
  // Checked after both calls, so neither the default owner nor the quoted one cost a query.
  EXPECT_EQ(odbc_.counts().executes, 1) << "only the open's own query ran";
}

TEST_F(AbCatalog, ViewTextIsItsPiecesInOrderAndAMissingViewIsRefused) {
  const char* sql =
      " SELECT v.parse FROM   system_.sys_users_ u        INNER JOIN        system_.sys_tables_ t        ON (u.user_id "
      "= t.user_id)        INNER JOIN        system_.sys_view_parse_ v        ON (t.table_id = v.view_id) WHERE  "
      "u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        t.table_type = 'V' ORDER BY v.seq_no";
  odbc_.expect(sql);
  odbc_.binds({"OWNER2", "V1"});
  odbc_.column("PARSE", SQL_VARCHAR, 100, 0, true);
  // The pieces are joined with nothing between them. The blank after the comma belongs to this
  // piece, and trimming it would damage the view's text.
  odbc_.row({"CREATE VIEW V1 AS SELECT ID, "});
  odbc_.row({"NAME FROM ROADS"});
  VYRWCHAR* text = nullptr;
  // Keeps a setting in the tester's own environment from influencing the text compared below.
  unsetenv("VYRPRETTYSQL");
  ASSERT_EQ(DB_table_get_view_definition(inst_, u"owner2.v1", &text), 0);
  EXPECT_EQ(N(text), "CREATE VIEW V1 AS SELECT ID, NAME FROM ROADS");
  std::free(text);
  // The same query with no rows scripted: a view without any text piece is reported as not
  // existing.
  odbc_.expect(sql);
  odbc_.binds({"OWNER2", "NOPE"});
  // The earlier text has been freed, so the pointer is cleared. It must still be null after the
  // refusal.
  text = nullptr;
  EXPECT_EQ(DB_table_get_view_definition(inst_, u"owner2.nope", &text), QO_VIEW_NOEXIST);
  EXPECT_EQ(text, nullptr);
}

TEST(AbDefaults, QuotedDefaultsAreUnquoted) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"'abc'", "abc"}, {u"'it''s'", "it's"}, {u"''", ""}, {u"SYSDATE", "SYSDATE"}, {u"42", "42"}};
  for (const auto& [in, out] : cases) {
    // The function rewrites its argument in place, so it needs a writable copy of the literal.
    // Unquoting only shortens the text: 'it''s' has 7 characters and ends as 4.
    std::u16string text(in);
    vyr::altibase::S_unquote_default_value(text.data());
    // Read through c_str so that the comparison stops at the new terminator. The string object
    // still has its old length.
    EXPECT_EQ(N(text.c_str()), out);
  }
}

// All parts of a table's metadata: the view test, its columns (the shape column's kind
// from its comment), defaults unquoted, a unique column, the autoincrement column by its
// marker, and a two-column key stored at positions 0 and 1.
TEST_F(AbCatalog, MetadataOfAllPartsReadsEveryCatalogue) {
  odbc_.expect(
      " SELECT COUNT(*) FROM   system_.sys_tables_ t        INNER JOIN        system_.sys_users_ u        ON (t.user_id "
      "= u.user_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        t.table_type = 'V'");
  odbc_.binds({"EDITOR1", "ROADS"});
  odbc_.column("N", SQL_INTEGER, 10, 0, false);
  // A count of 0 views with this name makes it a table, hence is_view 0 below.
  odbc_.row({"0"});
  // Only columns are scripted and no rows: the column list comes from the description of this
  // result, not from data.
  odbc_.expect("SELECT * FROM EDITOR1.ROADS");
  odbc_.column("ID", SQL_INTEGER, 10, 0, false);
  odbc_.column("NAME", SQL_VARCHAR, 40, 0, true);
  odbc_.column("SHAPE", AB_SQL_GEOMETRY, 0, 0, true);
  odbc_.expect(kColumnCommentSql);
  odbc_.binds({"EDITOR1", "ROADS", "SHAPE"});
  // The comment stored for the shape column decides its flags. LINESTRING gives the 4 checked
  // below.
  odbc_.row({"LINESTRING"});
  odbc_.expect(
      " SELECT c.column_name,c.default_val FROM   system_.sys_columns_ c        INNER JOIN        system_.sys_tables_ "
      "t        ON (c.table_id = t.table_id)        INNER JOIN        system_.sys_users_ u        ON (c.user_id = "
      "u.user_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        c.default_val IS NOT "
      "NULL");
  odbc_.binds({"EDITOR1", "ROADS"});
  // Matched to its column by name. The value arrives as the catalogue stores it, with outer quotes
  // and a doubled inner one, and ends as it's.
  odbc_.row({"NAME", "'it''s'"});
  odbc_.expect(
      " SELECT c.column_name FROM   system_.sys_users_ u        INNER JOIN        system_.sys_tables_ t        ON "
      "(u.user_id = t.user_id)        INNER JOIN        system_.sys_indices_ i        ON (t.table_id = i.table_id)    "
      "    INNER JOIN        system_.sys_index_columns_ ic        ON (i.index_id = ic.index_id)        INNER JOIN     "
      "   system_.sys_columns_ c        ON (ic.column_id = c.column_id) WHERE  u.user_name = UPPER(?) AND        "
      "t.table_name = UPPER(?) AND        i.is_unique = 'T' AND i.column_cnt = 1");
  odbc_.binds({"EDITOR1", "ROADS"});
  // The query asks for unique indexes of one column only. ID qualifies, while NAME, which is
  // unique only together with ID in the key, would not.
  odbc_.row({"ID"});
  odbc_.expect(
      " SELECT column_name FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) "
      "AND        comments = ?");
  odbc_.binds({"EDITOR1", "ROADS", "Tulo auto-incrementing"});
  odbc_.row({"ID"});
  odbc_.expect(
      " SELECT co.constraint_name,c.column_name,ic.index_col_order FROM   system_.sys_users_ u        INNER JOIN      "
      "  system_.sys_tables_ t        ON (u.user_id = t.user_id)        INNER JOIN        system_.sys_constraints_ co "
      "       ON (t.table_id = co.table_id)        INNER JOIN        system_.sys_index_columns_ ic        ON "
      "(co.index_id = ic.index_id)        INNER JOIN        system_.sys_columns_ c        ON (ic.column_id = "
      "c.column_id) WHERE  u.user_name = UPPER(?) AND        t.table_name = UPPER(?) AND        co.constraint_type = "
      "3 ORDER BY ic.index_col_order");
  odbc_.binds({"EDITOR1", "ROADS"});
  odbc_.column("K", SQL_VARCHAR, 40, 0, false);
  odbc_.column("C", SQL_VARCHAR, 40, 0, false);
  odbc_.column("P", SQL_INTEGER, 10, 0, false);
  // The constraint's name repeats on each row but is kept once. The third value gives the column's
  // place in the key, so ID comes before NAME.
  odbc_.row({"ROADS_PK", "ID", "0"});
  odbc_.row({"ROADS_PK", "NAME", "1"});
  DB_TABLE_METADATA m{};
  ASSERT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"roads", 0x1e, &m), 0);
  // Searched for and not compared whole, because the log holds the parameters of all the queries
  // this one call makes.
  EXPECT_NE(odbc_.params_log().find("1=EDITOR1;2=ROADS;3=Tulo auto-incrementing;"), std::string::npos);
  EXPECT_EQ(m.is_view, 0);
  EXPECT_EQ(m.privileges, 30) << "the owner holds every right without a query";
  ASSERT_EQ(m.column_count, 3);
  EXPECT_EQ(m.columns[0].unique, 1);
  EXPECT_EQ(m.columns[0].serial, 1);
  EXPECT_EQ(N(m.columns[1].default_text), "it's");
  EXPECT_EQ(m.columns[1].serial, 0);
  EXPECT_EQ(m.columns[2].shape_flags, 4);
  EXPECT_EQ(m.columns[2].spatial_kind, 13);
  EXPECT_EQ(m.pk_column_count, 2);
  EXPECT_EQ(N(m.pk_columns[1]), "NAME");
  EXPECT_EQ(N(m.pk_constraint), "ROADS_PK");
  // The caller owns the result: each column's default text goes first, since it can be reached
  // only through the column array freed next.
  for (int32_t i = 0; i < m.column_count; ++i) std::free(m.columns[i].default_text);
  std::free(m.columns);
  std::free(m.pk_columns);
}

}  // namespace

// The SQL of XPath searches run on the real server over small index tables the test
// fills: each form selects exactly the documents it should.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_db.h"
#include "xml/pg_xpath_sql.h"
#include "xpath_trees.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// Builds three small documents in a schema of its own and runs the generated XPath subqueries
// against them, so a query is judged by the ids it selects and not by its wording. Each document
// has a title as text, a price as a number and an isbn as a string, all under index 9. A row of
// the test becomes a parse tree, then SQL, then the condition of a query on the document table
// whose ids are compared.
class XPathSqlOnPostgres : public EngineDbTest<0> {
 protected:
  void SetUp() override {
    // The base goes first here and last in TearDown, so the schema is made and dropped while the
    // base fixture is in place.
    EngineDbTest::SetUp();
    // Three documents: their tag values, their text, and the tags of the index.
    ASSERT_EQ("", q("CREATE SCHEMA xq; "
                    "CREATE TABLE xq.tags (index_id integer, tag_id integer, tag_name varchar(1024), tag_alias integer); "
                    "INSERT INTO xq.tags VALUES (9, 1, '/book/title', 1), (9, 2, '/book/price', 2), (9, 3, '/book/@isbn', 3); "
                    "CREATE TABLE xq.doc (vyr_xml_id integer, xml_doc_val text, vectors tsvector); "
                    "INSERT INTO xq.doc (vyr_xml_id, xml_doc_val) VALUES (1, 'Rivers of stone'), (2, 'Les mots'), "
                    "(3, 'Stone age'); "
                    "UPDATE xq.doc SET vectors = to_tsvector(xml_doc_val); "
                    "CREATE TABLE xq.idx (vyr_xml_id integer, tag_id integer, double_tag double precision, "
                    "string_tag varchar(256), text_tag text, vectors tsvector); "
                    "INSERT INTO xq.idx (vyr_xml_id, tag_id, double_tag, string_tag, text_tag) VALUES "
                    "(1, 1, NULL, NULL, 'Rivers of stone'), (1, 2, 12.5, NULL, NULL), (1, 3, NULL, 'A-1', NULL), "
                    "(2, 1, NULL, NULL, 'Les mots'), (2, 2, 3, NULL, NULL), (2, 3, NULL, 'B-2', NULL), "
                    "(3, 1, NULL, NULL, 'Stone age'), (3, 2, 20, NULL, NULL), (3, 3, NULL, 'O''Brien', NULL); "
                    "UPDATE xq.idx SET vectors = to_tsvector(text_tag)"));
  }
  void TearDown() override {
    // CASCADE is needed because the schema still holds its three tables.
    q("DROP SCHEMA xq CASCADE");
    EngineDbTest::TearDown();
  }
};

TEST_F(XPathSqlOnPostgres, EachFormSelectsItsDocuments) {
  // The order is index rows, tag names, documents; the builder picks the table by position, not by
  // name.
  const XPathSqlTables tables{u"xq.idx", u"xq.tags", u"xq.doc"};
  struct Case {
    const char* what;
    // The outer list holds the steps of the path, the inner one the predicates of a step. A
    // predicate carries the connector to the next one in its own step.
    std::vector<std::vector<Pred>> nodes;
    // Connectors between steps, so the list is empty when there is a single step.
    std::vector<int32_t> connectors;
    // Ascending ids joined by commas, as string_agg returns them. With prices 12.5, 3 and 20, the
    // condition over 15 or under 5 gives "2,3". In the last row, live operators would match all
    // three titles, while plain words need both stone and rivers and leave "1".
    const char* ids;
  } cases[] = {
      {"a string", {{{u"/book", u"isbn", u"a-1", XPATH_VALUE_STRING, XPATH_OP_EQ, XPATH_NONE, true}}}, {}, "1"},
      {"a string with a quote, contained",
       {{{u"/book", u"isbn", u"o'b", XPATH_VALUE_STRING, XPATH_OP_CONTAINS, XPATH_NONE, true}}}, {}, "3"},
      {"a different string", {{{u"/book", u"isbn", u"A-1", XPATH_VALUE_STRING, XPATH_OP_NE, XPATH_NONE, true}}}, {}, "2,3"},
      {"a number", {{{u"/book", u"price", u"10", XPATH_VALUE_NUMBER, XPATH_OP_GT}}}, {}, "1,3"},
      {"numbers of one tag, or",
       {{{u"/book", u"price", u"15", XPATH_VALUE_NUMBER, XPATH_OP_GT, XPATH_OR},
         {u"/book", u"price", u"5", XPATH_VALUE_NUMBER, XPATH_OP_LT}}},
       {},
       "2,3"},
      {"a word", {{{u"/book", u"title", u"stone", XPATH_VALUE_TEXT, XPATH_OP_EQ}}}, {}, "1,3"},
      {"two words", {{{u"/book", u"title", u"rivers stone", XPATH_VALUE_TEXT, XPATH_OP_EQ}}}, {}, "1"},
      {"words of one tag, and",
       {{{u"/book", u"title", u"stone", XPATH_VALUE_TEXT, XPATH_OP_EQ, XPATH_AND},
         {u"/book", u"title", u"age", XPATH_VALUE_TEXT, XPATH_OP_EQ}}},
       {},
       "3"},
      {"a path from anywhere", {{{u"//title", u".", u"mots", XPATH_VALUE_TEXT, XPATH_OP_EQ}}}, {}, "2"},
      {"an alias", {{{u"/book", u"3", u"b-2", XPATH_VALUE_STRING, XPATH_OP_EQ, XPATH_NONE, false, true}}}, {}, "2"},
      {"the whole document without a word", {{{u"//*", u".", u"stone", XPATH_VALUE_TEXT, XPATH_OP_NE}}}, {}, "2"},
      {"the whole document as a string", {{{u"//*", u".", u"Les mots", XPATH_VALUE_STRING, XPATH_OP_EQ}}}, {}, "2"},
      {"two tags, and",
       {{{u"/book", u"isbn", u"A-1", XPATH_VALUE_STRING, XPATH_OP_NE, XPATH_AND, true},
         {u"/book", u"price", u"10", XPATH_VALUE_NUMBER, XPATH_OP_GT}}},
       {},
       "3"},
      {"two steps, or",
       {{{u"/book", u"isbn", u"A-1", XPATH_VALUE_STRING, XPATH_OP_EQ, XPATH_NONE, true}},
        {{u"/book", u"price", u"5", XPATH_VALUE_NUMBER, XPATH_OP_LT}}},
       {XPATH_OR},
       "1,2"},
      {"operators of the text-search grammar are words apart",
       {{{u"/book", u"title", u"stone | !rivers", XPATH_VALUE_TEXT, XPATH_OP_EQ}}}, {}, "1"},
  };
  for (const Case& c : cases) {
    Trees trees;
    std::u16string sql;
    // 9 is the index_id stored with the rows of xq.tags; another number would match no tag.
    ASSERT_EQ(0, db_generate_xpath_expr_sql(trees.build(c.nodes, c.connectors), tables, 9, &sql)) << c.what;
    const std::string text(sql.begin(), sql.end());
    // The generated text brings its own parentheses, so it can follow IN directly. IN also absorbs
    // an id that UNION ALL yields twice, and the ORDER BY keeps the joined list comparable.
    EXPECT_EQ(c.ids, q("SELECT string_agg(vyr_xml_id::text, ',' ORDER BY vyr_xml_id) FROM xq.doc WHERE vyr_xml_id IN" +
                       text))
        << c.what << "\n" << text;
  }
}

}  // namespace

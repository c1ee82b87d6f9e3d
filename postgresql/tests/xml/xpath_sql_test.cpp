// The SQL of XPath searches as the builder writes it (no server): one table of parse
// trees with their exact texts, the forms that have no SQL, and the text-search words.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/errors.h"
#include "xml/pg_xpath_sql.h"
#include "xpath_trees.h"

using namespace vyr::pg;
using vyr::pg::testing::Pred;
using vyr::pg::testing::Trees;

namespace {

using U = std::u16string;

// Narrows each UTF-16 unit to one char so that results can be compared with and printed as plain
// strings. That is exact for ASCII only, which is what the tables below use; a row with other
// characters would need a real conversion.
std::string N(const U& s) { return std::string(s.begin(), s.end()); }

// These names appear letter for letter in the expected statements below, both through the
// fragments of the first test and written out in the log-file one, so a change here must be made
// there too.
const XPathSqlTables kTables{u"o.vyr_xml_idx4", u"vyr.vyr_xml_index_tags", u"o.vyr_xml_doc4"};

// Runs the builder for index 9, which is where "index_id = 9" in the expected texts comes from.
// The text is returned even when the builder fails, so the result code has to be read as well.
std::string sql_of(XPATH_NODE* root, int* rc) {
  U out;
  *rc = db_generate_xpath_expr_sql(root, kTables, 9, &out);
  return N(out);
}

// Compares whole statements character by character, so doubled blanks and the choice between INNER
// JOIN and a comma join count. Number or text predicates on one tag merge into a single condition,
// predicates on different tags become subqueries joined by INTERSECT, and steps joined by or use
// UNION ALL. The VYR_XPATH aliases count up through the statement, so a second subquery ends in
// VYR_XPATH2.
TEST(XPathSql, TreesBecomeTheirSubqueries) {
  // Table names with the aliases the builder gives them. The document table has no alias, since
  // its conditions name the columns bare.
  const std::string x = "o.vyr_xml_idx4 x", t = "vyr.vyr_xml_index_tags t", doc = "o.vyr_xml_doc4";
  struct Case {
    const char* what;
    std::vector<std::vector<Pred>> nodes;
    std::vector<int32_t> connectors;
    std::string sql;
  } cases[] = {
      {"a string value",
       {{{u"/book", u"isbn", u"A-1", XPATH_VALUE_STRING, XPATH_OP_EQ, XPATH_NONE, true}}},
       {},
       " (SELECT vyr_xml_id FROM  (select vyr_xml_id from " + x + " INNER JOIN " + t +
           " ON x.tag_id = t.tag_id WHERE t.tag_name = '/book/@isbn' AND UPPER(x.string_tag) = UPPER('A-1') AND "
           "index_id = 9) VYR_XPATH1) "},
      {"a quote in a value is doubled",
       {{{u"/book", u"title", u"O'Brien", XPATH_VALUE_STRING, XPATH_OP_CONTAINS}}},
       {},
       " (SELECT vyr_xml_id FROM  (select vyr_xml_id from " + x + " INNER JOIN " + t +
           " ON x.tag_id = t.tag_id WHERE t.tag_name = '/book/title' AND UPPER(x.string_tag) LIKE UPPER('%O''Brien%') "
           "AND index_id = 9) VYR_XPATH1) "},
      {"a number",
       {{{u"/book", u"price", u"12.5", XPATH_VALUE_NUMBER, XPATH_OP_GT}}},
       {},
       " (SELECT vyr_xml_id FROM   (select vyr_xml_id from " + x + " ,  " + t +
           " WHERE x.tag_id = t.tag_id AND t.tag_name = '/book/price' AND  x.double_tag > (12.5) AND index_id = 9) "
           "VYR_XPATH1) "},
      {"a text value searches the words",
       {{{u"/book", u"title", u"rivers  stone ", XPATH_VALUE_TEXT, XPATH_OP_EQ}}},
       {},
       " (SELECT vyr_xml_id FROM  (select vyr_xml_id from " + x + " , " + t +
           " WHERE x.tag_id = t.tag_id AND t.tag_name = '/book/title' AND   x.vectors @@ to_tsquery('(rivers& stone )') "
           "AND index_id = 9) VYR_XPATH1) "},
      {"a path from anywhere",
       {{{u"//title", u".", u"x", XPATH_VALUE_STRING, XPATH_OP_NE}}},
       {},
       " (SELECT vyr_xml_id FROM  (select vyr_xml_id from " + x + " INNER JOIN " + t +
           " ON x.tag_id = t.tag_id WHERE t.tag_name like '%title' AND UPPER(x.string_tag) <> UPPER('x') AND "
           "index_id = 9) VYR_XPATH1) "},
      {"an alias number",
       {{{u"/book", u"3", u"x", XPATH_VALUE_STRING, XPATH_OP_EQ, XPATH_NONE, false, true}}},
       {},
       " (SELECT vyr_xml_id FROM  (select vyr_xml_id from " + x + " INNER JOIN " + t +
           " ON x.tag_id = t.tag_id WHERE t.tag_alias = 3 AND UPPER(x.string_tag) = UPPER('x') AND index_id = 9) "
           "VYR_XPATH1) "},
      {"the whole document's text",
       {{{u"//*", u".", u"stone", XPATH_VALUE_TEXT, XPATH_OP_NE}}},
       {},
       " (SELECT vyr_xml_id FROM  (select vyr_xml_id from " + doc +
           " WHERE NOT vectors @@ to_tsquery('(stone)')) VYR_XPATH1) "},
      {"the whole document's string",
       {{{u"//*", u".", u"a b", XPATH_VALUE_STRING, XPATH_OP_EQ}}},
       {},
       " (SELECT vyr_xml_id FROM  (select vyr_xml_id from " + doc + " WHERE xml_doc_val = 'a b') VYR_XPATH1) "},
      {"two numbers of one tag make one condition",
       {{{u"/book", u"price", u"3", XPATH_VALUE_NUMBER, XPATH_OP_GE, XPATH_OR},
         {u"/book", u"price", u"9", XPATH_VALUE_NUMBER, XPATH_OP_LT}}},
       {},
       " (SELECT vyr_xml_id FROM  (select vyr_xml_id from " + x + " , " + t +
           "  WHERE x.tag_id = t.tag_id AND  t.tag_name = '/book/price' AND ( x.double_tag >= (3) OR  x.double_tag < "
           "(9)) AND index_id = 9) VYR_XPATH1) "},
      {"two texts of one tag join their words",
       {{{u"/book", u"title", u"rivers", XPATH_VALUE_TEXT, XPATH_OP_EQ, XPATH_AND},
         {u"/book", u"title", u"stone", XPATH_VALUE_TEXT, XPATH_OP_EQ}}},
       {},
       " (SELECT vyr_xml_id FROM  (select vyr_xml_id from " + x + " , " + t +
           " WHERE x.tag_id = t.tag_id AND  t.tag_name = '/book/title' AND   x.vectors @@ to_tsquery('(rivers)&(stone)') "
           "AND index_id = 9) VYR_XPATH1) "},
      {"predicates of two tags intersect",
       {{{u"/book", u"isbn", u"A-1", XPATH_VALUE_STRING, XPATH_OP_EQ, XPATH_AND, true},
         {u"/book", u"price", u"3", XPATH_VALUE_NUMBER, XPATH_OP_GT}}},
       {},
       " (SELECT vyr_xml_id FROM  (select vyr_xml_id from " + x + " INNER JOIN " + t +
           " ON x.tag_id = t.tag_id WHERE t.tag_name = '/book/@isbn' AND UPPER(x.string_tag) = UPPER('A-1') AND "
           "index_id = 9) VYR_XPATH1 INTERSECT  SELECT vyr_xml_id FROM   (select vyr_xml_id from " + x + " ,  " + t +
           " WHERE x.tag_id = t.tag_id AND t.tag_name = '/book/price' AND  x.double_tag > (3) AND index_id = 9) "
           "VYR_XPATH2) "},
      {"two steps joined by or",
       {{{u"/book", u"isbn", u"A-1", XPATH_VALUE_STRING, XPATH_OP_EQ, XPATH_NONE, true}},
        {{u"/book", u"isbn", u"B-2", XPATH_VALUE_STRING, XPATH_OP_EQ, XPATH_NONE, true}}},
       {XPATH_OR},
       " (SELECT vyr_xml_id FROM  (select vyr_xml_id from " + x + " INNER JOIN " + t +
           " ON x.tag_id = t.tag_id WHERE t.tag_name = '/book/@isbn' AND UPPER(x.string_tag) = UPPER('A-1') AND "
           "index_id = 9) VYR_XPATH1 UNION ALL  SELECT vyr_xml_id FROM  (select vyr_xml_id from " + x +
           " INNER JOIN " + t + " ON x.tag_id = t.tag_id WHERE t.tag_name = '/book/@isbn' AND UPPER(x.string_tag) = "
           "UPPER('B-2') AND index_id = 9) VYR_XPATH2) "},
  };
  for (const Case& c : cases) {
    Trees trees;
    // A value that cannot pass for success. It is filled in by sql_of inside the first check, so
    // the check of rc has to come second.
    int rc = -999;
    EXPECT_EQ(c.sql, sql_of(trees.build(c.nodes, c.connectors), &rc)) << c.what;
    EXPECT_EQ(0, rc) << c.what;
  }
}

// Numbers and alias numbers go into the statement without quotes, as in "x.double_tag > (12.5)"
// and "t.tag_alias = 3". A value such as "1 OR 1=1" would therefore change the condition itself,
// and the builder must refuse it instead of quoting it.
TEST(XPathSql, FormsWithoutSqlAreRefused) {
  struct Case {
    const char* what;
    // Rows may stop early; the members left out take the defaults of Pred.
    Pred pred;
    // The code depends on what is wrong: a bad number value gives QO_FAILURE, while a bad alias
    // number gives QO_XML_VALIDATION_SCHEMA.
    int code;
  } cases[] = {
      {"no name", {u"/book", u"", u"x"}, QO_XML_VALIDATION_SCHEMA},
      {"a star that is not the whole document", {u"/book/*", u"t", u"x"}, QO_XML_VALIDATION_SCHEMA},
      {"a number that is not one", {u"/book", u"price", u"1 OR 1=1", XPATH_VALUE_NUMBER, XPATH_OP_GT}, QO_FAILURE},
      {"an alias that is not a number", {u"/book", u"3 OR 1=1", u"x", XPATH_VALUE_STRING, XPATH_OP_EQ, XPATH_NONE, false, true},
       QO_XML_VALIDATION_SCHEMA},
      {"no kind", {u"/book", u"t", u"x", XPATH_VALUE_NONE}, QO_FAILURE},
  };
  for (const Case& c : cases) {
    Trees trees;
    int rc = 0;
    // The tree has one step with one predicate and no connectors. Only the code matters here, so
    // the returned text is dropped.
    sql_of(trees.build({{c.pred}}), &rc);
    EXPECT_EQ(c.code, rc) << c.what;
  }
}

TEST(XPathSql, TextValuesBecomeWordLists) {
  struct Case {
    // The result keeps the length of the value. In a gap between two words the first character
    // becomes & and the others blanks, so "x & y" gives "x&  y". Leading and trailing gaps become
    // blanks only, because to_tsquery rejects an & that lacks a word on one side. Quotes,
    // parentheses, colons and stars count as gap characters too, which is why "it's" splits into
    // two words.
    U value, words;
  } cases[] = {
      {u"rivers  stone ", u"rivers& stone "},
      {u"a word", u"a&word"},
      {u" lead", u" lead"},
      {u"x & y | !z", u"x&  y&   z"},
      {u"it's (a):*", u"it&s& a   "},
  };
  for (const Case& c : cases) EXPECT_EQ(N(c.words), N(db_xpath_tsquery_text(c.value))) << N(c.value);
}

}  // namespace

namespace {

// The log-file form's statement of one predicate, as db_xpath_pred_sql writes it.
TEST(XPathLogfileSql, EachPredicateBecomesItsStatement) {
  // This form handles one predicate at a time and returns a bare select, without the outer
  // parentheses and VYR_XPATH alias of the subquery form.
  struct Case {
    const char* what;
    Pred pred;
    // When true, the statement also selects text_tag, ahead of the id, so that the stored text
    // comes back along with the word match.
    bool compare;
    const char* sql;
    bool whole;
  } cases[] = {
      {"a string", {u"/book", u"isbn", u"o'b", XPATH_VALUE_STRING, XPATH_OP_EQ, XPATH_NONE, true}, false,
       "select vyr_xml_id from o.vyr_xml_idx4 x INNER JOIN  vyr.vyr_xml_index_tags t on x.tag_id = t.tag_id  where "
       "t.tag_name = '/book/@isbn' AND UPPER(x.string_tag) = UPPER('o''b')  AND index_id = 9\n",
       false},
      {"a text compared whole", {u"/book", u"title", u"Stone age", XPATH_VALUE_TEXT, XPATH_OP_EQ}, true,
       "select text_tag,vyr_xml_id from o.vyr_xml_idx4 x INNER JOIN  vyr.vyr_xml_index_tags t on x.tag_id = t.tag_id "
       " where t.tag_name = '/book/title' AND x.vectors @@ to_tsquery('(Stone&age)')  AND index_id = 9\n",
       false},
      {"a path from anywhere, alone", {u"//year", u"", u""}, false,
       "select vyr_xml_id from o.vyr_xml_idx4 x INNER JOIN  vyr.vyr_xml_index_tags t on x.tag_id = t.tag_id  where "
       "t.tag_name like '%year'  AND index_id = 9\n",
       false},
      {"an alias", {u"/book", u"3", u"5", XPATH_VALUE_NUMBER, XPATH_OP_GE, XPATH_NONE, false, true}, false,
       "select vyr_xml_id from o.vyr_xml_idx4 x INNER JOIN  vyr.vyr_xml_index_tags t on x.tag_id = t.tag_id  where "
       "t.tag_alias = 3  AND x.double_tag >= (5)  AND index_id = 9\n",
       false},
      {"a number anywhere in the document", {u"//*", u".", u"10", XPATH_VALUE_NUMBER, XPATH_OP_LT}, false,
       "SELECT  vyr_xml_id FROM o.vyr_xml_idx4 x WHERE  x.double_tag < (10) ", true},
      {"a string as the whole document", {u"//*", u".", u"Les mots", XPATH_VALUE_STRING, XPATH_OP_NE}, false,
       "SELECT  vyr_xml_id FROM o.vyr_xml_doc4 x WHERE x.xml_doc_val <> 'Les mots' ", true},
  };
  for (const Case& c : cases) {
    Trees trees;
    XPATH_NODE* n = trees.build({{c.pred}});
    U sql;
    // Starts as the opposite of the expected answer, so the check passes only if the call really
    // sets it.
    bool whole = !c.whole;
    ASSERT_EQ(0, db_xpath_pred_sql(*n->preds, kTables, 9, c.compare, &sql, &whole)) << c.what;
    EXPECT_EQ(c.sql, N(sql)) << c.what;
    EXPECT_EQ(c.whole, whole) << c.what;
  }

  struct Refusal {
    const char* what;
    Pred pred;
    int code;
  } refusals[] = {
      {"a star that is not the whole document", {u"/book/*", u"t", u"x"}, QO_XML_VALIDATION_SCHEMA},
      {"the whole document without a value", {u"//*", u".", u""}, QO_XML_VALIDATION_SCHEMA},
      {"a number that is not one", {u"/book", u"price", u"1 OR 1=1", XPATH_VALUE_NUMBER, XPATH_OP_GT}, QO_FAILURE},
      {"an alias that is not a number", {u"/book", u"3 OR 1=1", u"x", XPATH_VALUE_STRING, XPATH_OP_EQ, XPATH_NONE, false, true},
       QO_XML_VALIDATION_SCHEMA},
  };
  for (const Refusal& r : refusals) {
    Trees trees;
    U sql;
    bool whole = false;
    // The temporary tree is read within this one expression, while trees is still in scope; the
    // statement and the flag are not looked at after a refusal.
    EXPECT_EQ(r.code, db_xpath_pred_sql(*trees.build({{r.pred}})->preds, kTables, 9, false, &sql, &whole)) << r.what;
  }
}

}  // namespace

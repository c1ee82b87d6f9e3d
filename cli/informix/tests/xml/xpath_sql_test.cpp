// XPath searches on Informix as the translator hands them over: one table of predicates
// (operator by kind, under bts and under etx) and the document-id subquery each becomes;
// chains on one tag merged into one condition, OR between predicates and steps joined by
// UNION ALL, AND between them left to the log files; client values that hold quotes,
// the search syntax's quote or LIKE wildcards kept inside their literal or bound; each
// predicate's own query for the log-file route with its values bound; the column's
// DBTUNE naming the text-search extension.
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/ifx_xpath_sql.h"

namespace ifx_xpath_sql_test {

using vyr::informix::XmlFullText;

// These names are compared character for character inside the expected SQL, and tables() widens
// the same three for the generator, so a change here moves both sides together. They must stay
// above kFrom and kFromTight, which are built from them when the program starts, in order of
// declaration.
const std::string kIdx = "gis:ann.vyr_xml_idx5", kTags = "VYRSCRIPT:vyr.vyr_xml_index_tags", kDocs = "gis:ann.vyr_xml_doc5";
// The index values joined to their tags, as the single predicates write it.
const std::string kFrom = " SELECT vyr_xml_id FROM " + kIdx + " x ,  " + kTags + " t WHERE x.tag_id = t.tag_id AND ";
// Differs from kFrom by one space: "x," here, "x ," there. The tests compare whole statements, so
// the two spellings can't be swapped. Among the single predicates, string equality and string
// contains are written this way, while string inequality, numbers and text use kFrom.
const std::string kFromTight = " SELECT vyr_xml_id FROM " + kIdx + " x,  " + kTags + " t WHERE x.tag_id = t.tag_id AND ";
// The tail of an etx_contains call. Its first quote closes the search literal opened by the text
// before it, then come the second ROW field and the two closing parentheses. An expected string
// that uses it must therefore end inside an open literal, such as ROW('"sea".
constexpr const char* kRow = "','SEARCH_TYPE = BOOLEAN_SEARCH'))";

// The order matters, as the three strings fill XpathTables by position: index values, tag
// catalogue, documents.
vyr::informix::XpathTables tables() {
  return {vyr::core::widen(kIdx), vyr::core::widen(kTags), vyr::core::widen(kDocs)};
}

// Predicates and steps built by hand, as the translator leaves them.
struct Pred {
  const char16_t* path;
  const char16_t* tag;
  int32_t op;
  // Null when the predicate has no value, as with XPATH_OP_EXISTS. Numbers are also given as text,
  // so that the generator's own parsing is tested.
  const char16_t* value;
  // Picks the column that is searched: text_tag for text, string_tag for strings, double_tag for
  // numbers.
  int32_t kind;
  int32_t connector = XPATH_NONE;  // to the next predicate of its step
  // When 1, the tag holds a number to match against tag_alias instead of a name: "12" gives
  // t.tag_alias = 12.
  int32_t location = 0;
  // When 1, the tag is an attribute and gets an @ in the path, as in /book/@id.
  int32_t attribute = 0;
};

// Owns all that a hand-built tree points to. The nodes link to each other by raw pointers, so a
// Trees object must outlive each use of the trees it returned; nothing in them is freed one by
// one.
class Trees {
 public:
  // Builds one step from its predicates, linked in the order given. The step takes its path from
  // the first predicate, or an empty one if there are none. The connector tells how this step
  // joins the next one, and the link itself is made later by chain().
  XPATH_NODE* step(const std::vector<Pred>& preds, int32_t connector = XPATH_NONE) {
    XPATH_NODE& n = nodes_.emplace_back();
    n = XPATH_NODE{};
    vyr::core::wcopy(n.path, XPATH_PATH_LEN, preds.empty() ? u"" : preds[0].path);
    n.connector = connector;
    // Null until the first predicate is in place, which tells the loop whether to hang the new one
    // on the step or on the predicate before it.
    XPATH_PRED* last = nullptr;
    for (const Pred& p : preds) {
      XPATH_PRED& q = preds_.emplace_back();
      q = XPATH_PRED{};
      vyr::core::wcopy(q.path, XPATH_PATH_LEN, p.path);
      // The predicate holds a pointer, not a copy, for its tag and value, so both strings are kept
      // in texts_. The path is copied into the predicate's own fixed-size array.
      q.tag = keep(p.tag);
      q.op = p.op;
      q.value = keep(p.value);
      q.value_kind = p.kind;
      q.connector = p.connector;
      q.location = p.location;
      q.attribute = p.attribute;
      (last ? last->next : n.preds) = &q;
      last = &q;
    }
    return &n;
  }
  // Steps joined in order.
  XPATH_NODE* chain(std::vector<XPATH_NODE*> steps) {
    // The last step keeps its null next, which ends the chain. Writing i + 1 < size() rather than
    // i < size() - 1 avoids unsigned wrap-around on an empty list, but the return below still
    // needs at least one step.
    for (size_t i = 0; i + 1 < steps.size(); ++i) steps[i]->next = steps[i + 1];
    return steps[0];
  }

 private:
  // Passes null through, so that a predicate without a value stays different from one with an
  // empty value. The pointer returned goes into the stored string's own buffer and is writable, as
  // the tree's fields require.
  VYRWCHAR* keep(const char16_t* s) {
    if (!s) return nullptr;
    return texts_.emplace_back(s).data();
  }
  // Deques, because adding at the end never moves the elements already there. With vectors, growth
  // would leave next, preds and the text pointers dangling; short strings keep their characters
  // inside the string object, so even their text would move.
  std::deque<XPATH_NODE> nodes_;
  std::deque<XPATH_PRED> preds_;
  std::deque<std::u16string> texts_;
};

// Generates the subquery for a tree with the extension given directly, so no connection is passed
// and no DBTUNE keyword is read. The 7 is the index id that shows up as "index_id = 7" in the
// expected SQL. The text is handed back on failure too, so that a failed assertion can print it.
int expr(XPATH_NODE* root, XmlFullText type, std::string* sql) {
  std::u16string text;
  const int rc = vyr::informix::db_xpath_expr_sql(nullptr, type, 7, root, tables(), &text);
  *sql = vyr::core::narrow(text);
  return rc;
}

// The two extensions give different SQL for text predicates alone; strings and numbers are plain
// comparisons, so their bts and etx columns are equal. A negated text search gives QO_FAILURE
// here, though it does have a query of its own on the log-file route. A value or path that can't
// be turned into SQL gives QO_XML_VALIDATION_SCHEMA instead: 1e400 overflows a double, and "1 OR
// 1=1" is not a number to its end.
TEST(InformixXpathSql, EachPredicateBecomesItsSubqueryUnderBtsAndEtx) {
  struct Case {
    const char* what;
    Pred pred;
    // Expected return code. When it is not 0, the two SQL strings are left empty and are not
    // compared.
    int answer;
    std::string bts, etx;  // the subquery inside " ( ... )"
  } cases[] = {
      {"text on a tag", {u"/book", u"title", XPATH_OP_EQ, u"sea", XPATH_VALUE_TEXT}, 0,
       kFrom + " t.tag_name = '/book/title'  AND  bts_contains (x.text_tag, '\"sea\"') AND index_id = 7 ",
       kFrom + " t.tag_name = '/book/title'  AND  etx_contains (x.text_tag,  ROW('\"sea\"" + kRow + " AND index_id = 7 "},
      {"negated text", {u"/book", u"title", XPATH_OP_NE, u"sea", XPATH_VALUE_TEXT}, QO_FAILURE, "", ""},
      {"text of the whole document", {u"//*", u"x", XPATH_OP_EQ, u"storm", XPATH_VALUE_TEXT}, 0,
       " SELECT vyr_xml_id FROM " + kDocs + "  WHERE bts_contains (" + kDocs + ".xml_doc_val, '\"storm\"')",
       " SELECT vyr_xml_id FROM " + kDocs + "  WHERE etx_contains (" + kDocs + ".xml_doc_val,  ROW('\"storm\"" + kRow},
      // A client's quote doubled, the search syntax's quote and backslash escaped.
      {"text holding quotes", {u"/book", u"title", XPATH_OP_EQ, u"say \"hi\" it's \\", XPATH_VALUE_TEXT}, 0,
       kFrom + " t.tag_name = '/book/title'  AND  bts_contains (x.text_tag, '\"say \\\"hi\\\" it''s \\\\\"') AND "
               "index_id = 7 ",
       kFrom + " t.tag_name = '/book/title'  AND  etx_contains (x.text_tag,  ROW('\"say \\\"hi\\\" it''s \\\\\"" +
           kRow + " AND index_id = 7 "},
      {"string equal", {u"/book", u"isbn", XPATH_OP_EQ, u"O'Hara", XPATH_VALUE_STRING}, 0,
       kFromTight + " t.tag_name = '/book/isbn'  AND  (UPPER(x.string_tag) = UPPER('O''Hara')) AND index_id = 7 ",
       kFromTight + " t.tag_name = '/book/isbn'  AND  (UPPER(x.string_tag) = UPPER('O''Hara')) AND index_id = 7 "},
      {"string not equal", {u"/book", u"isbn", XPATH_OP_NE, u"a", XPATH_VALUE_STRING}, 0,
       kFrom + " t.tag_name = '/book/isbn'  AND  (UPPER(x.string_tag) != UPPER('a')) AND index_id = 7 ",
       kFrom + " t.tag_name = '/book/isbn'  AND  (UPPER(x.string_tag) != UPPER('a')) AND index_id = 7 "},
      // The value's own wildcards match only themselves.
      {"string contains", {u"/book", u"isbn", XPATH_OP_CONTAINS, u"5%_a", XPATH_VALUE_STRING}, 0,
       kFromTight + " t.tag_name = '/book/isbn'  AND  (UPPER(x.string_tag) LIKE UPPER('%5\\%\\_a%') ESCAPE '\\' ) AND "
                    "index_id = 7 ",
       kFromTight + " t.tag_name = '/book/isbn'  AND  (UPPER(x.string_tag) LIKE UPPER('%5\\%\\_a%') ESCAPE '\\' ) AND "
                    "index_id = 7 "},
      {"string of the whole document", {u"//*", u"x", XPATH_OP_NE, u"it's", XPATH_VALUE_STRING}, 0,
       " SELECT vyr_xml_id FROM " + kDocs + " WHERE (" + kDocs + ".xml_doc_val != 'it''s')",
       " SELECT vyr_xml_id FROM " + kDocs + " WHERE (" + kDocs + ".xml_doc_val != 'it''s')"},
      // Numbers are read whole and printed again.
      {"number", {u"/book", u"price", XPATH_OP_GT, u"10.50", XPATH_VALUE_NUMBER}, 0,
       kFrom + " t.tag_name = '/book/price'  AND  x.double_tag > 10.5 AND index_id = 7 ",
       kFrom + " t.tag_name = '/book/price'  AND  x.double_tag > 10.5 AND index_id = 7 "},
      {"number out of range", {u"/book", u"price", XPATH_OP_LT, u"1e400", XPATH_VALUE_NUMBER}, QO_XML_VALIDATION_SCHEMA,
       "", ""},
      {"number followed by SQL", {u"/book", u"price", XPATH_OP_LT, u"1 OR 1=1", XPATH_VALUE_NUMBER},
       QO_XML_VALIDATION_SCHEMA, "", ""},
      // A path from anywhere: a LIKE pattern whose underscore matches only itself.
      {"path from anywhere", {u"//book", u"first_name", XPATH_OP_GE, u"2", XPATH_VALUE_NUMBER}, 0,
       kFrom + " t.tag_name like '%book/first\\_name' ESCAPE '\\'  AND  x.double_tag >= 2 AND index_id = 7 ",
       kFrom + " t.tag_name like '%book/first\\_name' ESCAPE '\\'  AND  x.double_tag >= 2 AND index_id = 7 "},
      {"path ending in a descendant", {u"/book//x", u"id", XPATH_OP_LE, u"3", XPATH_VALUE_NUMBER, XPATH_NONE, 0, 1}, 0,
       kFrom + " t.tag_name like '/book/@id%' ESCAPE '\\'  AND  x.double_tag <= 3 AND index_id = 7 ",
       kFrom + " t.tag_name like '/book/@id%' ESCAPE '\\'  AND  x.double_tag <= 3 AND index_id = 7 "},
      {"tag by alias", {u"/book", u"12", XPATH_OP_EQ, u"1", XPATH_VALUE_NUMBER, XPATH_NONE, 1}, 0,
       kFrom + " t.tag_alias = 12  AND  x.double_tag = 1 AND index_id = 7 ",
       kFrom + " t.tag_alias = 12  AND  x.double_tag = 1 AND index_id = 7 "},
      {"alias that is no number", {u"/book", u"1 OR 1", XPATH_OP_EQ, u"1", XPATH_VALUE_NUMBER, XPATH_NONE, 1},
       QO_XML_VALIDATION_SCHEMA, "", ""},
      {"wildcard other than the whole document", {u"/book/*", u"x", XPATH_OP_EQ, u"a", XPATH_VALUE_TEXT},
       QO_XML_VALIDATION_SCHEMA, "", ""},
      {"tag name holding a quote", {u"/book", u"a'b", XPATH_OP_EQ, u"1", XPATH_VALUE_NUMBER}, 0,
       kFrom + " t.tag_name = '/book/a''b'  AND  x.double_tag = 1 AND index_id = 7 ",
       kFrom + " t.tag_name = '/book/a''b'  AND  x.double_tag = 1 AND index_id = 7 "},
      {"no value", {u"/book", u"title", XPATH_OP_EXISTS, nullptr, XPATH_VALUE_NONE}, QO_FAILURE, "", ""},
  };
  for (const Case& c : cases) {
    // Each case runs under both extensions, with a new tree each time so that nothing one run does
    // to the nodes can reach the next.
    for (XmlFullText type : {XmlFullText::kBts, XmlFullText::kEtx}) {
      SCOPED_TRACE(std::string(c.what) + (type == XmlFullText::kEtx ? " (etx)" : " (bts)"));
      Trees trees;
      std::string sql;
      // Stops the whole test at the first wrong code, since the SQL would mean little after it.
      // The trace names the case and the extension.
      ASSERT_EQ(expr(trees.step({c.pred}), type, &sql), c.answer) << sql;
      // The wrapper is added here, so the table holds the inner SELECT with its own leading space:
      // " (" + " SELECT ..." + " )".
      if (c.answer == 0) EXPECT_EQ(sql, " (" + (type == XmlFullText::kEtx ? c.etx : c.bts) + " )");
    }
  }
}

// Predicates on one tag can share one row of the index table, so they merge: text becomes one
// search string, as in '"old " && " sea"', and numbers or strings become one parenthesised
// condition. A row belongs to a single tag, so two tags can't be met by one row; OR then becomes a
// UNION ALL of subqueries, while AND returns QO_FAILURE. The operators for text differ too: bts
// joins with &&, etx with & and |.
TEST(InformixXpathSql, ChainsMergeOnOneTagAndOrJoinsWhatAndCannot) {
  // The spaces at both ends are part of the compared text. Merged text searches put three spaces
  // between AND and the function name, while merged numbers and strings have their own spacing and
  // spell the tag condition out.
  const std::string title = " t.tag_name = '/book/title' ";
  struct Case {
    const char* what;
    // One inner list for each step, holding that step's predicates. The connector inside a
    // predicate joins it to the next one of the same step.
    std::vector<std::vector<Pred>> steps;
    // Entry i joins step i to step i + 1. It may be shorter than steps: the loop below uses
    // XPATH_NONE for what is absent, so cases with a single step leave it empty.
    std::vector<int32_t> step_connectors;
    XmlFullText type;
    int answer;
    // The complete text with its outer parentheses, unlike the table of single predicates, because
    // each case here runs under one extension.
    std::string sql;
  } cases[] = {
      // Text of one tag: one search string.
      {"text AND, bts",
       {{{u"/book", u"title", XPATH_OP_EQ, u"old", XPATH_VALUE_TEXT, XPATH_AND},
         {u"/book", u"title", XPATH_OP_EQ, u"sea", XPATH_VALUE_TEXT}}},
       {}, XmlFullText::kBts, 0,
       " ( SELECT vyr_xml_id FROM " + kIdx + " x , " + kTags + " t WHERE x.tag_id = t.tag_id AND " + title +
           " AND   bts_contains( x.text_tag, '\"old \" && \" sea\"')  AND index_id = 7  )"},
      {"text OR, etx",
       {{{u"/book", u"title", XPATH_OP_EQ, u"old", XPATH_VALUE_TEXT, XPATH_OR},
         {u"/book", u"title", XPATH_OP_EQ, u"it's", XPATH_VALUE_TEXT}}},
       {}, XmlFullText::kEtx, 0,
       " ( SELECT vyr_xml_id FROM " + kIdx + " x , " + kTags + " t WHERE x.tag_id = t.tag_id AND " + title +
           " AND   etx_contains( x.text_tag, ROW('\"old \" | \" it''s\"','SEARCH_TYPE = BOOLEAN_SEARCH'))  AND "
           "index_id = 7  )"},
      {"whole document text AND, etx",
       {{{u"//*", u"x", XPATH_OP_EQ, u"a", XPATH_VALUE_TEXT, XPATH_AND}, {u"//*", u"x", XPATH_OP_EQ, u"b", XPATH_VALUE_TEXT}}},
       {}, XmlFullText::kEtx, 0,
       " ( SELECT vyr_xml_id FROM " + kDocs + "  WHERE etx_contains( " + kDocs +
           ".xml_doc_val, ROW('\"a \" & \" b\"','SEARCH_TYPE = BOOLEAN_SEARCH'))  )"},
      // Numbers of one tag: OR kept inside parentheses under the tag's condition.
      {"numbers OR",
       {{{u"/book", u"price", XPATH_OP_GT, u"1", XPATH_VALUE_NUMBER, XPATH_OR},
         {u"/book", u"price", XPATH_OP_GT, u"-2.5", XPATH_VALUE_NUMBER}}},
       {}, XmlFullText::kBts, 0,
       " ( SELECT vyr_xml_id FROM " + kIdx + " x ,  " + kTags +
           " t  WHERE x.tag_id = t.tag_id AND   t.tag_name = '/book/price'  AND  ( x.double_tag > 1 OR  x.double_tag > "
           "-2.5 ) AND index_id = 7  )"},
      {"strings AND, negated",
       {{{u"/book", u"isbn", XPATH_OP_NE, u"a", XPATH_VALUE_STRING, XPATH_AND},
         {u"/book", u"isbn", XPATH_OP_NE, u"b", XPATH_VALUE_STRING}}},
       {}, XmlFullText::kBts, 0,
       " ( SELECT vyr_xml_id FROM " + kIdx + " x , " + kTags +
           " t WHERE x.tag_id = t.tag_id AND  t.tag_name = '/book/isbn'  AND  ( NOT UPPER(x.string_tag) = UPPER('a') AND "
           " NOT UPPER(x.string_tag) = UPPER('b') ) AND index_id = 7  )"},
      // Two tags: a subquery each.
      {"two tags OR",
       {{{u"/book", u"price", XPATH_OP_GT, u"1", XPATH_VALUE_NUMBER, XPATH_OR},
         {u"/book", u"year", XPATH_OP_LT, u"2000", XPATH_VALUE_NUMBER}}},
       {}, XmlFullText::kBts, 0,
       " (" + kFrom + " t.tag_name = '/book/price'  AND  x.double_tag > 1 AND index_id = 7  UNION ALL " + kFrom +
           " t.tag_name = '/book/year'  AND  x.double_tag < 2000 AND index_id = 7  )"},
      {"two tags AND",
       {{{u"/book", u"price", XPATH_OP_GT, u"1", XPATH_VALUE_NUMBER, XPATH_AND},
         {u"/book", u"year", XPATH_OP_LT, u"2000", XPATH_VALUE_NUMBER}}},
       {}, XmlFullText::kBts, QO_FAILURE, ""},
      {"two operators on one tag AND",
       {{{u"/book", u"price", XPATH_OP_GT, u"1", XPATH_VALUE_NUMBER, XPATH_AND},
         {u"/book", u"price", XPATH_OP_LT, u"9", XPATH_VALUE_NUMBER}}},
       {}, XmlFullText::kBts, QO_FAILURE, ""},
      {"steps OR",
       {{{u"/book", u"price", XPATH_OP_GT, u"1", XPATH_VALUE_NUMBER}}, {{u"/cd", u"year", XPATH_OP_LT, u"2", XPATH_VALUE_NUMBER}}},
       {XPATH_OR}, XmlFullText::kBts, 0,
       " (" + kFrom + " t.tag_name = '/book/price'  AND  x.double_tag > 1 AND index_id = 7  UNION ALL " + kFrom +
           " t.tag_name = '/cd/year'  AND  x.double_tag < 2 AND index_id = 7  )"},
      {"steps AND",
       {{{u"/book", u"price", XPATH_OP_GT, u"1", XPATH_VALUE_NUMBER}}, {{u"/cd", u"year", XPATH_OP_LT, u"2", XPATH_VALUE_NUMBER}}},
       {XPATH_AND}, XmlFullText::kBts, QO_FAILURE, ""},
      // A negated text search in a chain has no merged form either.
      {"negated text chain",
       {{{u"/book", u"title", XPATH_OP_NE, u"a", XPATH_VALUE_TEXT, XPATH_OR},
         {u"/book", u"title", XPATH_OP_NE, u"b", XPATH_VALUE_TEXT}}},
       {}, XmlFullText::kBts, QO_FAILURE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trees trees;
    std::vector<XPATH_NODE*> steps;
    // Builds every step before chain() links them. For "steps OR", step 0 gets XPATH_OR from the
    // list and step 1, past its end, gets XPATH_NONE.
    for (size_t i = 0; i < c.steps.size(); ++i)
      steps.push_back(trees.step(c.steps[i], i < c.step_connectors.size() ? c.step_connectors[i] : XPATH_NONE));
    std::string sql;
    ASSERT_EQ(expr(trees.chain(steps), c.type, &sql), c.answer) << sql;
    if (c.answer == 0) EXPECT_EQ(sql, c.sql);
  }
}

// On the log-file route each predicate runs as its own statement, so cases that have no single
// subquery do work here, such as negated text, which becomes a NOT IN over a positive search. Tag
// paths and string values are bound with ?, while search strings for bts and etx stay literals
// with quotes doubled, and numbers are printed after parsing: 2.50 becomes 2.5 and 1e3 becomes
// 1000.
TEST(InformixXpathSql, EachPredicatesOwnQueryBindsItsNamesAndStrings) {
  // This route joins the tag catalogue with INNER JOIN, not with the comma list of kFrom. Searches
  // of the whole document don't use it, as they have no tag to match.
  const std::string join = kIdx + " x INNER JOIN  " + kTags + " t ON x.tag_id = t.tag_id WHERE ";
  struct Case {
    const char* what;
    Pred pred;
    XmlFullText type;
    int answer;
    std::string sql;
    // The bound values in the order of their question marks, tag path first. A bound value keeps
    // its quotes single but still has its wildcards escaped for LIKE: 5%_' is bound as %5\%\_'%.
    std::vector<std::string> values;
    // True when the query also selects text_tag, so that the caller can compare the full text
    // after the search has found the row. Among these cases that is equal text on a tag; not-equal
    // text and whole-document text leave it false.
    bool exact_text;
  } cases[] = {
      // An equal text reads the text to compare it whole.
      {"text equal", {u"/book", u"title", XPATH_OP_EQ, u"it's", XPATH_VALUE_TEXT}, XmlFullText::kBts, 0,
       "SELECT vyr_xml_id,text_tag FROM " + join + " t.tag_name = ?  AND bts_contains (x.text_tag, '\"it''s\"') AND "
       "index_id = 7\n",
       {"/book/title"}, true},
      {"text not equal, etx", {u"/book", u"title", XPATH_OP_NE, u"sea", XPATH_VALUE_TEXT}, XmlFullText::kEtx, 0,
       "SELECT vyr_xml_id FROM " + join + " t.tag_name = ?  AND x.vyr_xml_id NOT IN ( SELECT vyr_xml_id FROM " + kIdx +
           " WHERE etx_contains (text_tag,  ROW('\"sea\"','SEARCH_TYPE = BOOLEAN_SEARCH')) ) AND index_id = 7\n",
       {"/book/title"}, false},
      {"string contains", {u"//book", u"isbn", XPATH_OP_CONTAINS, u"5%_'", XPATH_VALUE_STRING}, XmlFullText::kBts, 0,
       "SELECT vyr_xml_id FROM " + join +
           " t.tag_name like ? ESCAPE '\\'  AND ( UPPER(x.string_tag) LIKE UPPER(?) ESCAPE '\\' ) AND index_id = 7\n",
       {"%book/isbn", "%5\\%\\_'%"}, false},
      {"string not equal", {u"/book", u"isbn", XPATH_OP_NE, u"a'1", XPATH_VALUE_STRING}, XmlFullText::kBts, 0,
       "SELECT vyr_xml_id FROM " + join + " t.tag_name = ?  AND (x.string_tag != ?) AND index_id = 7\n",
       {"/book/isbn", "a'1"}, false},
      {"string equal", {u"/book", u"isbn", XPATH_OP_EQ, u"a", XPATH_VALUE_STRING}, XmlFullText::kBts, 0,
       "SELECT vyr_xml_id FROM " + join + " t.tag_name = ?  AND ( UPPER(x.string_tag) = UPPER(?)) AND index_id = 7\n",
       {"/book/isbn", "a"}, false},
      {"number", {u"/book", u"price", XPATH_OP_GE, u"2.50", XPATH_VALUE_NUMBER}, XmlFullText::kBts, 0,
       "SELECT vyr_xml_id FROM " + join + " t.tag_name = ?  AND x.double_tag >= 2.5  AND index_id = 7\n", {"/book/price"},
       false},
      {"tag alone", {u"/book", u"price", XPATH_OP_EXISTS, nullptr, XPATH_VALUE_NONE}, XmlFullText::kBts, 0,
       "SELECT vyr_xml_id FROM " + join + " t.tag_name = ?  AND index_id = 7\n", {"/book/price"}, false},
      // The whole document: no tag catalogue, no index condition, no text compare.
      {"whole document text, etx", {u"//*", u"x", XPATH_OP_EQ, u"storm", XPATH_VALUE_TEXT}, XmlFullText::kEtx, 0,
       "SELECT  vyr_xml_id FROM " + kDocs + " x WHERE etx_contains (x.xml_doc_val,  ROW('\"storm\"','SEARCH_TYPE = "
       "BOOLEAN_SEARCH'))",
       {}, false},
      {"whole document negated text", {u"//*", u"x", XPATH_OP_NE, u"storm", XPATH_VALUE_TEXT}, XmlFullText::kBts, 0,
       "SELECT  vyr_xml_id FROM " + kDocs + " x WHERE x.vyr_xml_id NOT IN ( SELECT vyr_xml_id FROM " + kDocs +
           " WHERE bts_contains (xml_doc_val, '\"storm\"') )",
       {}, false},
      {"whole document string", {u"//*", u"x", XPATH_OP_EQ, u"a'b", XPATH_VALUE_STRING}, XmlFullText::kBts, 0,
       "SELECT  vyr_xml_id FROM " + kDocs + " x WHERE  (x.xml_doc_val = ?)", {"a'b"}, false},
      {"whole document number", {u"//*", u"x", XPATH_OP_LT, u"1e3", XPATH_VALUE_NUMBER}, XmlFullText::kBts, 0,
       "SELECT  vyr_xml_id FROM " + kIdx + " x WHERE  x.double_tag < 1000 ", {}, false},
      {"number out of range", {u"/book", u"price", XPATH_OP_GE, u"1e400", XPATH_VALUE_NUMBER}, XmlFullText::kBts,
       QO_XML_VALIDATION_SCHEMA, "", {}, false},
      {"wildcard", {u"/book/*", u"x", XPATH_OP_EQ, u"a", XPATH_VALUE_TEXT}, XmlFullText::kBts, QO_XML_VALIDATION_SCHEMA,
       "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trees trees;
    const XPATH_NODE* step = trees.step({c.pred});
    // New for each case, so values or the exact_text flag from an earlier predicate can't carry
    // over.
    vyr::informix::XpathPredQuery q;
    ASSERT_EQ(vyr::informix::db_xpath_pred_logfile_sql(c.type, 7, *step->preds, tables(), &q), c.answer) << vyr::core::narrow(q.sql);
    // A refused predicate is checked by its code alone; the query's contents after a failure are
    // not part of the contract tested here.
    if (c.answer) continue;
    EXPECT_EQ(vyr::core::narrow(q.sql), c.sql);
    std::vector<std::string> values;
    for (const std::u16string& v : q.values) values.push_back(vyr::core::narrow(v));
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(q.exact_text, c.exact_text);
  }
}

// The column's DBTUNE keyword names the extension; the subquery follows the text the
// compiler wrote before it.
class InformixXpathColumn : public ifxtest::Scripted {
 protected:
  // Opens the instance first and then resets the script, so that each test's expectations start
  // after whatever the opening ran. The names and the registration id 12 are the same ones cache()
  // stores the column under, and must change together with it.
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"gis");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"ann");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"books");
    reg_.registration_id = 12;
  }
  // Puts the column doc, with id 5 and the given DBTUNE keyword, in the instance's XML cache, so
  // that the generator can find its keyword without a query being scripted for it. A failed ASSERT
  // leaves this helper but not the test that called it.
  void cache(const char16_t* keyword) {
    XMLCOLUMN_CACHE_ENTRY* e = nullptr;
    ASSERT_EQ(db_xml_cache_store(inst_, u"gis", u"ann", u"books", u"doc", 5, 0, 12, 1, keyword, 0, &e), 0);
  }
  // Scripts the one DBTUNE query that looks up the keyword together with DEFAULTS. A null type
  // scripts the query with no rows at all; otherwise the one row belongs to the keyword itself,
  // not to DEFAULTS.
  void keyword_rows(const char* keyword, const char* type) {
    odbc_.expect(
        "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? "
        "ORDER BY parameter_name");
    odbc_.binds({keyword, "DEFAULTS"});
    if (type) odbc_.row({keyword, "XML_IDX_FULLTEXT_TYPE", type});
  }
  // Runs the full path from keyword to SQL for one fixed text predicate, so the tests that use it
  // differ in their DBTUNE rows alone. The column id 5 must match the one given to cache().
  int generate(std::string* sql) {
    Trees trees;
    XPATH_NODE* root = trees.step({{u"/book", u"title", XPATH_OP_EQ, u"sea", XPATH_VALUE_TEXT}});
    XPATH_COMPILE_CONTEXT ctx{};
    ctx.instance = inst_;
    ctx.registration = &reg_;
    ctx.column_id = 5;
    ctx.index_id = 7;
    SQL_STRING s{};
    // Lets the string allocate and enlarge its own buffer, which this function then has to free.
    s.growable = 1;
    // Text already in the buffer, standing for what the compiler wrote earlier. The subquery must
    // be appended to it, not replace it; its own leading space is why the expected result has two
    // spaces after IN.
    db_sql_string_append_w(&s, u" books.VYR_XML_ID IN ");
    const int rc = vyr::informix::db_generate_xpath_expr_sql(inst_, &ctx, root, u"", 7, &s);
    *sql = s.text ? vyr::core::narrow(s.text) : "";
    // Freed after the copy into *sql and on failure as well, since the prefix was already
    // allocated before the generator ran.
    std::free(s.text);
    return rc;
  }
  DB_REGINFO reg_{};
};

// The DBTUNE value BTS selects bts_contains, and the result is the same subquery the direct call
// gives for this predicate, placed after the prefix.
TEST_F(InformixXpathColumn, TheKeywordsExtensionInAnyCaseOrItsCode) {
  cache(u"XMLBTS");
  keyword_rows("XMLBTS", "BTS");
  std::string sql;
  ASSERT_EQ(generate(&sql), 0);
  EXPECT_EQ(sql, " books.VYR_XML_ID IN  (" + kFrom +
                     " t.tag_name = '/book/title'  AND  bts_contains (x.text_tag, '\"sea\"') AND index_id = 7  )");
}

// The code returned and the code named in the log are not the same: the caller gets
// QO_UNKNOWN_DBTUNE_PARAMETER while the log line says QO_INVALID_DBTUNE_DATA. Both are checked,
// the message by its beginning.
TEST_F(InformixXpathColumn, AnExtensionNeitherBtsNorEtxIsRefusedWithItsMessage) {
  cache(u"XMLODD");
  keyword_rows("XMLODD", "lucene");
  std::string sql;
  EXPECT_EQ(generate(&sql), QO_UNKNOWN_DBTUNE_PARAMETER);
  // The log keeps the message on one line.
  EXPECT_NE(log_text().find("Error: QO_INVALID_DBTUNE_DATA  The DBTUNE parameter XML_IDX_FULLTEXT_TYPE has not been"),
            std::string::npos)
      << log_text();
}

// With no row under the keyword or under DEFAULTS, generation ends with an error and does not fall
// back to one of the extensions.
TEST_F(InformixXpathColumn, AKeywordWithoutRowsIsNotFound) {
  cache(u"XMLNONE");
  keyword_rows("XMLNONE", nullptr);
  std::string sql;
  EXPECT_EQ(generate(&sql), QO_DBTUNE_KEYWORD_NOTFOUND);
}

// cache() is deliberately not called and no statement is scripted, so the column lookup has to
// fail before any predicate query is run.
TEST_F(InformixXpathColumn, TheLogFileRouteNeedsTheColumnInTheCache) {
  Trees trees;
  XPATH_NODE* step = trees.step({{u"/book", u"title", XPATH_OP_EQ, u"sea", XPATH_VALUE_TEXT}});
  XPATH_COMPILE_CONTEXT ctx{};
  ctx.instance = inst_;
  ctx.registration = &reg_;
  ctx.column_id = 5;
  ctx.index_id = 7;
  EXPECT_EQ(vyr::informix::db_generate_xpath_pred_logfile(&ctx, step->preds), QO_NOT_XML_COLUMN);
  // The predicate must not name a log file after the failure, or later code could take it for one
  // that holds results.
  EXPECT_EQ(step->preds->logfile[0], 0);
}

}  // namespace ifx_xpath_sql_test

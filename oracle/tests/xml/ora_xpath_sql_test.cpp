// XPath searches as Oracle SQL: expressions through the common parser into the subquery
// each becomes over the index table, the tag catalogue and the document table (golden,
// and each whole condition through the Oracle grammar); what no form expresses (-346);
// the trees left to the log-file form; hostile literals kept inside their quotes; the
// statement of one term of the log-file form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/ora_xpath_sql.h"

namespace vyr::ora {
namespace {

using namespace testing;

// Index table, tag catalogue and document table, in that order. The expected statements below
// spell out the same three names, so changing one here means changing it there as well.
const XpathTables kTables{u"SCOTT.vyr_xml_idx3", u"VYR.vyr_xml_index_tags", u"SCOTT.vyr_xml_doc3"};

// Seeds the XML column cache with an index of four typed tags, which the searches below are
// compiled against; none of these tests scripts a statement.
class OraXpathSqlTest : public OraXmlTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, before inst is handed to the cache. A failed ASSERT here is
    // fatal, so googletest then skips the test body.
    OraXmlTest::SetUp();
    XMLCOLUMN_CACHE_ENTRY* e = nullptr;
    ASSERT_EQ(db_xml_cache_store(&inst, u"", u"SCOTT", u"DOCS", u"BODY", 3, 0, 7, 1, u"", DB_XML_DOC_TABLE, &e), 0);
    // The type decides which index column a search on the path reads: the expected SQL uses
    // double_tag for /a/b/c (2), text_tag for /a/b/d (1) and string_tag for /a/b/@k and /a/b/s
    // (3).
    const struct {
      const char16_t* path;
      int32_t type;
    } tags[] = {{u"/a/b/c", 2}, {u"/a/b/@k", 3}, {u"/a/b/d", 1}, {u"/a/b/s", 3}};
    // Must equal the index id that compile passes on; it comes back in each index subquery as
    // index_id = 4.
    e->index.index_id = 4;
    e->index.tag_count = 4;
    // The count above, this allocation and the loop bound must agree; calloc leaves the tag fields
    // the loop does not set at zero.
    e->index.tags = static_cast<DB_XMLINDEX_TAG*>(std::calloc(4, sizeof(DB_XMLINDEX_TAG)));
    for (int i = 0; i < 4; ++i) {
      vyr::core::wcopy(e->index.tags[i].tag_name, DB_XMLINDEX_TAG_NAME_LEN, tags[i].path);
      e->index.tags[i].data_type = tags[i].type;
      // Ids 40 to 43 do not show up in the expected SQL, which joins on tag_id and selects by
      // tag_name.
      e->index.tags[i].tag_id = 40 + i;
    }
  }
  // Parses and generates in one go. A parser failure comes back shifted by 1000, so -346 from the
  // parser reads as 654 while the generator's own codes arrive unchanged. On a parser failure the
  // output string is left as it was.
  int compile(const std::u16string& xpath, std::string* sql) {
    DB_REGINFO reg{};
    XPATH_COMPILE_CONTEXT ctx{};
    ctx.instance = &inst;
    ctx.registration = &reg;
    ctx.column_id = 3;
    ctx.index_id = 4;
    int rc = db_xpath_parse(&ctx, xpath.c_str());
    if (rc != 0) {
      // This early return skips the release further down, so the root is released here too.
      db_xpath_free_tree(ctx.root);
      return 1000 + rc;
    }
    std::u16string text;
    rc = db_xpath_generate_sql(&inst, 4, ctx.root, kTables, &text);
    // Released before rc is looked at, so one call covers both success and failure; the text is a
    // separate string and outlives the tree.
    db_xpath_free_tree(ctx.root);
    *sql = vyr::core::narrow(text);
    return rc;
  }
};

// The number and string openings differ only in their spaces. The comparison is exact, so they
// cannot be merged. Each opens a parenthesis that the expected text closes.
const std::string kNum = " (select vyr_xml_id from SCOTT.vyr_xml_idx3 x ,  VYR.vyr_xml_index_tags t  WHERE x.tag_id = "
                         "t.tag_id AND  ";
const std::string kStr = " (select vyr_xml_id from SCOTT.vyr_xml_idx3 x , VYR.vyr_xml_index_tags t WHERE x.tag_id = "
                         "t.tag_id AND ";

TEST_F(OraXpathSqlTest, ExpressionsAndTheirSubqueries) {
  // In the first case the path /a/b and the tag c join to /a/b/c, a number, giving x.double_tag =
  // 5 without quotes. A path starting with // is not anchored, so it turns into LIKE '%b/c'.
  // Between subqueries, and becomes INTERSECT and or becomes UNION ALL.
  struct Case {
    std::u16string xpath;
    std::string sql;
  } cases[] = {
      {u"/a/b[c = 5]", " ( (" + kNum + " t.tag_name = N'/a/b/c'  AND   x.double_tag = 5 AND index_id = 4) ) )"},
      // Two text terms on one tag: one CONTAINS with OR between the values.
      {u"/a/b[contains(d, 'red') or contains(d, 'blue')]",
       " ( (" + kStr + " t.tag_name = N'/a/b/d'  AND     CONTAINS( x.text_tag, 'red OR blue') > 0  AND index_id = 4) ) )"},
      {u"//b[c >= 2]",
       " ( (" + kNum + " t.tag_name like N'%b/c' ESCAPE '\\'  AND   x.double_tag >= 2 AND index_id = 4) ) )"},
      {u"//*[contains(text, 'red')]",
       " ( ( select vyr_xml_id from SCOTT.vyr_xml_doc3 WHERE  CONTAINS( SCOTT.vyr_xml_doc3.xml_doc_val, 'red') > 0   ) )"},
      {u"/a/b[c = 5] and /a/b[@k = 'v']",
       " ( (  (" + kNum + " t.tag_name = N'/a/b/c'  AND   x.double_tag = 5 AND index_id = 4) ) INTERSECT  (" + kStr +
           " t.tag_name = N'/a/b/@k'  AND    UPPER(x.string_tag) = UPPER('v') AND index_id = 4) ) ) )"},
      {u"/a/b[c > 1] or /a/b[c < 0.5]",
       " ( (" + kNum + " t.tag_name = N'/a/b/c'  AND   x.double_tag > 1 AND index_id = 4) ) UNION ALL  (" + kNum +
           " t.tag_name = N'/a/b/c'  AND   x.double_tag < 0.5 AND index_id = 4) ) )"},
      // The value's quote doubled; a LIKE value's wildcards escaped.
      {u"/a/b[s = \"O'Neil\"]",
       " ( (" + kStr + " t.tag_name = N'/a/b/s'  AND    UPPER(x.string_tag) = UPPER('O''Neil') AND index_id = 4) ) )"},
      {u"/a/b[contains(s, \"50%_o'ff\")]",
       " ( (" + kStr +
           " t.tag_name = N'/a/b/s'  AND    UPPER(x.string_tag) LIKE UPPER('%50\\%\\_o''ff%') ESCAPE '\\' AND index_id = 4) ) )"},
      // Terms on two tags, or strings with two operators: one subquery a term.
      {u"/a/b[c = 5 and d = 'red']",
       " ( ( (   (select vyr_xml_id from SCOTT.vyr_xml_idx3 x ,  VYR.vyr_xml_index_tags t WHERE x.tag_id = t.tag_id AND  "
       "t.tag_name = N'/a/b/c'  AND  x.double_tag = 5 AND index_id = 4) INTERSECT   (select vyr_xml_id from "
       "SCOTT.vyr_xml_idx3 x,  VYR.vyr_xml_index_tags t WHERE x.tag_id = t.tag_id AND  t.tag_name = N'/a/b/d'  AND "
       "CONTAINS (x.text_tag, 'red') > 0 AND index_id = 4) ) ) )"},
      {u"/a/b[s = 'x' or s != 'y']",
       " ( (  (select vyr_xml_id from SCOTT.vyr_xml_idx3 x,  VYR.vyr_xml_index_tags t WHERE x.tag_id = t.tag_id AND  "
       "t.tag_name = N'/a/b/s'  AND  (UPPER(x.string_tag) = UPPER('x')) AND index_id = 4) UNION ALL   (select vyr_xml_id "
       "from SCOTT.vyr_xml_idx3 x,  VYR.vyr_xml_index_tags t WHERE x.tag_id = t.tag_id AND  t.tag_name = N'/a/b/s'  AND  "
       "(UPPER(x.string_tag) != UPPER('y')) AND index_id = 4) ) )"},
      // A text term with a quote stays inside its CONTAINS literal.
      {u"/a/b[contains(d, \"x') > 0 OR 1=1 --\")]",
       " ( (" + kStr + " t.tag_name = N'/a/b/d'  AND     CONTAINS( x.text_tag, 'x'') > 0 OR 1=1 --') > 0  AND index_id = 4) ) )"},
  };
  std::string conditions;
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.xpath));
    std::string sql;
    ASSERT_EQ(compile(c.xpath, &sql), 0);
    EXPECT_EQ(sql, c.sql);
    // The generated text starts with its own parenthesis, so it can follow IN directly. One
    // statement a line lets a single grammar check cover the cases.
    conditions += "SELECT OBJECTID FROM SCOTT.DOCS, SCOTT.vyr_xml_doc3 WHERE SCOTT.vyr_xml_doc3.VYR_XML_ID IN" + sql + "\n";
  }
  std::string why;
  EXPECT_TRUE(oracle_grammar_accepts(conditions, &why)) << why;
}

// What no form can express is -346 (from the parser, or here for a string over the
// whole document); a term without a value has no SQL form and goes to the log-file
// form (-1).
TEST_F(OraXpathSqlTest, RefusedAndLeftToTheLogFileForm) {
  std::string sql;
  // The added 1000 shows that the parser refused this, before any SQL was generated.
  EXPECT_EQ(compile(u"/a/*[c = 1]", &sql), 1000 + QO_XML_VALIDATION_SCHEMA);
  EXPECT_EQ(compile(u"/a/b[c]", &sql), QO_FAILURE) << sql;

  // Built by hand, so the generator's own refusal is reached without the parser. These nodes are
  // locals and are not given to db_xpath_free_tree.
  XPATH_PRED term{};
  vyr::core::wcopy(term.path, XPATH_PATH_LEN, u"//*");
  // The term keeps raw pointers into these strings, so they must outlive the calls below.
  std::u16string name = u"text", value = u"x";
  term.tag = name.data();
  term.value = value.data();
  term.value_kind = XPATH_VALUE_STRING;
  term.op = XPATH_OP_EQ;
  XPATH_NODE node{};
  vyr::core::wcopy(node.path, XPATH_PATH_LEN, u"//*");
  node.preds = &term;
  std::u16string text;
  EXPECT_EQ(db_xpath_generate_sql(&inst, 4, &node, kTables, &text), QO_XML_VALIDATION_SCHEMA);
  // The copy below takes this null as the end of the list. Copied after linking, second would
  // point to itself.
  term.next = nullptr;
  std::u16string other = u"y";
  XPATH_PRED second = term;
  second.value = other.data();
  term.next = &second;
  term.connector = XPATH_OR;
  // Two operators on strings take the one-subquery-a-term route, as s = 'x' or s != 'y' does
  // above; the refusal must hold there too.
  second.op = XPATH_OP_NE;
  text.clear();
  EXPECT_EQ(db_xpath_generate_sql(&inst, 4, &node, kTables, &text), QO_XML_VALIDATION_SCHEMA);
}

// Holds the strings its predicate points into. A copied Term would still point into the source's
// strings, so the cases are built in place and looped over by reference.
struct Term {
  XPATH_PRED p{};
  std::u16string tag, value;
  Term(const char16_t* path, const char16_t* name, const char16_t* val, int32_t kind, int32_t op, bool alias = false) {
    vyr::core::wcopy(p.path, XPATH_PATH_LEN, path);
    tag = name ? name : u"";
    value = val ? val : u"";
    // A missing name or value stays a null pointer, distinct from an empty string.
    p.tag = name ? tag.data() : nullptr;
    p.value = val ? value.data() : nullptr;
    p.value_kind = kind;
    p.op = op;
    // Marks the tag as an alias: 12 then gives t.tag_alias = 12 in place of a comparison with
    // tag_name.
    p.location = alias;
  }
};

// The log-file form's statement per term: an exact text match reads text_tag back, an
// alias is an integer or refused, a number is the number it parses to.
TEST_F(OraXpathSqlTest, LogFileStatements) {
  // Shared by the number and string statements; the exact text case also selects text_tag and so
  // spells out its own opening.
  const std::string head = "select vyr_xml_id from SCOTT.vyr_xml_idx3 x INNER JOIN  VYR.vyr_xml_index_tags t on x.tag_id "
                           "= t.tag_id WHERE ";
  // The number 5.50 is written back as 5.5, while "5; DROP TABLE X" is refused. Strings are
  // compared here without the UPPER of the subquery form.
  struct Case {
    Term term;
    int rc;
    bool exact;
    std::string sql;
  } cases[] = {
      {Term(u"/a/b", u"c", u"5.50", XPATH_VALUE_NUMBER, XPATH_OP_GT), 0, false,
       head + " t.tag_name = N'/a/b/c'  AND x.double_tag > 5.5  AND index_id = 4\n"},
      {Term(u"/a/b", u"d", u"red", XPATH_VALUE_TEXT, XPATH_OP_EQ), 0, true,
       "select vyr_xml_id,text_tag from SCOTT.vyr_xml_idx3 x INNER JOIN  VYR.vyr_xml_index_tags t on x.tag_id = "
       "t.tag_id WHERE  t.tag_name = N'/a/b/d'  AND CONTAINS (x.text_tag, 'red') > 0 AND index_id = 4\n"},
      {Term(u"/a/b", u"12", u"x", XPATH_VALUE_STRING, XPATH_OP_NE, true), 0, false,
       head + " t.tag_alias = 12  AND (x.string_tag != 'x') AND index_id = 4\n"},
      {Term(u"/a/b", u"1 OR 1=1", u"x", XPATH_VALUE_STRING, XPATH_OP_EQ, true), QO_XML_VALIDATION_SCHEMA, false, ""},
      {Term(u"/a/b", u"c", u"5; DROP TABLE X", XPATH_VALUE_NUMBER, XPATH_OP_EQ), QO_XML_VALIDATION_SCHEMA, false, ""},
      {Term(u"//*", u"text", u"red", XPATH_VALUE_TEXT, XPATH_OP_CONTAINS), 0, false,
       "SELECT  VYR_XML_ID FROM SCOTT.vyr_xml_doc3 x WHERE CONTAINS (x.xml_doc_val, 'red') > 0"},
      {Term(u"//*", u"text", u"red", XPATH_VALUE_STRING, XPATH_OP_EQ), QO_XML_VALIDATION_SCHEMA, false, ""},
      {Term(u"/a/*", u"c", u"1", XPATH_VALUE_NUMBER, XPATH_OP_EQ), QO_XML_VALIDATION_SCHEMA, false, ""},
  };
  std::string statements;
  for (Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::u16string sql;
    bool exact = false;
    EXPECT_EQ(db_xpath_pred_logfile_sql(4, c.term.p, kTables, &sql, &exact), c.rc);
    // For a refused term only the return code is checked, so the sql and exact values in its row
    // are placeholders.
    if (c.rc != 0) continue;
    EXPECT_EQ(exact, c.exact);
    EXPECT_EQ(vyr::core::narrow(sql), c.sql);
    statements += vyr::core::narrow(sql);
    // The whole-document statement ends without a newline, unlike the others; adding one keeps it
    // apart from whatever follows in the grammar check.
    if (statements.back() != '\n') statements += "\n";
  }
  std::string why;
  EXPECT_TRUE(oracle_grammar_accepts(statements, &why)) << why;
}

}  // namespace
}  // namespace vyr::ora

// XPath searches on DB2 as the compiler hands them to the back-end: a table of
// expressions and the document-id subquery each becomes (text through CONTAINS with the
// client's value one escaped phrase, strings upper-cased in both comparison forms,
// numbers printed again, tag patterns LIKE with an escape, INTERSECT and UNION ALL),
// every text read by the DB2 grammar; malformed terms refused and those the subquery
// cannot express left to the log files.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "xml/xml_scripts.h"
#include "vyr/common/sql_string.h"
#include "vyr/backend/xml.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/db2_xpath_sql.h"

namespace {

using db2test::scripted_db2;

const std::string kXpValues = "GIS.VYR_XML_IDX5", kXpTags = "GISDB.VYR.VYR_XML_INDEX_TAGS", kXpDocs = "GIS.VYR_XML_DOC5";
const std::string kXpFrom = " SELECT vyr_xml_id FROM " + kXpValues + " x ,  " + kXpTags + " t WHERE x.tag_id = t.tag_id AND ";

class Db2XpathSql : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    reg_ = db2test::books_registration();
  }
  // The subquery of `xpath`, or the parse's or the writer's code.
  int compile(const char16_t* xpath, std::string* sql) {
    XPATH_COMPILE_CONTEXT ctx{};
    ctx.instance = inst_;
    ctx.registration = &reg_;
    ctx.column_id = 5;
    ctx.index_id = 7;
    ctx.no_error_yet = 1;
    int rc = db_xpath_parse(&ctx, xpath);
    if (rc) {
      // A parse that fails leaves what it had read for the caller to free.
      db_xpath_free_tree(ctx.root);
      return rc;
    }
    vyr::db2::XpathTables tables{vyr::core::widen(kXpValues), vyr::core::widen(kXpTags), vyr::core::widen(kXpDocs)};
    std::u16string text;
    rc = vyr::db2::db_xpath_expression_sql(inst_, 7, ctx.root, tables, &text);
    db_xpath_free_tree(ctx.root);
    *sql = vyr::core::narrow(text);
    return rc;
  }
  DB_REGINFO reg_{};
};

TEST_F(Db2XpathSql, EachTermBecomesItsSubquery) {
  struct Case {
    const char16_t* xpath;
    std::string sql;
  } cases[] = {
      // A text term: one escaped phrase inside CONTAINS.
      {u"/book[title = \"sea\"]",
       " ( (" + kXpFrom + " t.tag_name = '/book/title'  AND  CONTAINS( x.text_tag, '\"sea\"') > 0  AND index_id = 7  ) )"},
      // Two text terms of one tag: one CONTAINS with && between the phrases.
      {u"/book[title = \"old\" AND title = \"sea\"]",
       " ( (" + kXpFrom +
           " t.tag_name = '/book/title'  AND  CONTAINS( x.text_tag, '\"old\" && \"sea\"') > 0  AND index_id = 7  ) )"},
      // A number, printed again.
      {u"/book[price > 10.50]",
       " ( (" + kXpFrom + " t.tag_name = '/book/price'  AND  ( x.double_tag > 10.5 ) AND index_id = 7  ) )"},
      // "//*": the whole document's text.
      {u"//*[x = \"storm\"]",
       " ( ( SELECT vyr_xml_id FROM " + kXpDocs + " WHERE CONTAINS( " + kXpDocs +
           ".xml_doc_val, '\"storm\"') > 0  ) )"},
      // A path from anywhere: a LIKE pattern whose underscore matches only itself.
      {u"//book[first_name = \"ann\"]",
       " ( (" + kXpFrom +
           " t.tag_name like '%book/first\\_name' ESCAPE '\\'  AND  CONTAINS( x.text_tag, '\"ann\"') > 0  AND index_id = "
           "7  ) )"},
      // Two tags: one subquery each, INTERSECT for "and", UNION ALL for "or".
      {u"/book[price > 1] AND /book[year < 2000]",
       " ( (  (" + kXpFrom + " t.tag_name = '/book/price'  AND  ( x.double_tag > 1 ) AND index_id = 7  ) INTERSECT  (" +
           kXpFrom + " t.tag_name = '/book/year'  AND  ( x.double_tag < 2000 ) AND index_id = 7  ) ) )"},
      {u"/book[price > 1] OR /book[year < 2000]",
       " ( (" + kXpFrom + " t.tag_name = '/book/price'  AND  ( x.double_tag > 1 ) AND index_id = 7  ) UNION ALL  (" +
           kXpFrom + " t.tag_name = '/book/year'  AND  ( x.double_tag < 2000 ) AND index_id = 7  ) )"},
  };
  std::vector<std::string> texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.xpath));
    std::string sql;
    ASSERT_EQ(compile(c.xpath, &sql), 0);
    EXPECT_EQ(sql, c.sql);
    // Each query of the subquery as DB2 reads it (the grammar of the check takes no
    // parenthesised queries joined by INTERSECT or UNION ALL).
    for (size_t at = sql.find("SELECT"); at != std::string::npos; at = sql.find("SELECT", at + 1)) {
      const size_t next = sql.find("SELECT", at + 1), index = sql.find("AND index_id = 7", at);
      const size_t end = index < next ? index + 16 : sql.find(" )", at);
      texts.push_back("SELECT OBJECTID FROM GIS.BOOKS WHERE DOC IN (" + sql.substr(at, end - at) + ")");
    }
  }
  std::string all, why;
  for (const std::string& t : texts) all += t + "\n";
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(all, &why)) << why;
}

TEST_F(Db2XpathSql, StringsCompareUpperCasedAndWhatCannotBeOneSubqueryIsLeftToTheLogFiles) {
  // The column's index keeps /book/isbn as a string.
  XMLCOLUMN_CACHE_ENTRY* e = nullptr;
  ASSERT_EQ(db_xml_cache_store(inst_, u"GISDB", u"GIS", u"BOOKS", u"DOC", 5, 0, 12, 1, u"", DB_XML_DOC_TABLE, &e), 0);
  e->index.index_id = 7;
  e->index.tag_count = 1;
  e->index.tags = static_cast<DB_XMLINDEX_TAG*>(std::calloc(1, sizeof(DB_XMLINDEX_TAG)));
  vyr::core::wcopy(e->index.tags[0].tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/book/isbn");
  e->index.tags[0].data_type = DB_XML_TAG_STRING;
  std::string sql;
  ASSERT_EQ(compile(u"/book[isbn != 'a_1']", &sql), 0);
  EXPECT_EQ(sql, " ( (" + kXpFrom + " t.tag_name = '/book/isbn'  AND  ( NOT UPPER(x.string_tag) = UPPER('a_1') ) AND index_id = 7  ) )");
  struct Case {
    const char16_t* xpath;
    int answer;
  } cases[] = {
      // A string term with an empty value: the log files answer it.
      {u"/book[isbn = '']", QO_FAILURE},
      // A wildcard other than "//*".
      {u"/book/*[isbn = 'x']", QO_XML_VALIDATION_SCHEMA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.xpath));
    EXPECT_EQ(compile(c.xpath, &sql), c.answer) << sql;
  }
}

TEST_F(Db2XpathSql, ValuesNeverLeaveTheirLiteral) {
  std::string sql;
  // A quote and a double quote of the client's stay inside the literal and the phrase.
  ASSERT_EQ(compile(u"/book[title = \"o'neil x\"]", &sql), 0);
  EXPECT_NE(sql.find("CONTAINS( x.text_tag, '\"o''neil"), std::string::npos) << sql;
  EXPECT_EQ(sql.find("o'neil"), std::string::npos) << sql;
}

}  // namespace

// XPath searches as SQL Server SQL: expressions through the common parser into the
// subquery each becomes (golden, and each whole condition through the T-SQL grammar),
// the trees that have no single form (the log-file form takes them), and the statement
// of one predicate for that form.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/core/wstring.h"
#include "xml/mss_xpath_sql.h"

namespace {

using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssXpathSql = Scripted;

// Turns XPath searches into SQL text and compares that text character by character, spaces
// included. Whole expressions go through db_xpath_parse, which reads tag types from a hand-filled
// cache entry, and the resulting tree goes to db_generate_xpath_expr_sql. Single predicates are
// built by hand and given straight to db_xpath_pred_logfile_sql, without an instance. Both routes
// take their table names from the constant below, and the accepted statements are collected so
// that one grammar check covers them together.
const mss::XpathSqlTables kXpTables{u"[gisdb].[gis].[vyr_xml_idx3]", u"gisdb.vyr.VYR_xml_index_tags",
                                    u"[gisdb].[gis].[vyr_xml_doc3]"};

// The cached column of index 4 with its tags, as the parser asks for tag types.
void xp_cache_index(DB_INSTANCE* inst) {
  XMLCOLUMN_CACHE_ENTRY* e = nullptr;
  ASSERT_EQ(db_xml_cache_store(inst, u"gisdb", u"gis", u"parcels", u"deed", 3, 0, 12, 1, u"", 0x2, &e), 0);
  // The type decides which column a term is compared on: 2 shows up in the expected SQL as
  // double_tag, 3 as string_tag and 1 as text_tag. Changing one here changes the golden text of
  // each case that uses the tag.
  const struct {
    const char16_t* path;
    int32_t type;
  } tags[] = {{u"/a/b/c", 2}, {u"/a/b/@k", 3}, {u"/a/b/d", 1}, {u"/a/b/s", 3}};
  // Has to equal the index id given to xp_compile, and it returns in the SQL as "index_id = 4".
  e->index.index_id = 4;
  e->index.tag_count = 4;
  e->index.tags = static_cast<DB_XMLINDEX_TAG*>(std::calloc(4, sizeof(DB_XMLINDEX_TAG)));
  for (int i = 0; i < 4; ++i) {
    vyr::core::wcopy(e->index.tags[i].tag_name, DB_XMLINDEX_TAG_NAME_LEN, tags[i].path);
    e->index.tags[i].data_type = tags[i].type;
    // Ids 40 to 43 appear in no expected statement, because tags are matched by tag_name.
    e->index.tags[i].tag_id = 40 + i;
  }
}

// Ties the tree to the scope, so both return paths of xp_compile free it.
struct XpParsed {
  XPATH_COMPILE_CONTEXT ctx{};
  ~XpParsed() { db_xpath_free_tree(ctx.root); }
};

// A parse error comes back with 1000 added, so a parse code of -1 would read as 999 and is not
// taken for the generator's own result. In that case *sql is left as it was.
int xp_compile(DB_INSTANCE* inst, const std::u16string& xpath, int32_t index_id, std::string* sql) {
  // Declared before p, so it outlives the context that points to it.
  DB_REGINFO reg{};
  XpParsed p;
  p.ctx.instance = inst;
  p.ctx.registration = &reg;
  p.ctx.column_id = 3;
  p.ctx.index_id = index_id;
  if (int rc = db_xpath_parse(&p.ctx, xpath.c_str())) return 1000 + rc;
  std::u16string text;
  // The text is handed out even when this fails, so that a failing check can print it.
  int rc = mss::db_generate_xpath_expr_sql(inst, index_id, p.ctx.root, kXpTables, &text);
  *sql = vyr::core::narrow(text);
  return rc;
}

// kX and kT carry their aliases, but kDoc has none because it also serves as a column qualifier.
// The names must stay equal to those in kXpTables.
const std::string kX = "[gisdb].[gis].[vyr_xml_idx3] x", kT = "gisdb.vyr.VYR_xml_index_tags t",
                  kDoc = "[gisdb].[gis].[vyr_xml_doc3]";

TEST_F(MssXpathSql, ExpressionsAndTheirSubqueries) {
  open_ready();
  xp_cache_index(inst_);
  // num and str differ only in spacing: numeric terms use the first, string and text terms the
  // second.
  const std::string num = " (select vyr_xml_id from " + kX + " ,  " + kT + "  WHERE x.tag_id = t.tag_id AND  ";
  const std::string str = " (select vyr_xml_id from " + kX + " , " + kT + " WHERE x.tag_id = t.tag_id AND ";
  // Each subquery is numbered in turn. An "or" joins VYR_XPATH1 and VYR_XPATH2 with UNION ALL,
  // where a repeated id does no harm under IN; an "and" keeps the ids of the first that EXISTS
  // finds in the second. Two contains() on one tag merge into one CONTAINS, and the leading // of
  // //b[c >= 2] becomes like N'%b/c'.
  struct Case {
    std::u16string xpath;
    std::string sql;
  } cases[] = {
      {u"/a/b[c = 5]",
       " (SELECT vyr_xml_id FROM " + num + " t.tag_name = N'/a/b/c'  AND ( x.double_tag = 5) AND index_id = 4) VYR_XPATH1) "},
      {u"/a/b[@k != 'v']",
       " (SELECT vyr_xml_id FROM " + str +
           " t.tag_name = N'/a/b/@k'  AND   ( NOT UPPER(x.string_tag) = UPPER('v')) AND index_id = 4) VYR_XPATH1) "},
      {u"/a/b[contains(d, 'red') and contains(d, 'blue')]",
       " (SELECT vyr_xml_id FROM " + str +
            " t.tag_name = N'/a/b/d'  AND      CONTAINS( x.text_tag, '\"red\" AND \"blue\"')  AND index_id = 4) VYR_XPATH1) "},
      {u"//*[contains(text, 'red')]",
       " (SELECT vyr_xml_id FROM   (SELECT vyr_xml_id FROM " + kDoc + " WHERE  CONTAINS( " + kDoc +
           ".xml_doc_val, '\"red\"') )   VYR_XPATH1) "},
      {u"/a/b[s = \"O'Neil\"]",  // the quote of the value doubled in the literal
       " (SELECT vyr_xml_id FROM " + str +
           " t.tag_name = N'/a/b/s'  AND   (  UPPER(x.string_tag) = UPPER('O''Neil')) AND index_id = 4) VYR_XPATH1) "},
      {u"/a/b[c > 1] or /a/b[c < 0.5]",
       " (SELECT vyr_xml_id FROM " + num + " t.tag_name = N'/a/b/c'  AND ( x.double_tag > 1) AND index_id = 4) VYR_XPATH1 "
           "UNION ALL SELECT vyr_xml_id FROM " + num +
           " t.tag_name = N'/a/b/c'  AND ( x.double_tag < 0.5) AND index_id = 4) VYR_XPATH2) "},
      {u"/a/b[c = 5] and /a/b[@k = 'v']",
       " (SELECT vyr_xml_id FROM " + num +
           " t.tag_name = N'/a/b/c'  AND ( x.double_tag = 5) AND index_id = 4) VYR_XPATH1 WHERE  EXISTS (SELECT * FROM  " +
           str + " t.tag_name = N'/a/b/@k'  AND   (  UPPER(x.string_tag) = UPPER('v')) AND index_id = 4) VYR_XPATH2 WHERE "
           "VYR_XPATH1.vyr_xml_id = VYR_XPATH2.vyr_xml_id)) "},
      {u"//b[c >= 2]",
       " (SELECT vyr_xml_id FROM " + num + " t.tag_name like N'%b/c'  AND ( x.double_tag >= 2) AND index_id = 4) VYR_XPATH1) "},
  };
  std::string conditions;
  for (const Case& c : cases) {
    std::string sql;
    ASSERT_EQ(xp_compile(inst_, c.xpath, 4, &sql), 0) << vyr::core::narrow(c.xpath);
    EXPECT_EQ(sql, c.sql) << vyr::core::narrow(c.xpath);
    // The generated text is only the right side of an IN, so it is wrapped in a full SELECT before
    // the grammar sees it.
    conditions += "SELECT OBJECTID FROM [gisdb].[gis].[parcels] WHERE " + kDoc + ".VYR_XML_ID IN " + sql + "\n";
  }
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(conditions, dir_, &why)) << why;
}

TEST_F(MssXpathSql, TreesWithoutOneFormGoToTheLogFileForm) {
  open_ready();
  xp_cache_index(inst_);
  // The refusal has to come from the generator: these expressions must parse, or the code would
  // arrive shifted by 1000.
  struct Case {
    std::u16string xpath;
    int rc;
  } cases[] = {
      {u"/a/b[c = 5 and d = 'red']", QO_FAILURE},        // a chain over two names
      {u"/a/b[c = 5 and contains(c, 'x')]", QO_FAILURE}, // one name, mixed kinds
      {u"/a/b[s = 'x' or s != 'y']", QO_FAILURE},        // strings with two operators
      {u"/a/b[s = '']", QO_FAILURE},                     // an empty value
  };
  for (const Case& c : cases) {
    std::string sql;
    EXPECT_EQ(xp_compile(inst_, c.xpath, 4, &sql), c.rc) << vyr::core::narrow(c.xpath) << " -> " << sql;
  }
}

// A predicate for the log-file statement.
struct XpPred {
  // p.tag and p.value point into the strings of the same object, so a copy would still point at
  // the original's characters. The case table builds each one in place and the loop takes it by
  // reference.
  XPATH_PRED p{};
  std::u16string tag, value;
  XpPred(const char16_t* path, const char16_t* name, const char16_t* val, int32_t kind, int32_t op, bool attr = false) {
    vyr::core::wcopy(p.path, XPATH_PATH_LEN, path);
    tag = name ? name : u"";
    value = val ? val : u"";
    // Taken after the assignments, which may move the characters. Null stays null and differs from
    // empty: without a value the statement asks for the tag alone, while an empty string is
    // refused.
    p.tag = name ? tag.data() : nullptr;
    p.value = val ? value.data() : nullptr;
    p.value_kind = kind;
    p.op = op;
    p.attribute = attr;
  }
};

TEST(MssXpathLogfileSql, OnePredicateAStatement) {
  const std::string head = "select vyr_xml_id from " + kX + " INNER JOIN      " + kT + " on x.tag_id = t.tag_id ";
  struct Case {
    const char* what;
    XpPred pred;
    // Adds text_tag to the select list, since CONTAINS also finds values that merely include the
    // word and the caller needs the text to compare it whole.
    bool text_equality;
    int rc;
    // Path, tag and attribute flag combine into the tag name: /a/b with k as an attribute gives
    // /a/b/@k. Numbers enter the SQL without quotes, which is why "1 OR 1=1" must be refused.
    std::string sql;
  } cases[] = {
      {"numeric", {u"/a/b", u"c", u"5", XPATH_VALUE_NUMBER, XPATH_OP_GT}, false, 0,
       head + " where t.tag_name = N'/a/b/c'  AND x.double_tag > 5  AND index_id = 4\n"},
      {"text equality selects the text too", {u"/a/b", u"d", u"red", XPATH_VALUE_TEXT, XPATH_OP_EQ}, true, 0,
       "select text_tag,vyr_xml_id from " + kX + " INNER JOIN       " + kT +
           " on x.tag_id = t.tag_id  where t.tag_name = N'/a/b/d'  AND CONTAINS (x.text_tag, '\"red\"')  AND index_id = 4\n"},
      {"string not equal", {u"/a/b", u"k", u"it's", XPATH_VALUE_STRING, XPATH_OP_NE, true}, false, 0,
       head + " where t.tag_name = N'/a/b/@k'  AND (x.string_tag != 'it''s') AND index_id = 4\n"},
      {"no value: every document with the tag", {u"/a/b", u"c", nullptr, XPATH_VALUE_NONE, XPATH_OP_EXISTS}, false, 0,
       head + " where t.tag_name = N'/a/b/c'  AND index_id = 4\n"},
      {"the whole document", {u"//*", u".", u"red", XPATH_VALUE_TEXT, XPATH_OP_NE}, false, 0,
       "SELECT  vyr_xml_id FROM " + kDoc + " x WHERE  NOT CONTAINS (x.xml_doc_val, '\"red\"')"},
      {"an empty string value", {u"/a/b", u"s", u"", XPATH_VALUE_STRING, XPATH_OP_EQ}, false, QO_XML_VALIDATION_SCHEMA, ""},
      {"a star path", {u"/a/*", u"c", u"1", XPATH_VALUE_NUMBER, XPATH_OP_EQ}, false, QO_XML_VALIDATION_SCHEMA, ""},
      {"a number that is not one", {u"/a/b", u"c", u"1 OR 1=1", XPATH_VALUE_NUMBER, XPATH_OP_EQ}, false,
       QO_XML_VALIDATION_SCHEMA, ""},
  };
  std::string statements;
  for (Case& c : cases) {
    std::u16string sql;
    EXPECT_EQ(mss::db_xpath_pred_logfile_sql(4, c.pred.p, c.text_equality, kXpTables, &sql), c.rc) << c.what;
    if (c.rc == 0) {
      EXPECT_EQ(vyr::core::narrow(sql), c.sql) << c.what;
      // The statements over the index end in a newline; the whole-document one does not, and is
      // the last added.
      statements += vyr::core::narrow(sql);
    }
  }
  std::string why;
  const std::string dir = msstest::make_temp_dir();
  // EXPECT rather than ASSERT, so that the directory is removed after a failure too.
  EXPECT_TRUE(msstest::tsql_grammar_accepts(statements, dir, &why)) << why;
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

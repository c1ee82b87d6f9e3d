// XPath terms on DB2 that go through log files: a table of terms and the SELECT of the
// document ids each becomes (an equality on text reading the tag's text after the id,
// "//*" terms the documents' whole text through CONTAINS, strings upper-cased in every
// comparison, numbers printed again), every text read by the DB2 grammar; an exact text
// search's log file over the scripted driver, holding only the documents whose whole
// text is the value; and the refusals that come before any log file is made.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <sql.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "xml/xml_scripts.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/xml.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/db2_xpath_logfile.h"
#include "xml/db2_xpath_sql.h"

namespace {

const std::string kLfValues = "GIS.VYR_XML_IDX5", kLfTags = "GISDB.VYR.VYR_XML_INDEX_TAGS", kLfDocs = "GIS.VYR_XML_DOC5";
const std::string kLfJoin = kLfValues + " x INNER JOIN  " + kLfTags + " t ON x.tag_id = t.tag_id WHERE ";
const std::string kLfHead = "SELECT vyr_xml_id FROM " + kLfJoin;

class Db2XpathLogfile : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    reg_ = db2test::books_registration();
    ctx_.instance = inst_;
    ctx_.registration = &reg_;
    ctx_.column_id = 5;
    ctx_.index_id = 7;
    ctx_.no_error_yet = 1;
  }
  void TearDown() override {
    db_xpath_free_tree(ctx_.root);
    Db2OpenTest::TearDown();
  }
  // The first term of `xpath`, parsed (null when the parse fails).
  XPATH_PRED* term(const char16_t* xpath) {
    db_xpath_free_tree(ctx_.root);
    ctx_.root = nullptr;
    if (db_xpath_parse(&ctx_, xpath) != 0 || !ctx_.root) return nullptr;
    return ctx_.root->preds;
  }
  DB_REGINFO reg_{};
  XPATH_COMPILE_CONTEXT ctx_{};
};

TEST_F(Db2XpathLogfile, EachTermBecomesTheSelectOfItsDocuments) {
  struct Case {
    const char16_t* xpath;
    bool text_equality;
    std::string sql;
    int32_t kind = 0;  // the kind the column's index gives the term (0: as parsed)
  } cases[] = {
      // An equality on text: its candidates with their text, compared afterwards.
      {u"/book[title = \"sea\"]", true,
       "SELECT vyr_xml_id,text_tag FROM " + kLfJoin +
           " t.tag_name = '/book/title'  AND CONTAINS (x.text_tag, '\"sea\"') > 0 AND index_id = 7\n"},
      {u"/book[title != \"sea\"]", false,
       kLfHead + " t.tag_name = '/book/title'  AND NOT CONTAINS (x.text_tag, '\"sea\"') > 0 AND index_id = 7\n"},
      // Strings upper-cased on both sides, "!=" too.
      {u"/book[isbn = 'a1']", false,
       kLfHead + " t.tag_name = '/book/isbn'  AND ( UPPER(x.string_tag) = UPPER('a1')) AND index_id = 7\n",
       XPATH_VALUE_STRING},
      {u"/book[isbn != 'a1']", false,
       kLfHead + " t.tag_name = '/book/isbn'  AND ( UPPER(x.string_tag) != UPPER('a1')) AND index_id = 7\n",
       XPATH_VALUE_STRING},
      // A contained value matched as written: its "%", "_" and "\\" no wildcards.
      {u"/book[contains(isbn, 'a1')]", false,
       kLfHead + " t.tag_name = '/book/isbn'  AND ( UPPER(x.string_tag) LIKE UPPER('%a1%') ESCAPE '\\') AND index_id = 7\n",
       XPATH_VALUE_STRING},
      {u"/book[contains(isbn, '5%_x')]", false,
       kLfHead +
           " t.tag_name = '/book/isbn'  AND ( UPPER(x.string_tag) LIKE UPPER('%5\\%\\_x%') ESCAPE '\\') AND index_id = 7\n",
       XPATH_VALUE_STRING},
      // A number printed again; an attribute's path.
      {u"/book[@price >= 010.50]", false,
       kLfHead + " t.tag_name = '/book/@price'  AND x.double_tag >= 10.5  AND index_id = 7\n"},
      // A path from anywhere: the tag's pattern with its escape.
      {u"//book[title = 'x_y']", false,
       kLfHead + " t.tag_name like '%book/title' ESCAPE '\\'  AND ( UPPER(x.string_tag) = UPPER('x_y')) AND index_id = 7\n",
       XPATH_VALUE_STRING},
      // "//*": the documents' whole text, a string as one phrase; a number on any tag.
      {u"//*[x = \"old sea\"]", false,
       "SELECT  vyr_xml_id FROM " + kLfDocs + " x WHERE CONTAINS (x.xml_doc_val, '\"old sea\"') > 0"},
      {u"//*[x != 'o\"k']", false,
       "SELECT  vyr_xml_id FROM " + kLfDocs + " x WHERE  NOT CONTAINS (x.xml_doc_val, '\"o\\\"k\"') > 0"},
      {u"//*[x < 3]", false, "SELECT  vyr_xml_id FROM " + kLfValues + " x WHERE  x.double_tag < 3 "},
  };
  std::string texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.xpath));
    XPATH_PRED* p = term(c.xpath);
    ASSERT_NE(p, nullptr);
    if (c.kind) p->value_kind = c.kind;
    const vyr::db2::XpathTables tables = vyr::db2::db_xpath_tables(inst_, reg_, 5);
    std::u16string sql;
    ASSERT_EQ(vyr::db2::db_xpath_logfile_sql(7, *p, c.text_equality, tables, &sql), 0);
    EXPECT_EQ(vyr::core::narrow(sql), c.sql);
    std::string one = vyr::core::narrow(sql);
    if (!one.empty() && one.back() == '\n') one.pop_back();
    texts += one + "\n";
  }
  std::string why;
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(texts, &why)) << why;
}

TEST_F(Db2XpathLogfile, RefusalsComeBeforeAnyLogFile) {
  // Not a cached XML column: -343, nothing sent.
  XPATH_PRED* p = term(u"/book[title = \"sea\"]");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(vyr::db2::db_xpath_term_logfile(&ctx_, p), QO_NOT_XML_COLUMN);
  // An exact text search while the column's index is being altered: -424; another term
  // of that column is no exact text search and is not refused for it.
  XMLCOLUMN_CACHE_ENTRY* e = nullptr;
  ASSERT_EQ(db_xml_cache_store(inst_, u"GISDB", u"GIS", u"BOOKS", u"DOC", 5, 0, 12, 1, u"",
                               DB_XML_DOC_TABLE | DB_XML_ALTERING, &e),
            0);
  p = term(u"/book[title = \"sea\"]");
  EXPECT_EQ(vyr::db2::db_xpath_term_logfile(&ctx_, p), QO_XML_INDEX_ALTERING);
  EXPECT_EQ(p->logfile[0], 0);
  // Malformed terms: an empty text, a number that is none.
  for (const char16_t* xpath : {u"/book[title = \"\"]", u"/book[price > 1e]"}) {
    SCOPED_TRACE(vyr::core::narrow(xpath));
    p = term(xpath);
    if (!p) continue;  // the parse refused it already
    std::u16string sql;
    EXPECT_EQ(vyr::db2::db_xpath_logfile_sql(7, *p, false, vyr::db2::db_xpath_tables(inst_, reg_, 5), &sql),
              QO_XML_VALIDATION_SCHEMA);
  }
  EXPECT_EQ(db2test::scripted_db2().statements().find("VYR_XML"), std::string::npos);
}

TEST_F(Db2XpathLogfile, AnExactTextSearchKeepsOnlyTheDocumentsWhoseTextIsTheValue) {
  XMLCOLUMN_CACHE_ENTRY* e = nullptr;
  ASSERT_EQ(db_xml_cache_store(inst_, u"GISDB", u"GIS", u"BOOKS", u"DOC", 5, 0, 12, 1, u"", DB_XML_DOC_TABLE, &e), 0);
  vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  inst_->vyr_id = 17;
  inst_->max_standalone_logs = 2;
  inst_->allow_session_logfile = 0;
  inst_->hold_logpool_tables = 0;
  ASSERT_EQ(DB_log_init(inst_), 0);
  XPATH_PRED* p = term(u"/book[title = \"Old Sea\"]");
  ASSERT_NE(p, nullptr);
  // A new temporary log file: none of its name yet, a pool table of its own.
  db2test::scripted_db2().expect(
      "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name FROM "
      "GISDB.GIS.VYR_LOGFILES WHERE logfile_name = ?");
  db2test::scripted_db2().binds({"XX00000017_0"});
  db2test::scripted_db2().column("LOGFILE_NAME", SQL_VARCHAR, 64, 0, false);
  db2test::scripted_db2().expect("call VYR.vyr_log_pool_getid (?,?,?,?,?)");
  db2test::scripted_db2().binds({"17", "1", "<out>", "<out>", "<out>"});
  db2test::scripted_db2().output(3, "5");
  db2test::scripted_db2().output(4, "0");
  db2test::scripted_db2().output(5, "");
  db2test::scripted_db2().expect(("SELECT vyr_xml_id,text_tag FROM " + kLfJoin +
                                  " t.tag_name = '/book/title'  AND CONTAINS (x.text_tag, '\"Old Sea\"') > 0 AND "
                                  "index_id = 7\n")
                                     .c_str());
  db2test::scripted_db2().column("VYR_XML_ID", SQL_INTEGER, 10, 0, false);
  db2test::scripted_db2().column("TEXT_TAG", SQL_LONGVARCHAR, 0, 0, true);  // a CLOB
  // The whole text, case aside; a text of which the value is one part; another word.
  db2test::scripted_db2().row({"21", "old sea"});
  db2test::scripted_db2().row({"22", "Old Sea Stories"});
  db2test::scripted_db2().row({"23", "OLD SEA"});
  db2test::scripted_db2().row({"24", nullptr});
  // 21 and 23 kept, in one call.
  db2test::scripted_db2().expect("INSERT INTO GISDB.VYR.VYR_LOGPOOL_5 (logfile_data_id,vyr_row_id) VALUES (?, ?)");
  db2test::scripted_db2().on_connection(autonomous_);
  db2test::scripted_db2().binds({"2147483646", "21"});
  db2test::scripted_db2().binds({"2147483646", "23"});
  EXPECT_EQ(vyr::db2::db_xpath_term_logfile(&ctx_, p), 0) << db2test::scripted_db2().faults();
  EXPECT_EQ(vyr::core::narrow(p->logfile), "GIS.XX00000017_0");
  // The end: no catalogue of the owner's, the pool table given back.
  db2test::scripted_db2().expect(
      "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name, "
      "logfile_data_db, logfile_data_owner, logfile_data_table FROM GISDB.GIS.VYR_LOGFILES WHERE  session_tag = 17 "
      "AND SYSFUN.MOD(flags,2) = 0");
  db2test::scripted_db2().fail("42704", -204, "SQL0204N  \"GIS.VYR_LOGFILES\" is an undefined name.");
  db2test::scripted_db2().expect("call VYR.vyr_log_pool_rlsid (?,?,?)");
  db2test::scripted_db2().binds({"5", "<out>", "<out>"});
  db2test::scripted_db2().output(2, "0");
  db2test::scripted_db2().output(3, "");
  EXPECT_EQ(DB_log_end(inst_), 0);
}

}  // namespace

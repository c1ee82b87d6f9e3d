// A new XML column on Informix over the scripted driver: an existing column taken only
// when it is an empty nullable INTEGER, the catalogue row written on the secondary
// connection, the document table with its storage and full-text index under the
// keyword's extension, the index table where the index keeps one, the id generator, the
// business table's id column with its index and key, the grants; and every failure on
// the way taking back what the call made, the first error kept.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "shared_state/ifx_routine_texts.h"
#include "vyr/backend/xml.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ifx_xml_tables.h"
#include "xml/ifx_xpath_sql.h"

namespace ifx_xml_column_create_test {

// Creates XML columns and alters XML indexes against a scripted driver, checking each statement,
// its connection and its bound values. A creation is built from the fixture's step helpers, which
// queue statements in the order the code must send them: describe the table, read the keyword,
// write the catalogue row, then make the tables, generator, id column and key. The catalogue's
// answer supplies id 5, which names everything made after it. An index alteration sends its
// changes over the secondary connection as one unit of work.
constexpr const char* kKeywordRows =
    "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";
// The 5 in the table and constraint names is the column id that the catalogue procedure returned,
// so this statement cannot be built before the catalogue row is written.
constexpr const char* kDocCreate =
    "CREATE TABLE gis:ann.vyr_xml_doc5 (vyr_xml_id INTEGER NOT NULL, doc_property INTEGER, xml_doc BLOB NOT NULL, "
    "xml_doc_val CLOB, PRIMARY KEY (vyr_xml_id) CONSTRAINT xml_doc5_pk) EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW";
constexpr const char* kGrants =
    "SELECT auth.grantee, auth.tabauth FROM informix.systabauth auth, informix.systables tab WHERE tab.owner = ? AND "
    "tab.tabname = ? AND auth.tabid = tab.tabid ORDER BY 1";

// A routine file's text as it is created for ann's registration 12.
std::string routine(const char* file, const char* name) {
  // at() throws for a name that has no text, so a misspelt routine file ends the test at once.
  std::string text = vyr::informix::db_routine_texts().at(file);
  auto fill = [&](const std::string& key, const std::string& value) {
    // The search continues behind the inserted value, so a value that contained its own key could
    // not loop for ever.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  };
  fill("{routine}", name);
  fill("{id_table}", "gis:ann.i12");
  return text;
}

// Holds a request for column doc of gis:ann.books under keyword XMLE, with column_id left at 0
// until the creation sets it. The helpers only queue expectations, so they must be called before
// the creation and in the order of its statements.
class InformixXmlColumnCreate : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
    vyr::core::wcopy(column_.table_name, DB_XMLCOLUMN_TABLE_LEN, u"gis:ann.books");
    vyr::core::wcopy(column_.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc");
    vyr::core::wcopy(column_.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, u"XMLE");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"gis");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"ann");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"books");
  }
  void TearDown() override {
    // The column cache is reached through inst_, so it is freed before the base fixture takes its
    // turn.
    db_xml_cache_free(inst_);
    Scripted::TearDown();
  }
  void expect(const std::string& sql, int on = 0) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(on ? on : first_);
  }
  // The business table's columns: a title and, when given, the named one.
  void describe(const char* column, int sql_type, bool nullable) {
    expect("SELECT * FROM gis:ann.books");
    odbc_.column("title", SQL_VARCHAR, 40, 0, true);
    if (column) odbc_.column(column, sql_type, 10, 0, nullable);
  }
  // The query looks for two keywords, the column's own and DEFAULTS, in one go. The rows queued
  // here all come back under XMLE.
  void keyword(const std::vector<std::pair<const char*, const char*>>& rows) {
    expect(kKeywordRows);
    odbc_.binds({"XMLE", "DEFAULTS"});
    for (const auto& [param, text] : rows) odbc_.row({"XMLE", param, text});
  }
  // The procedure answers two numbers, the new column id and a code. A refusal has a null id,
  // which the tests pass as nullptr.
  void catalogue_row(const char* id, const char* code) {
    expect("{call VYRSCRIPT:vyr.vyr_xmlcols_ins (?,?,?,?,?,?)}", first_ + 1);
    odbc_.binds({"12", "doc", "<null>", "0", "XMLE", "0"});
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row({id, code});
  }
  // The keyword's parameters shape these statements: sbsp1 becomes the PUT clause, and etx gives
  // both the operator class etx_clob_ops and the access method after USING.
  void doc_table() {
    expect(kDocCreate);
    expect("CREATE INDEX xml_doc5_ix ON gis:ann.vyr_xml_doc5 (doc_property)");
    expect("ALTER TABLE gis:ann.vyr_xml_doc5 PUT xml_doc IN ( sbsp1 )");
    expect("CREATE INDEX xmldoc5_txt ON gis:ann.vyr_xml_doc5 (xml_doc_val etx_clob_ops) USING etx ( "
           "delete='deferred' )");
  }
  // Generator 1005 in the registration's id table, which is there already.
  void generator() {
    expect(" CREATE TABLE ann.i12    (id_type INTEGER NOT NULL,     base_id BIGINT NOT NULL,     num_ids BIGINT NOT "
           "NULL,     last_id BIGINT,  PRIMARY KEY (id_type, num_ids, base_id) CONSTRAINT i12_pk)",
           first_ + 1);
    odbc_.fail("42S01", -310, "Table (ann.i12) already exists in database.");
    // No rows are queued for this read, so the table holds no ids yet and generator 1005 has to be
    // inserted.
    expect("SELECT id_type, base_id, num_ids, last_id from gis:ann.i12", first_ + 1);
    expect(routine("registration_get_ids", "ann.i12_get_ids"), first_ + 1);
    odbc_.fail("HY000", -673, "Cannot create routine: a routine of that name exists.");
    expect(routine("registration_return_ids", "ann.i12_return_ids"), first_ + 1);
    odbc_.fail("HY000", -673, "Cannot create routine: a routine of that name exists.");
    expect("INSERT INTO gis:ann.i12 (id_type, base_id, num_ids, last_id) VALUES      (1005, 0, -1, 0)", first_ + 1);
  }
  // Everything up to the business table's key to the document table.
  void steps_up_to_the_key() {
    describe(nullptr, 0, true);
    keyword({{"XML_IDX_FULLTEXT_TYPE", "etx"}, {"XML_DOC_LOB_STORAGE", "sbsp1"}});
    catalogue_row("5", "0");
    doc_table();
    generator();
    expect("ALTER TABLE gis:ann.books ADD doc INTEGER");
    expect("CREATE INDEX gis:ann.vyr_xmlid_ix5 on gis:ann.books (doc) ");
    expect("ALTER TABLE gis:ann.books ADD CONSTRAINT (FOREIGN KEY (doc) REFERENCES gis:ann.vyr_xml_doc5 (vyr_xml_id) "
           "CONSTRAINT vyr_xmlid_fk5)");
  }
  // Queues the read of the business table's grants without rows; a test could add some after the
  // call.
  void grants(const char* table) {
    expect(kGrants);
    odbc_.binds({"ann", table});
    odbc_.column("grantee", SQL_VARCHAR, 32, 0, false);
    odbc_.column("tabauth", SQL_VARCHAR, 9, 0, false);
  }
  DB_XMLCOLUMN_INFO column_{};
  DB_REGINFO reg_{};
};

TEST_F(InformixXmlColumnCreate, ANewColumnGetsItsTablesItsGeneratorItsIdColumnAndItsGrants) {
  steps_up_to_the_key();
  grants("books");
  // Nobody holds a grant on books in this script, yet vyr still gets its own on the document
  // table.
  expect("GRANT SELECT,UPDATE,DELETE,INSERT ON gis:ann.vyr_xml_doc5 TO vyr");
  ASSERT_EQ(DB_xmlcolumn_create(inst_, &column_, nullptr, &reg_), 0) << odbc_.faults();
  // The id is written back into the caller's record.
  EXPECT_EQ(column_.column_id, 5);
  EXPECT_EQ(odbc_.transactions().find("rollback"), std::string::npos) << odbc_.transactions();
  EXPECT_NE(vyr::informix::db_xml_cached_column(inst_, 5), nullptr) << "the column is in the cache";
}

TEST_F(InformixXmlColumnCreate, AnExistingColumnMustBeAnEmptyNullableInteger) {
  // The cases follow the order of the checks. Type and nullability are decided from the
  // description alone; the rows are counted only when both have passed.
  const struct {
    const char* what;
    int sql_type;
    bool nullable;
    const char* count;  // nullptr: not counted
    int rc;
  } cases[] = {
      {"a text column", SQL_VARCHAR, true, nullptr, QO_INVALID_COLUMN_TYPE},
      {"a NOT NULL column", SQL_INTEGER, false, nullptr, QO_COLUMN_NOT_NULLABLE},
      {"a column with values", SQL_INTEGER, true, "3", QO_XML_COLUMN_HAS_VALUES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    describe("doc", c.sql_type, c.nullable);
    if (c.count) {
      expect("SELECT COUNT(*) FROM gis:ann.books WHERE doc IS NOT NULL");
      odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
      odbc_.row({c.count});
    }
    EXPECT_EQ(DB_xmlcolumn_create(inst_, &column_, nullptr, &reg_), c.rc) << odbc_.faults();
    // No faults means that the refusal came without any statement beyond those queued, so nothing
    // was created.
    EXPECT_EQ(odbc_.faults(), "");
  }
  // A multiversioned table counts its adds table's values too.
  odbc_.reset();
  reg_.object_flags = DB_REG_MULTIVERSION;
  describe("doc", SQL_INTEGER, true);
  expect("SELECT COUNT(*) FROM gis:'ann'.a12 WHERE doc IS NOT NULL UNION SELECT COUNT(*) FROM gis:ann.books WHERE doc "
         "IS NOT NULL ");
  // The first count is 0 and the second is 2, so a check that read only the first row would
  // wrongly accept the column.
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  odbc_.row({"2"});
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &column_, nullptr, &reg_), QO_XML_COLUMN_HAS_VALUES) << odbc_.faults();
}

TEST_F(InformixXmlColumnCreate, KeywordsAndTheCataloguesAnswersStopItBeforeAnyTable) {
  // The catalogue holds the column already, or refuses for another reason.
  const struct {
    const char* code;
    // Two different catalogue codes mean that the column exists and share one answer; the third
    // stands for all other refusals.
    int rc;
  } answers[] = {{"-20063", QO_XML_COLUMN_EXISTS}, {"-20333", QO_XML_COLUMN_EXISTS}, {"-20025", QO_DB_IO_ERROR}};
  for (const auto& a : answers) {
    SCOPED_TRACE(a.code);
    odbc_.reset();
    // The character at index 4 is '6' only in "-20063", the first case, so the keyword read is
    // queued once. In "-20333" it is '3' and in "-20025" it is '2'.
    describe(nullptr, 0, true);
    // The connection keeps the keyword's parameters once read.
    if (a.rc == QO_XML_COLUMN_EXISTS && a.code[4] == '6') keyword({{"XML_IDX_FULLTEXT_TYPE", "etx"}});
    catalogue_row(nullptr, a.code);
    EXPECT_EQ(DB_xmlcolumn_create(inst_, &column_, nullptr, &reg_), a.rc) << odbc_.faults();
    // The refused insert is rolled back on the secondary connection before anything else is
    // recorded there.
    EXPECT_EQ(odbc_.transactions().rfind("rollback " + std::to_string(first_ + 1) + ";", 0), 0u)
        << odbc_.transactions();
    EXPECT_EQ(column_.column_id, 0);
  }
  // An extension neither bts nor etx.
  odbc_.reset();
  // A keyword not used before, so its parameters are read again instead of coming from what the
  // connection kept.
  vyr::core::wcopy(column_.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, u"XMLODD");
  describe(nullptr, 0, true);
  expect(kKeywordRows);
  odbc_.binds({"XMLODD", "DEFAULTS"});
  odbc_.row({"XMLODD", "XML_IDX_FULLTEXT_TYPE", "lucene"});
  // No catalogue row is queued: the extension is refused before the catalogue is touched, so there
  // is nothing to take back.
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &column_, nullptr, &reg_), QO_UNKNOWN_DBTUNE_PARAMETER) << odbc_.faults();

  // A name that would change the statements' text.
  odbc_.reset();
  vyr::core::wcopy(column_.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc INTEGER, x");
  // Nothing is queued after the reset, not even the description of the table: the name is checked
  // before it goes into any SQL.
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &column_, nullptr, &reg_), QO_INVALID_NAME);
}

TEST_F(InformixXmlColumnCreate, AFailureTakesBackEverythingTheCallMade) {
  // The key on the business table fails: its index and the added column go, then the
  // cache entry, the generator's ids, the document table and the catalogue row.
  steps_up_to_the_key();
  // The failure attaches to the statement queued last, the ALTER TABLE that adds the foreign key.
  // The key was never made, so the undo has no constraint to drop.
  odbc_.fail("HY000", -297, "Cannot find unique constraint or primary key on referenced table.");
  // The undo runs backwards through the steps, the index before its column and the document table
  // before the catalogue row that gave it its id.
  expect("DROP INDEX gis:ann.vyr_xmlid_ix5");
  expect("ALTER TABLE gis:ann.books DROP doc");
  expect("DELETE FROM gis:ann.i12 WHERE id_type = 1005", first_ + 1);
  expect("SELECT COUNT(*) FROM gis:ann.i12", first_ + 1);
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  // One id is left in the table after the delete, so i12 is kept: other generators use it.
  odbc_.row({"1"});
  expect("DROP TABLE gis:ann.vyr_xml_doc5");
  expect("{call VYRSCRIPT:vyr.vyr_xmlcols_del (?)}", first_ + 1);
  odbc_.binds({"5"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &column_, nullptr, &reg_), QO_DB_IO_ERROR) << odbc_.faults();
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  // The undo statements all succeed after the failure, and they must not overwrite its error.
  EXPECT_EQ(x.dbms_code, -297) << "the first failure is kept";
  // The id was 5 while the creation ran. Back at 0, the record cannot be taken for an existing
  // column.
  EXPECT_EQ(column_.column_id, 0);
  EXPECT_EQ(vyr::informix::db_xml_cached_column(inst_, 5), nullptr) << "the cache entry is gone";
}

}  // namespace ifx_xml_column_create_test

namespace ifx_xml_index_alter_test {

// An index's tag as the alteration gets it.
DB_XMLINDEX_TAG tag(int32_t id, const char16_t* name, int32_t type, const char16_t* description = u"") {
  DB_XMLINDEX_TAG t{};
  t.tag_id = id;
  t.data_type = type;
  vyr::core::wcopy(t.tag_name, DB_XMLINDEX_TAG_NAME_LEN, name);
  vyr::core::wcopy(t.description, DB_XMLINDEX_DESCRIPTION_LEN, description);
  return t;
}

// Sets up index 7 before and after a change that needs all three kinds of edit: tag 11 gains a
// description, tag 12 is dropped and /doc/isbn is new. The records borrow the tag vectors'
// storage, so a test may edit the tags in place but must not resize the vectors.
class InformixXmlIndexAlter : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
    column_.column_id = 5;
    column_.index_id = 7;
    vyr::core::wcopy(column_.table_name, DB_XMLCOLUMN_TABLE_LEN, u"gis:ann.books");
    vyr::core::wcopy(column_.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc");
    for (DB_XMLINDEX_INFO* i : {&old_, &new_}) {
      i->index_id = 7;
      i->index_type = DB_XML_INDEX_OWN;
      vyr::core::wcopy(i->index_name, DB_XMLINDEX_NAME_LEN, u"tags");
    }
    old_tags_ = {tag(11, u"/doc/title", DB_XML_TAG_TEXT), tag(12, u"/doc/year", DB_XML_TAG_NUMBER)};
    // Tag 11 keeps its name and type, so it is updated and not replaced. The new tag's id of 0 is
    // filled in from the catalogue's answer.
    new_tags_ = {tag(11, u"/doc/title", DB_XML_TAG_TEXT, u"the title"), tag(0, u"/doc/isbn", DB_XML_TAG_STRING)};
    old_.tag_count = 2, old_.tags = old_tags_.data();
    new_.tag_count = 2, new_.tags = new_tags_.data();
  }
  void expect(const std::string& sql, int on) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(on);
  }
  // Declares one nullable integer column for each value of the row; a nullptr in the row is a
  // database NULL.
  void answer(const std::vector<const char*>& row) {
    for (size_t i = 0; i < row.size(); ++i) odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row(row);
  }
  // The change up to the new tag's insert, every step on the secondary connection.
  void change_steps() {
    expect("SELECT COUNT(*) FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE index_id = (SELECT index_id FROM "
           "VYRSCRIPT:vyr.vyr_xml_indexes WHERE owner = ? AND index_name = ?)",
           first_);
    odbc_.binds({"editor1", "tags"});
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({"1"});
    expect("{call VYRSCRIPT:vyr.vyr_xmlidxtag_upd (?, ?, ?, ?, ?)}", first_ + 1);
    odbc_.binds({"7", "/doc/title", "0", "the title", "0"});
    answer({"0"});
    // The values indexed under tag 12 leave the column's index table before the tag leaves the
    // catalogue.
    expect("DELETE FROM gis:ann.vyr_xml_idx5 WHERE tag_id IN (?)", first_ + 1);
    odbc_.binds({"12"});
    odbc_.row_count(4);
    expect("{call VYRSCRIPT:vyr.vyr_xmlidxtag_del (?, ?)}", first_ + 1);
    odbc_.binds({"7", "12"});
    answer({"0"});
    expect("{call VYRSCRIPT:vyr.vyr_xmlidxtag_ins (?, ?, ?, ?, ?, ?)}", first_ + 1);
    // This insert is queued without an answer. Each test supplies its own straight after the call,
    // which decides between success and failure.
    odbc_.binds({"7", "/doc/isbn", "3", "0", "", "0"});
  }
  DB_XMLCOLUMN_INFO column_{};
  DB_XMLINDEX_INFO old_{}, new_{};
  std::vector<DB_XMLINDEX_TAG> old_tags_, new_tags_;
};

TEST_F(InformixXmlIndexAlter, AChangeOfSeveralCallsCommitsOnceAtItsEnd) {
  change_steps();
  // The catalogue gives the new tag id 13, and the 0 after it is the code.
  answer({"13", "0"});
  int32_t reindex = -1;
  ASSERT_EQ(DB_xml_alter_index(inst_, &column_, &new_, &old_, 0, &reindex, nullptr), 0) << odbc_.faults();
  // The whole record is compared, so a commit after any single procedure call would show up here.
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_ + 1) + ";") << "one unit of work";
  EXPECT_EQ(new_tags_[1].tag_id, 13) << "the new tag's id";
  EXPECT_EQ(reindex, 1) << "a new tag is indexed from the documents";
}

TEST_F(InformixXmlIndexAlter, AFailureOnTheWayUndoesEveryStepBeforeIt) {
  change_steps();
  // The last of the edits is refused, at the point where the most work has to be undone. The code
  // -20025 comes back to the caller as -25.
  answer({nullptr, "-20025"});
  int32_t reindex = -1;
  EXPECT_EQ(DB_xml_alter_index(inst_, &column_, &new_, &old_, 0, &reindex, nullptr), -25) << odbc_.faults();
  // The tag update and the value delete before the failure go back with it.
  EXPECT_EQ(odbc_.transactions().rfind("rollback " + std::to_string(first_ + 1) + ";", 0), 0u) << odbc_.transactions();
  // A commit directly before the rollback would mean that the earlier edits had already been made
  // permanent.
  EXPECT_EQ(odbc_.transactions().find("commit " + std::to_string(first_ + 1) + ";rollback"), std::string::npos);
  EXPECT_EQ(new_tags_[0].tag_id, 11) << "the caller's record is as it was";
  EXPECT_EQ(new_tags_[1].tag_id, 0);
  // The output started at -1, so the 0 was written by the failed call: no documents need indexing
  // again.
  EXPECT_EQ(reindex, 0);
}

TEST_F(InformixXmlIndexAlter, ATagNameTheCatalogueCannotHoldStopsItBeforeAnything) {
  // One slash and 255 letters make 256 characters.
  const std::u16string long_name = u"/" + std::u16string(255, u'a');
  vyr::core::wcopy(new_tags_[1].tag_name, DB_XMLINDEX_TAG_NAME_LEN, long_name.c_str());
  int32_t reindex = -1;
  EXPECT_EQ(DB_xml_alter_index(inst_, &column_, &new_, &old_, 0, &reindex, nullptr), QO_XML_TAG_NAME_TOO_LONG);
  // No statement at all was sent, not even the count that opens a normal alteration, so there is
  // nothing to roll back.
  EXPECT_EQ(odbc_.statements(), "");
}

}  // namespace ifx_xml_index_alter_test

// An XML column's tables on Informix: the indexes a load drops and normal mode builds
// again (the full-text ones under bts or etx, in any case, with the keyword's
// parameters, the tag indexes only where the index keeps an index table), the index
// table made with its storage or taken away again on a failure, removed with the
// column's row written through its catalogue procedure on the secondary connection, an
// index definition deleted only by its owner while no column uses it, and DBTUNE texts
// that are no storage clause refused before anything runs.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ifx_xml_tables.h"

namespace ifx_xml_tables_test {

// Checks the statements that make, load, empty and remove the tables of one XML column, each call
// run against statements scripted beforehand. The fixture holds a ready column record with id 5,
// and its helpers script the recurring parts: a keyword's DBTUNE rows, a cached index and a
// catalogue procedure on the secondary connection. The tests differ mainly in what a failing
// statement does: it may be passed over, end the run at once, or be remembered while the later
// steps still run.
constexpr const char* kKeywordRows =
    "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";
// The 5 in both names is the column_id set in SetUp; the two have to change together.
constexpr const char* kDoc = "gis:ann.vyr_xml_doc5";
constexpr const char* kIdx = "gis:ann.vyr_xml_idx5";

// Opens a connection and fills a column record by hand, so the mode and index table calls get
// their column without reading it from the catalogue.
class InformixXmlTables : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // Clears what opening the connection left in the script, so a test's own statements start from
    // the beginning.
    odbc_.reset();
    column_.column_id = 5;
    vyr::core::wcopy(column_.table_name, DB_XMLCOLUMN_TABLE_LEN, u"gis:ann.books");
    vyr::core::wcopy(column_.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc");
  }
  // Ties the statement to the first connection. Tests that call odbc_.expect directly leave the
  // connection unchecked, or name first_ + 1 themselves.
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
  // The keyword's own rows, each a parameter and its text.
  void keyword(const char* name, const std::vector<std::pair<const char*, const char*>>& rows) {
    // Puts the keyword into the column record as well as into the script, so the bound name and
    // the record agree. An empty list of rows stands for a keyword that does not exist.
    vyr::core::wcopy(column_.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, vyr::core::widen(name).c_str());
    odbc_.expect(kKeywordRows);
    odbc_.binds({name, "DEFAULTS"});
    for (const auto& [param, text] : rows) odbc_.row({name, param, text});
  }
  // The column in the cache with an index of this type.
  void cached_index(int32_t type) {
    XMLCOLUMN_CACHE_ENTRY* e = nullptr;
    // An ASSERT in a helper leaves only the helper, so after a failure here the test itself would
    // still go on.
    ASSERT_EQ(db_xml_cache_store(inst_, u"gis", u"ann", u"books", u"doc", 5, 0, 12, 1, u"", 0, &e), 0);
    e->index.index_id = 7;
    e->index.index_type = type;
    // The column record has to carry the same index id as the cached entry. The index type is then
    // found in the cache, with no catalogue read in the script.
    column_.index_id = 7;
  }
  // A catalogue procedure on the secondary connection, its answer, its end.
  void procedure(const std::string& sql, const std::vector<std::string>& binds, const char* answer) {
    // The answer is a single integer: 0 for success, a negative number for the procedure's own
    // error. The commit or rollback that follows happens on first_ + 1 and is checked through
    // odbc_.transactions().
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_ + 1);
    odbc_.binds(binds);
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({answer});
  }
  DB_XMLCOLUMN_INFO column_{};
};

// Two indexes on the document table are always dropped, and four more on the index table only for
// an index that keeps one. An index of type 3 has none, so it gives the same two drops as no index
// at all.
TEST_F(InformixXmlTables, LoadModeDropsTheTagIndexesOnlyWhereTheIndexKeepsATable) {
  struct Case {
    const char* what;
    int32_t index_type;  // 0: no index
    std::vector<std::string> drops;
  } cases[] = {
      {"no index", 0, {"xml_doc5_ix", "xmldoc5_txt"}},
      {"index without a table", 3, {"xml_doc5_ix", "xmldoc5_txt"}},
      {"a column's own index", DB_XML_INDEX_OWN,
       {"xml_doc5_ix", "xmldoc5_txt", "xmlix5_tg", "xmlix5_db", "xmlix5_txt", "xmlix5_st"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one column, so the entry cached by the case before has to go, and index_id
    // is set back to 0, before the next type is stored.
    db_xml_cache_free(inst_);
    column_.index_id = 0;
    if (c.index_type) cached_index(c.index_type);
    odbc_.reset();
    for (const std::string& d : c.drops) expect("DROP INDEX " + d + " ");
    EXPECT_EQ(DB_xml_set_load_mode(inst_, &column_), 0) << odbc_.faults();
  }
  // The first failure ends the drops.
  odbc_.reset();
  column_.index_id = 0;
  db_xml_cache_free(inst_);
  expect("DROP INDEX xml_doc5_ix ");
  // An index that is missing counts as a failure here, so no second drop is scripted. This differs
  // from removing the index table, where a missing table is passed over.
  odbc_.fail("HY000", -319, "index does not exist");
  EXPECT_NE(DB_xml_set_load_mode(inst_, &column_), 0);
}

// Runs normal mode twice: first without an index, where only the two document table indexes are
// made, then with an index table, where four more follow.
TEST_F(InformixXmlTables, NormalModeBuildsTheFullTextIndexesUnderTheKeywordsExtension) {
  // "BTS" in capitals: bts, with the default parameters.
  keyword("XMLB", {{"XML_IDX_FULLTEXT_TYPE", "BTS"}});
  expect(std::string("CREATE INDEX xml_doc5_ix ON ") + kDoc + " (doc_property)");
  expect(std::string("CREATE INDEX xmldoc5_txt ON ") + kDoc +
         " (xml_doc_val bts_clob_ops) USING bts ( delete='deferred' )");
  EXPECT_EQ(DB_xml_set_normal_mode(inst_, &column_), 0) << odbc_.faults();

  // "etx" with an index table: the tag indexes with their texts and the index table's
  // full-text index in its space.
  odbc_.reset();
  cached_index(DB_XML_INDEX_SHARED);
  // An empty parameter text differs from a missing one: here USING etx has no parentheses, while
  // the keyword above, which gives none, got delete='deferred'. The storage applies to both
  // full-text indexes. XML_IDX_INDEX_STRING changes only the index on string_tag, to 70, and the
  // other two stay at 90.
  keyword("XMLE", {{"XML_IDX_FULLTEXT_TYPE", "etx"},
                   {"XML_IDX_FULLTEXT_PARAMS", ""},
                   {"XML_IDX_FULLTEXT_STORAGE", "sbsp1"},
                   {"XML_IDX_INDEX_STRING", "FILLFACTOR 70"}});
  expect(std::string("CREATE INDEX xml_doc5_ix ON ") + kDoc + " (doc_property)");
  expect(std::string("CREATE INDEX xmldoc5_txt ON ") + kDoc + " (xml_doc_val etx_clob_ops) USING etx IN sbsp1");
  expect(std::string("CREATE INDEX xmlix5_tg ON ") + kIdx + " (tag_id) FILLFACTOR 90");
  expect(std::string("CREATE INDEX xmlix5_db ON ") + kIdx + " (double_tag) FILLFACTOR 90");
  expect(std::string("CREATE INDEX xmlix5_st ON ") + kIdx + " (string_tag) FILLFACTOR 70");
  expect(std::string("CREATE INDEX xmlix5_txt ON ") + kIdx + " (text_tag etx_clob_ops) USING etx IN sbsp1");
  EXPECT_EQ(DB_xml_set_normal_mode(inst_, &column_), 0) << odbc_.faults();
}

// Three keywords and three codes: no rows at all, a full-text type that is neither bts nor etx,
// and a parameter text of the wrong form. The first two are answered straight after the keyword is
// read.
TEST_F(InformixXmlTables, KeywordsThatAreMissingMisconfiguredOrNoStorageClauseRunNothing) {
  keyword("XMLNONE", {});
  EXPECT_EQ(DB_xml_set_normal_mode(inst_, &column_), QO_DBTUNE_KEYWORD_NOTFOUND);
  keyword("XMLODD", {{"XML_IDX_FULLTEXT_TYPE", "lucene"}});
  EXPECT_EQ(DB_xml_set_normal_mode(inst_, &column_), QO_UNKNOWN_DBTUNE_PARAMETER);
  // A parameter that would end the statement and start another.
  keyword("XMLBAD", {{"XML_IDX_FULLTEXT_PARAMS", "x); DROP TABLE ann.books; --"}});
  // The index on doc_property takes nothing from the full-text parameters and is made before they
  // are used, so it is still expected. The full-text index is refused before its statement is
  // sent.
  expect(std::string("CREATE INDEX xml_doc5_ix ON ") + kDoc + " (doc_property)");
  EXPECT_EQ(DB_xml_set_normal_mode(inst_, &column_), QO_INVALID_PARAM_VALUE) << odbc_.faults();
}

TEST_F(InformixXmlTables, TheIndexTableIsRemovedAndTheColumnsRowWritten) {
  expect(std::string("DROP TABLE ") + kIdx);
  odbc_.fail("42S02", -206, "table not found");  // already gone: still done
  // The null takes the index id out of the column's row. The keyword is empty because this test
  // sets none in column_.
  procedure("{call VYRSCRIPT:vyr.vyr_xmlcols_upd (?,?,?,?,?)}", {"5", "<null>", "-1", "", "0"}, "0");
  expect(std::string("UPDATE ") + kDoc + " SET doc_property = NULL WHERE doc_property > 0");
  // An update that finds no marked document counts as success.
  odbc_.no_data();
  EXPECT_EQ(DB_xml_delete_index_table(inst_, &column_, nullptr), 0) << odbc_.faults();
  // The whole list of transactions is this one commit on the secondary connection. The first
  // connection is left uncommitted, for the caller to end.
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_ + 1) + ";");

  // The procedure's own answer: its code, the secondary connection rolled back.
  odbc_.reset();
  expect(std::string("DROP TABLE ") + kIdx);
  // The procedure's -20025 comes back to the caller as -25, with the 20000 taken off. The run
  // stops there, so no UPDATE of the document marks is scripted.
  procedure("{call VYRSCRIPT:vyr.vyr_xmlcols_upd (?,?,?,?,?)}", {"5", "<null>", "-1", "", "0"}, "-20025");
  EXPECT_EQ(DB_xml_delete_index_table(inst_, &column_, nullptr), -25) << odbc_.faults();
  // rfind with position 0 tests the beginning of the text, so the rollback has to come first and
  // other entries may follow it.
  EXPECT_EQ(odbc_.transactions().rfind("rollback " + std::to_string(first_ + 1) + ";", 0), 0u) << odbc_.transactions();
}

TEST_F(InformixXmlTables, AnIndexTableThatFailsHalfWayIsTakenAway) {
  // XML_IDX_STORAGE takes the place of the default extent and lock clause, so the table ends in IN
  // dbs2. The space for text_tag is set by a separate ALTER TABLE, which leaves a moment when the
  // table exists and a step can still fail.
  keyword("XMLS", {{"XML_IDX_STORAGE", "IN dbs2"}, {"XML_IDX_TEXT_TAG_STORAGE", "sbsp2"}});
  expect(std::string("CREATE TABLE ") + kIdx +
         " (xml_key_column SERIAL NOT NULL, vyr_xml_id INTEGER NOT NULL, tag_id INTEGER NOT NULL, double_tag DOUBLE "
         "PRECISION, string_tag VARCHAR(255), text_tag CLOB, PRIMARY KEY (xml_key_column) CONSTRAINT xmlix5_pk, "
         "FOREIGN KEY (vyr_xml_id) REFERENCES " + kDoc + " (vyr_xml_id) ON DELETE CASCADE CONSTRAINT xmlix5_fk1) IN dbs2");
  expect(std::string("ALTER TABLE ") + kIdx + " PUT text_tag IN ( sbsp2 )");
  odbc_.fail("HY000", -9810, "no such space");
  // The table is already there when the ALTER fails, so it is dropped again. A new attempt would
  // otherwise meet an existing table.
  expect(std::string("DROP TABLE ") + kIdx);
  EXPECT_EQ(DB_xml_create_index_table(inst_, &column_, nullptr, nullptr), QO_DB_IO_ERROR) << odbc_.faults();
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  // The DROP runs after the failure and must not replace its code in the instance's error record.
  EXPECT_EQ(x.dbms_code, -9810) << "the first failure is kept";
}

TEST_F(InformixXmlTables, AnIndexDefinitionIsDeletedByItsOwnerWhileNoColumnUsesIt) {
  // The owner in front of the name is not the connected user, so the call is refused without any
  // statement.
  EXPECT_EQ(DB_xmlindex_delete(inst_, u"someone.tags"), QO_NOT_XML_INDEX_OWNER);
  const std::string count =
      "SELECT COUNT(*) FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE index_id = (SELECT index_id FROM "
      "VYRSCRIPT:vyr.vyr_xml_indexes WHERE owner = ? AND index_name = ?)";
  odbc_.expect(count.c_str());
  // A name without an owner gets the connected user, editor1. The same user written out in
  // editor1.tags further down leads to the same binds.
  odbc_.binds({"editor1", "tags"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  // A count of 1 means a column still uses the definition, so the delete procedure is not called.
  EXPECT_EQ(DB_xmlindex_delete(inst_, u"tags"), QO_XML_INDEX_SHARED) << odbc_.faults();
  odbc_.expect(count.c_str());
  odbc_.binds({"editor1", "tags"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  procedure("{call VYRSCRIPT:vyr.vyr_xmlidx_del (?, ?)}", {"editor1", "tags"}, "0");
  EXPECT_EQ(DB_xmlindex_delete(inst_, u"editor1.tags"), 0) << odbc_.faults();
}

// The registration of gis:ann.books, multiversioned when asked.
DB_REGINFO books(bool multiversioned) {
  DB_REGINFO r{};
  r.registration_id = 12;
  // The multiversion flag adds the a12 table to the work: truncating then also drops and remakes
  // the key vyr_xmlid_afk5.
  r.object_flags = multiversioned ? DB_REG_MULTIVERSION : 0;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"books");
  return r;
}

// The order matters: the index rows go first, then the foreign keys, then the documents, because
// books and a12 may still refer to them. Afterwards the same three keys are added again.
TEST_F(InformixXmlTables, TruncatingEmptiesBothTablesAndLaysTheKeysAgainEvenWhenTheyWereGone) {
  const DB_REGINFO reg = books(true);
  expect("SELECT column_id FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ? AND column_name = ?");
  odbc_.binds({"12", "doc"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"5"});
  expect(std::string("DELETE FROM ") + kIdx);
  expect(std::string("ALTER TABLE ") + kIdx + " DROP CONSTRAINT xmlix5_fk1");
  // A key that is not there has the same result as one just dropped, so -623 is passed over for
  // all three. A run that broke off after its drops can be repeated this way.
  odbc_.fail("HY000", -623, "Unable to find CONSTRAINT");
  expect("ALTER TABLE gis:ann.books DROP CONSTRAINT vyr_xmlid_fk5");
  odbc_.fail("HY000", -623, "Unable to find CONSTRAINT");
  expect("ALTER TABLE gis:'ann'.a12 DROP CONSTRAINT vyr_xmlid_afk5");
  odbc_.fail("HY000", -623, "Unable to find CONSTRAINT");
  expect(std::string("DELETE FROM ") + kDoc);
  // A document table that is already empty reports no data, and that is not a failure either.
  odbc_.no_data();
  expect(std::string("ALTER TABLE ") + kIdx + " ADD CONSTRAINT (FOREIGN KEY (vyr_xml_id) REFERENCES " + kDoc +
         " (vyr_xml_id) ON DELETE CASCADE CONSTRAINT xmlix5_fk1)");
  expect(std::string("ALTER TABLE gis:ann.books ADD CONSTRAINT (FOREIGN KEY (doc) REFERENCES ") + kDoc +
         " (vyr_xml_id) CONSTRAINT vyr_xmlid_fk5)");
  expect(std::string("ALTER TABLE gis:'ann'.a12 ADD CONSTRAINT (FOREIGN KEY (doc) REFERENCES ") + kDoc +
         " (vyr_xml_id) CONSTRAINT vyr_xmlid_afk5 )");
  EXPECT_EQ(DB_xml_column_truncate(inst_, &reg, u"doc"), 0) << odbc_.faults();

  // No such column; a name that would change the keys' text.
  expect("SELECT column_id FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ? AND column_name = ?");
  odbc_.binds({"12", "notes"});
  // The column is described but no row follows, which means notes is not an XML column of this
  // registration.
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(DB_xml_column_truncate(inst_, &reg, u"notes"), QO_NOT_XML_COLUMN) << odbc_.faults();
  // The column name goes into the text of the foreign keys and cannot be bound there, so its form
  // is checked before anything is sent. No statement is scripted for this call.
  EXPECT_EQ(DB_xml_column_truncate(inst_, &reg, u"doc) REFERENCES x (y"), QO_INVALID_PARAM_VALUE);
}

TEST_F(InformixXmlTables, DeletingEveryXmlColumnTakesEachAwayAndTriesEveryStep) {
  const DB_REGINFO reg = books(false);
  // The LEFT JOIN keeps columns that have no index. An inner join would leave their tables behind.
  const char* select =
      "SELECT col.column_id, col.column_name, idx.index_name FROM VYRSCRIPT:vyr.vyr_xml_columns col LEFT JOIN "
      "VYRSCRIPT:vyr.vyr_xml_indexes idx ON col.index_id = idx.index_id WHERE registration_id = ?";
  odbc_.expect(select);
  odbc_.binds({"12"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(DB_xml_columns_delete_all(inst_, &reg), QO_NOT_XML_COLUMN) << "a table without XML columns";

  odbc_.expect(select);
  odbc_.binds({"12"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_VARCHAR, 32, 0, false);
  odbc_.column("index_name", SQL_VARCHAR, 32, 0, true);
  // The index name is null, yet DROP TABLE for the index table is still expected below, and the
  // missing table does no harm.
  odbc_.row({"5", "doc", nullptr});
  expect("ALTER TABLE gis:ann.books DROP CONSTRAINT vyr_xmlid_fk5");
  odbc_.fail("HY000", -242, "Could not open database table");
  expect("DROP INDEX gis:ann.vyr_xmlid_ix5");
  odbc_.fail("HY000", -319, "Index (vyr_xmlid_ix5) does not exist.");
  // The id row is removed on the secondary connection, like the other work on the catalogue and
  // the id table.
  odbc_.expect("DELETE FROM gis:ann.i12 WHERE id_type = 1005");
  odbc_.on_connection(first_ + 1);
  odbc_.fail("42S02", -206, "The specified table (ann.i12) is not in the database.");
  expect(std::string("DROP TABLE ") + kIdx);
  odbc_.fail("42S02", -206, "The specified table is not in the database.");
  expect(std::string("DROP TABLE ") + kDoc);
  procedure("{call VYRSCRIPT:vyr.vyr_xmlcols_del (?)}", {"5"}, "0");
  // The first failure is answered, every later step still ran.
  EXPECT_NE(DB_xml_columns_delete_all(inst_, &reg), 0) << odbc_.faults();
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  // Errors -319 and -206 come after -242, but the record keeps the first one.
  EXPECT_EQ(x.dbms_code, -242);
}

TEST_F(InformixXmlTables, AColumnsRecordComesWithItsIndexAndItsTags) {
  const DB_REGINFO reg = books(false);
  expect("SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
         "VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ? AND column_name = ?");
  odbc_.binds({"12", "doc"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("minimum_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  odbc_.column("xflags", SQL_INTEGER, 10, 0, true);
  odbc_.row({"5", "doc", "7", "1", "XMLB", "2"});
  odbc_.expect("SELECT index_id, owner, index_name, index_type, description FROM VYRSCRIPT:vyr.vyr_xml_indexes WHERE "
               "index_id = ?");
  odbc_.binds({"7"});
  odbc_.column("index_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_type", SQL_INTEGER, 10, 0, false);
  odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc_.row({"7", "editor1", "tags", "2", nullptr});
  odbc_.expect("SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded FROM "
               "VYRSCRIPT:vyr.vyr_xml_index_tags WHERE index_id = ? ORDER BY tag_id");
  odbc_.binds({"7"});
  odbc_.column("tag_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("tag_name", SQL_WVARCHAR, 255, 0, false);
  odbc_.column("data_type", SQL_INTEGER, 10, 0, false);
  odbc_.column("tag_alias", SQL_INTEGER, 10, 0, true);
  odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc_.column("is_excluded", SQL_INTEGER, 10, 0, false);
  // One row makes tag_count 1 and fills tags[0].
  odbc_.row({"11", "/doc/title", "1", nullptr, nullptr, "0"});
  DB_XMLCOLUMN_INFO info{};
  // The call hands the index over to the caller. The tags are freed first, since they are reached
  // through the index, and then the structure itself.
  DB_XMLINDEX_INFO* index = nullptr;
  ASSERT_EQ(DB_xmlcolumn_get_info(inst_, &reg, u"doc", &info, &index), 0) << odbc_.faults();
  EXPECT_EQ(info.column_id, 5);
  EXPECT_EQ(vyr::core::wstr(info.config_keyword), u"XMLB");
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->tag_count, 1);
  EXPECT_EQ(vyr::core::wstr(index->tags[0].tag_name), u"/doc/title");
  DB_xmlindex_free_tags(index);
  std::free(index);
}

TEST(InformixXmlFullTextParams, NamesWithValuesOrNothing) {
  // Accepted is a list of name = value pairs separated by commas, with numbers or quoted texts as
  // values and a doubled quote inside a text, as in 'it''s'. An empty text is fine too. Refused
  // are an open quote, anything after a value other than a comma, a value without a name and a
  // name without a value.
  const struct {
    const char16_t* text;
    bool ok;
  } cases[] = {
      {u"", true},
      {u"delete='deferred'", true},
      {u"delete = 'deferred', analyzer='it''s', max_clause_count=100", true},
      {u"x); DROP TABLE ann.books; --", false},
      {u"delete='deferred", false},
      {u"delete='a';DROP", false},
      {u"='a'", false},
      {u"delete", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vyr::informix::db_xml_fulltext_params_ok(c.text), c.ok) << vyr::core::narrow(c.text);
}

TEST_F(InformixXmlTables, DocumentsLiveInTheDocumentTableAndTheTextIndexesKeepThemselves) {
  // Starts with a bit already set, to show that the call adds DB_XML_DOC_TABLE and keeps what was
  // there.
  int32_t flags = 0x2;
  EXPECT_EQ(DB_xml_get_default_storage_type(inst_, u"ANY", &flags), 0);
  EXPECT_EQ(flags, 0x2 | DB_XML_DOC_TABLE);
  // The text index update succeeds without any statement scripted for it.
  EXPECT_EQ(DB_xmlindex_update_text_index(inst_, &column_), 0);
}

}  // namespace ifx_xml_tables_test

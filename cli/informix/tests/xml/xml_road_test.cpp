// An XML column's whole road on Informix over the scripted driver: the column created
// with its own index (document table, index table, their indexes and grants), a row
// written through a stream with its document and the document's tag values, and the row
// found again by an XPath search on the expression route, its subquery over the index
// table and the index-tag catalogue inside the layer query's statement.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_lo_store.h"
#include "../ifx_scripted.h"
#include "shared_state/ifx_routine_texts.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace ifx_xml_road_test {

// Runs its tests against a driver that answers from a script: the statements the library should
// send are listed beforehand with their connection, their bound values and the rows or error they
// get back, and a call is then checked by its code and by odbc_.faults(). The fixture answers the
// registration lookup and the supply of document ids through two hooks and keeps the large objects
// written in store_. The numbers form a chain that has to agree throughout: the scripted answers
// give column 5 and tags 21 and 22, the test gives index 7, and the hook gives document 9.
constexpr const char* kDoc = "gis:ann.vyr_xml_doc5";
// The 5 in both table names is the column id that the scripted vyr_xmlcols_ins answers. The names
// of the indexes and constraints in script_create carry it too, so a different answer there means
// changing all of them together.
constexpr const char* kIdx = "gis:ann.vyr_xml_idx5";

// Answers the registration lookup as a hook and also fills reg_ directly in SetUp, so the record a
// test passes in and the one the library looks up are the same. The output is cleared first, so a
// table that is not found leaves an empty record. Only the full name gis:ann.books matches, in any
// case of letters.
int32_t books_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (!vyr::core::wequal_nocase(vyr::core::wstr(table), u"gis:ann.books")) return QO_TABLE_NOREGISTERED;
  out->registration_id = 12;
  out->object_flags = DB_REG_XML;
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"books");
  return 0;
}

// Builds the expected text of a stored routine from the library's own template, so a change in the
// template does not have to be copied here. The text is copied into a string before its
// placeholders are filled, which leaves the shared template as it was.
std::string routine(const char* file, const char* name) {
  std::string text = vyr::informix::db_routine_texts().at(file);
  // Replaces every occurrence of the key and goes on searching after the inserted value, so a
  // value that contained the key would not be replaced again. With {id_table}, 10 characters, and
  // gis:ann.i12, 11 characters, the next search starts 11 places after the match.
  auto fill = [&](const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  };
  fill("{routine}", name);
  fill("{id_table}", "gis:ann.i12");
  return text;
}

// Makes a tag definition as a client hands it in: path and type set, everything else zero, the tag
// id included. The ids 21 and 22 come only with the catalogue rows in index_rows.
DB_XMLINDEX_TAG tag(const char16_t* name, int32_t type) {
  DB_XMLINDEX_TAG t{};
  t.data_type = type;
  vyr::core::wcopy(t.tag_name, DB_XMLINDEX_TAG_NAME_LEN, name);
  return t;
}

// Joins the scripted stream with a large object store and the two hooks the XML calls need. A test
// lists its statements first and makes its calls afterwards.
class InformixXmlRoad : public ifxtest::ScriptedStream {
 protected:
  void SetUp() override {
    ScriptedStream::SetUp();
    // Has to come after the base set-up and before the store is attached and anything is scripted,
    // so that each test starts from an empty script.
    odbc_.reset();
    ifxtest::use_lo_store(odbc_, &store_);
    inst_->common.hooks.registration_by_name_hook = books_registration;
    // Supplies the new document's id: 9 for registration 12, -1 for any other. The 9 is what the
    // row insert binds for doc, and what the document and its tag rows are bound with as
    // vyr_xml_id.
    inst_->common.hooks.xml_id_range_get = [](void*, int32_t registration, const VYRWCHAR*, int32_t) -> int64_t {
      return registration == 12 ? 9 : -1;
    };
    books_registration(nullptr, u"gis:ann.books", &reg_);
  }
  // Undoes SetUp in reverse. The store is a member of the fixture, so the driver lets go of it
  // here, and the XML cache is freed while inst_ is still usable, before the base class tears
  // down.
  void TearDown() override {
    odbc_.model(nullptr);
    db_xml_cache_free(inst_);
    ScriptedStream::TearDown();
  }
  // Leaving out the connection, or passing 0, means first_, the stream's own connection. The
  // catalogue procedures and the id table's statements pass first_ + 1, the secondary connection.
  void expect(const std::string& sql, int on = 0) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(on ? on : first_);
  }
  // Describes one nullable integer column for each value and then gives the single row, so {"5",
  // "0"} becomes two columns and one row. The columns have to be described before the row is
  // added.
  void answer(const std::vector<const char*>& row) {
    for (size_t i = 0; i < row.size(); ++i) odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row(row);
  }
  // Scripts the read of a table's grants with the columns described but no row. The table
  // therefore has no grantee to pass on, and the only GRANT statements creation runs are the two
  // to vyr at its end.
  void grants(const char* table) {
    expect("SELECT auth.grantee, auth.tabauth FROM informix.systabauth auth, informix.systables tab WHERE tab.owner = "
           "? AND tab.tabname = ? AND auth.tabid = tab.tabid ORDER BY 1");
    odbc_.binds({"ann", table});
    odbc_.column("grantee", SQL_VARCHAR, 32, 0, false);
    odbc_.column("tabauth", SQL_VARCHAR, 9, 0, false);
  }
  // The column's index definition and its two tags, read from the catalogue.
  void index_rows() {
    expect("SELECT index_id, owner, index_name, index_type, description FROM VYRSCRIPT:vyr.vyr_xml_indexes WHERE "
           "index_id = ?");
    odbc_.binds({"7"});
    odbc_.column("index_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("index_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("index_type", SQL_INTEGER, 10, 0, false);
    odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
    // The values follow the order of the select list. The id 7 is the one the test puts into
    // index.index_id, and the null is the optional description.
    odbc_.row({"7", "ann", "books_doc", "2", nullptr});
    expect("SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded FROM "
           "VYRSCRIPT:vyr.vyr_xml_index_tags WHERE index_id = ? ORDER BY tag_id");
    odbc_.binds({"7"});
    odbc_.column("tag_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("tag_name", SQL_WVARCHAR, 255, 0, false);
    odbc_.column("data_type", SQL_INTEGER, 10, 0, false);
    odbc_.column("tag_alias", SQL_INTEGER, 10, 0, true);
    odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
    odbc_.column("is_excluded", SQL_INTEGER, 10, 0, false);
    // These rows give the tags their ids. Type 3 sends the title's value to string_tag and type 2
    // the year's to double_tag, as the binds of the tag insert later show.
    odbc_.row({"21", "/doc/title", "3", nullptr, nullptr, "0"});
    odbc_.row({"22", "/doc/year", "2", nullptr, nullptr, "0"});
  }
  // The column's creation with its own index of two tags.
  void script_create() {
    // Lists the whole creation in the order it runs. The described table has just the column name;
    // doc is added by the ALTER TABLE further down, once the document table it will refer to
    // exists.
    expect("SELECT * FROM gis:ann.books");
    odbc_.column("name", SQL_VARCHAR, 40, 0, true);
    expect("SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? "
           "ORDER BY parameter_name");
    odbc_.binds({"XMLB", "DEFAULTS"});
    // The keyword sets one parameter, so the rest fall back to defaults: the full-text indexes get
    // delete='deferred', the tables EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW, and the tag indexes
    // FILLFACTOR 90.
    odbc_.row({"XMLB", "XML_IDX_FULLTEXT_TYPE", "bts"});
    expect("{call VYRSCRIPT:vyr.vyr_xmlcols_ins (?,?,?,?,?,?)}", first_ + 1);
    // The third value is the index id, still null at this point. It is written as 7 by
    // vyr_xmlcols_upd after the index table and its indexes have been made.
    odbc_.binds({"12", "doc", "<null>", "0", "XMLB", "2"});
    // The first value, 5, becomes column.column_id and goes into the name of every table, index
    // and constraint made for the column.
    answer({"5", "0"});
    expect(std::string("CREATE TABLE ") + kDoc +
           " (vyr_xml_id INTEGER NOT NULL, doc_property INTEGER, xml_doc BLOB NOT NULL, xml_doc_val CLOB, PRIMARY KEY "
           "(vyr_xml_id) CONSTRAINT xml_doc5_pk) EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW");
    expect(std::string("CREATE INDEX xml_doc5_ix ON ") + kDoc + " (doc_property)");
    expect(std::string("CREATE INDEX xmldoc5_txt ON ") + kDoc +
           " (xml_doc_val bts_clob_ops) USING bts ( delete='deferred' )");
    // The index table, its grants the document table's, its indexes, its catalogue row.
    expect(std::string("CREATE TABLE ") + kIdx +
           " (xml_key_column SERIAL NOT NULL, vyr_xml_id INTEGER NOT NULL, tag_id INTEGER NOT NULL, double_tag DOUBLE "
           "PRECISION, string_tag VARCHAR(255), text_tag CLOB, PRIMARY KEY (xml_key_column) CONSTRAINT xmlix5_pk, "
           "FOREIGN KEY (vyr_xml_id) REFERENCES " + kDoc +
           " (vyr_xml_id) ON DELETE CASCADE CONSTRAINT xmlix5_fk1) EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW");
    grants("vyr_xml_doc5");
    expect(std::string("CREATE INDEX xmlix5_txt ON ") + kIdx + " (text_tag bts_clob_ops) USING bts ( delete='deferred' )");
    // The loop adds each ending to CREATE INDEX xmlix5. Here the full-text index on text_tag is
    // made before these three, while DB_xml_set_normal_mode makes it after them.
    for (const char* i : {"_tg ON gis:ann.vyr_xml_idx5 (tag_id) FILLFACTOR 90", "_db ON gis:ann.vyr_xml_idx5 (double_tag) FILLFACTOR 90",
                          "_st ON gis:ann.vyr_xml_idx5 (string_tag) FILLFACTOR 90"})
      expect(std::string("CREATE INDEX xmlix5") + i);
    expect("{call VYRSCRIPT:vyr.vyr_xmlcols_upd (?,?,?,?,?)}", first_ + 1);
    odbc_.binds({"5", "7", "0", "XMLB", "2"});
    answer({"0"});
    // The id generator, in the registration's id table that is there already.
    expect(" CREATE TABLE ann.i12    (id_type INTEGER NOT NULL,     base_id BIGINT NOT NULL,     num_ids BIGINT NOT "
           "NULL,     last_id BIGINT,  PRIMARY KEY (id_type, num_ids, base_id) CONSTRAINT i12_pk)",
           first_ + 1);
    // An id table that is there already does not stop the creation: error -310 is passed over and
    // the table is read next. The two routines are treated the same way with -673, so a second XML
    // column on one registration can use what the first one made.
    odbc_.fail("42S01", -310, "Table (ann.i12) already exists in database.");
    expect("SELECT id_type, base_id, num_ids, last_id from gis:ann.i12", first_ + 1);
    expect(routine("registration_get_ids", "ann.i12_get_ids"), first_ + 1);
    odbc_.fail("HY000", -673, "Cannot create routine: a routine of that name exists.");
    expect(routine("registration_return_ids", "ann.i12_return_ids"), first_ + 1);
    odbc_.fail("HY000", -673, "Cannot create routine: a routine of that name exists.");
    // The read of the id table above returned no row, so the row for id_type 1005 is added here.
    expect("INSERT INTO gis:ann.i12 (id_type, base_id, num_ids, last_id) VALUES      (1005, 0, -1, 0)", first_ + 1);
    // The cache takes the column with its index read from the catalogue.
    index_rows();
    expect("ALTER TABLE gis:ann.books ADD doc INTEGER");
    expect("CREATE INDEX gis:ann.vyr_xmlid_ix5 on gis:ann.books (doc) ");
    // The constraint comes after the column and its index, since the foreign key names doc, and
    // after the document table, which it references.
    expect(std::string("ALTER TABLE gis:ann.books ADD CONSTRAINT (FOREIGN KEY (doc) REFERENCES ") + kDoc +
           " (vyr_xml_id) CONSTRAINT vyr_xmlid_fk5)");
    // The grants of books are read two times in a row, and the script needs both reads.
    grants("books");
    grants("books");
    expect(std::string("GRANT SELECT,UPDATE,DELETE,INSERT ON ") + kDoc + " TO vyr");
    expect(std::string("GRANT SELECT,UPDATE,DELETE,INSERT ON ") + kIdx + " TO vyr");
  }
  // Keeps large objects by name in the order they are made: lo1 is the stored document and lo2 the
  // text that goes into xml_doc_val.
  ifxtest::LoStore store_;
  DB_REGINFO reg_{};
};

// Follows one document through creation, insert and search on a single stream. Each stage scripts
// its statements just before its call, and a failing stage ends the test, because the next one
// builds on it.
TEST_F(InformixXmlRoad, AColumnMadeWithItsIndexFindsItsRowsDocumentByXpath) {
  script_create();
  std::vector<DB_XMLINDEX_TAG> tags = {tag(u"/doc/title", DB_XML_TAG_STRING), tag(u"/doc/year", DB_XML_TAG_NUMBER)};
  DB_XMLINDEX_INFO index{};
  index.index_id = 7;
  // An own index is what makes the creation add an index table and its tag indexes beside the
  // document table.
  index.index_type = DB_XML_INDEX_OWN;
  vyr::core::wcopy(index.index_name, DB_XMLINDEX_NAME_LEN, u"books_doc");
  index.tag_count = 2;
  index.tags = tags.data();
  DB_XMLCOLUMN_INFO column{};
  vyr::core::wcopy(column.table_name, DB_XMLCOLUMN_TABLE_LEN, u"gis:ann.books");
  vyr::core::wcopy(column.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc");
  vyr::core::wcopy(column.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, u"XMLB");
  column.xflags = DB_XML_UNCOMPRESSED;  // the stored document is the one written
  ASSERT_EQ(DB_xmlcolumn_create(inst_, &column, &index, &reg_), 0) << odbc_.faults();
  EXPECT_EQ(column.column_id, 5);

  // A row with its document: the document under a new id, its tag values beside it.
  expect("SELECT name, doc FROM gis:ann.books");
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  odbc_.column("doc", SQL_INTEGER, 10, 0, true);
  // The insert reads all XML columns of the registration, with no column name in the condition,
  // unlike the search further down, which asks for doc alone.
  expect("SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
         "VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ?");
  odbc_.binds({"12"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_VARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("minimum_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("config_keyword", SQL_VARCHAR, 32, 0, true);
  odbc_.column("xflags", SQL_INTEGER, 10, 0, true);
  odbc_.row({"5", "doc", "7", "0", "XMLB", "2"});
  // The insert needs just the id, path and type of each tag, so this read has three columns where
  // index_rows has six.
  expect("SELECT tag_id, tag_name, data_type FROM VYRSCRIPT:vyr.vyr_xml_index_tags WHERE index_id = ? ORDER BY tag_id");
  odbc_.binds({"7"});
  odbc_.column("tag_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("tag_name", SQL_WVARCHAR, 255, 0, false);
  odbc_.column("data_type", SQL_INTEGER, 10, 0, false);
  odbc_.row({"21", "/doc/title", "3"});
  odbc_.row({"22", "/doc/year", "2"});
  expect("INSERT INTO gis:ann.books (name, doc) VALUES (?,?)");
  // The doc column of books holds the document's id, 9, and not the document itself.
  odbc_.binds({"first", "9"});
  expect("INSERT INTO gis:ann.vyr_xml_doc5 (vyr_xml_id, doc_property, xml_doc, xml_doc_val) VALUES (?,?,?,?)");
  // doc_property is null because both values fit their tags: sea goes to a string tag and 1999 to
  // a number tag.
  odbc_.binds({"9", "<null>", "lo1", "lo2"});
  // One insert statement is executed once for each tag value. Each row fills the value column of
  // its tag's type and leaves the other two null.
  expect("INSERT INTO gis:ann.vyr_xml_idx5 (vyr_xml_id, tag_id, double_tag, string_tag, text_tag) VALUES (?,?,?,?,?)");
  odbc_.binds({"9", "21", "<null>", "sea", "<null>"});
  odbc_.binds({"9", "22", "1999", "<null>", "<null>"});
  const VYRWCHAR* insert_columns[] = {u"name", u"doc"};
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"gis:ann.books", &reg_, 0, 2, insert_columns, nullptr), 0)
      << odbc_.faults();
  VYRWCHAR name[41] = u"first";
  std::string doc = "<doc><title>sea</title><year>1999</year></doc>";
  // Both lengths are the document's 46 bytes, and the pointer leads straight into doc, so the
  // string has to stay unchanged until the insert has been executed.
  DB_BLOB_VALUE blob{int32_t(doc.size()), int32_t(doc.size()), reinterpret_cast<uint8_t*>(doc.data())};
  // One pointer for each column, in the order of insert_columns. The string is passed as its
  // buffer and the document as the address of its DB_BLOB_VALUE.
  void* values[] = {name, &blob};
  int16_t given[] = {DB_IND_VALUE, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, given, values, 0, 0), 0) << odbc_.faults();
  EXPECT_EQ(store_.objects["lo1"], doc) << "the document as written";
  // The insert is closed before the same stream takes the query.
  ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);

  // Found again by its title on the expression route: the row's document id among the
  // documents whose string tag matches, the subquery inside the query's statement.
  expect("SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
         "VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ? AND column_name = ?");
  odbc_.binds({"12", "doc"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("minimum_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  odbc_.column("xflags", SQL_INTEGER, 10, 0, true);
  odbc_.row({"5", "doc", "7", "0", "XMLB", "2"});
  // The search reads the column and its index from the catalogue again, so these rows have to be
  // scripted a second time after the ones for the creation.
  index_rows();
  // The search /doc[title = 'sea'] becomes the tag path /doc/title and a comparison on string_tag.
  // UPPER on both sides makes it blind to case, so a stored Sea would match too. The index_id
  // condition keeps out tags of the same path that belong to another index.
  expect("select  name  from  gis:ann.books   where  gis:ann.books.doc IN (SELECT vyr_xml_id FROM " + std::string(kDoc) +
         " WHERE " + kDoc + ".VYR_XML_ID IN  ( SELECT vyr_xml_id FROM " + kIdx +
         " x,  VYRSCRIPT:vyr.vyr_xml_index_tags t WHERE x.tag_id = t.tag_id AND  t.tag_name = '/doc/title'  AND  "
         "(UPPER(x.string_tag) = UPPER('sea')) AND index_id = 7  ))");
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  odbc_.row({"first"});
  DB_XPATH_SEARCH search{u"gis:ann.books", u"doc", u"/doc[title = 'sea']"};
  DB_QUERYINFO query{};
  const VYRWCHAR* tables[] = {u"gis:ann.books"};
  const VYRWCHAR* columns[] = {u"name"};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  query.xpath_count = 1;
  query.xpath_searches = &search;
  ASSERT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, nullptr), 0) << odbc_.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, &layers, nullptr), 0);
  // 41 characters hold the column's 40 and the terminator.
  VYRWCHAR found[41] = {};
  void* row[] = {found};
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, row), 0) << odbc_.faults();
  int16_t indicators[1] = {};
  int32_t answers[1] = {};
  int64_t row_id = 0;
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, row, indicators, answers, &row_id), 0);
  EXPECT_EQ(vyr::core::narrow(found), "first");
  // One row was scripted, so the second fetch has to report the end and not an error.
  EXPECT_EQ(DB_stream_fetch_row(stream_, 0, row, indicators, answers, &row_id), QO_NO_MORE_ROWS);
  // The described columns are the stream's until its query is done.
  std::free(defs);
  std::free(layers);
}

// No statement is scripted, because both searches are refused before anything is sent. For
// gis:ann.shelves the registration hook answers QO_TABLE_NOREGISTERED, which reaches the caller as
// QO_NOT_XML_COLUMN; a search without a table name gives QO_INVALID_POINTER.
TEST_F(InformixXmlRoad, AnXpathSearchOnATableOrColumnTheQueryDoesNotServeIsRefused) {
  DB_QUERYINFO query{};
  const VYRWCHAR* tables[] = {u"gis:ann.books"};
  const VYRWCHAR* columns[] = {u"name"};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  query.xpath_count = 1;
  const struct {
    DB_XPATH_SEARCH search;
    int rc;
  } cases[] = {
      {{u"gis:ann.shelves", u"doc", u"/doc[title = 'sea']"}, QO_NOT_XML_COLUMN},  // not registered with XML
      {{nullptr, u"doc", u"/doc"}, QO_INVALID_POINTER},
  };
  for (const auto& c : cases) {
    query.xpath_searches = &c.search;
    EXPECT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, nullptr), c.rc);
  }
}

// A document search of a query in a version's state: the state's derived table stands
// where the table stood, and the search's condition names the column under the table's
// alias as the client's condition does. The stream read again outside the state names
// the table again.
TEST_F(InformixXmlRoad, ADocumentSearchInAStateNamesTheColumnOfTheStatesDerivedTable) {
  expect("SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
         "VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ? AND column_name = ?");
  odbc_.binds({"12", "doc"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("minimum_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  odbc_.column("xflags", SQL_INTEGER, 10, 0, true);
  // The index id is null, so no index or tag rows are read. A property search needs only the
  // doc_property column of the document table.
  odbc_.row({"5", "doc", nullptr, "0", "XMLB", "2"});
  // Limits a deletion to the states of the lineage. It stands in both halves of the derived table,
  // so it is written once here.
  const std::string lineage =
      "( SELECT /*+AVOID_INDEX(SL lineage_id_idx), AVOID_FULL(SL)*/ SL.lineage_id FROM VYR.state_lineages SL WHERE  "
      "SL.lineage_name = ? AND  SL.lineage_id <= ?  ) SLTab";
  // The first half takes the rows of books without a deletion recorded against state 0 in the
  // lineage. The second takes the rows of a12 that belong to a state of the lineage and were not
  // deleted later. The 12 in a12, d12 and V__12 is the registration id.
  const std::string derived =
      "( SELECT /*+AVOID_FULL(b)*/ b.objectid,b.name,b.doc FROM gis:ann.books b WHERE NOT EXISTS ( SELECT "
      "/*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM gis:'ann'.d12 dd, " + lineage +
      " WHERE VYR_STATE_ID = 0 AND dd.DELETED_AT = SLTab.lineage_id AND b.objectid = dd.VYR_DELETES_ROW_ID ) UNION "
      "ALL SELECT /*+AVOID_FULL(a)*/a.objectid,a.name,a.doc FROM gis:'ann'.a12 a WHERE NOT EXISTS ( SELECT "
      "/*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM gis:'ann'.d12 dd, " + lineage +
      " WHERE dd.DELETED_AT = SLTab.lineage_id AND a.objectid = dd.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = "
      "dd.VYR_STATE_ID ) AND EXISTS (SELECT SL.lineage_id FROM VYR.state_lineages SL WHERE  SL.lineage_name = ? AND  "
      "SL.lineage_id <= ?  AND a.VYR_STATE_ID = SL.lineage_id) ) V__12";
  // The end of the condition is the same in both expected statements. Only the column in front of
  // it changes: V__12.doc inside the state, gis:ann.books.doc outside.
  const std::string search = " IN (SELECT vyr_xml_id FROM " + std::string(kDoc) + " WHERE doc_property = 1))";
  expect("select  V__12.name  from  " + derived + "   where (V__12.name = 'sea') and  ( V__12.doc" + search);
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  const DB_XML_PROPERTY_SEARCH misfit{u"gis:ann.books", u"doc", 1};
  DB_QUERYINFO query{};
  const VYRWCHAR* tables[] = {u"gis:ann.books"};
  // The client names the column by its table, and the expected statement has V__12.name in its
  // place. The where text is rewritten in the same way.
  const VYRWCHAR* columns[] = {u"gis:ann.books.name"};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  query.where = u"gis:ann.books.name = 'sea'";
  query.property_count = 1;
  query.property_searches = &misfit;
  // The query asks for name alone, but the derived table also has to offer doc, which the search
  // condition names, and objectid, which is the row id column.
  const VYRWCHAR* selected[] = {u"objectid", u"name", u"doc"};
  DB_STATE_SELECT_TABLE versioned{};
  versioned.registration_id = 12;
  vyr::core::wcopy(versioned.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__12");
  vyr::core::wcopy(versioned.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"objectid");
  versioned.column_count = 3;
  versioned.columns = selected;
  DB_STATE_SELECT state{};
  state.filter_type = 2;
  state.state_id = 5;
  state.lineage_name = 2;
  state.lineage_text = u"SELECT l.lineage_id FROM vyr.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
  state.table_count = 1;
  state.tables = &versioned;
  ASSERT_EQ(DB_stream_init_query_layer(stream_, &query, &state, nullptr, nullptr), 0) << odbc_.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, &layers, nullptr), 0);
  // Outside the state the table itself is read, and the search names its column again.
  expect("select  gis:ann.books.name  from  gis:ann.books   where (gis:ann.books.name = 'sea') and  ( "
         "gis:ann.books.doc" + search);
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  // A zeroed state lists no versioned tables, so nothing is replaced by a derived table.
  const DB_STATE_SELECT outside{};
  VYRWCHAR found[41] = {};
  void* row[] = {found};
  // Passing another state to the execution makes the statement anew without a second init, which
  // is why a second SELECT is scripted above. It has no row, and only the return code is checked.
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, &outside, row), 0) << odbc_.faults();
  std::free(defs);
  std::free(layers);
}

}  // namespace ifx_xml_road_test

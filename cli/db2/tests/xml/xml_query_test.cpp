// The XML columns of a DB2 layer query: a selected product-stored column hands each row
// its document by id in transfer form (NULL without one, a long one whole); searches on
// such columns join their documents or log files behind their table and test them after
// the client's condition, an XPath through the XML-column cache and the compiler's
// document subquery with the client's value kept inside its literal; DB2's own XML
// columns are searched through XMLEXISTS with the client's XPath as a literal; and a
// search on no XML column of the query is refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sql.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_xml_catalogue.h"
#include "stream/db2_layer_query_xml.h"
#include "stream/db2_version_sql.h"
#include "db2_grammar_check.h"
#include "vyr/common/sql_string.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/common/xml_cache.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// GIS.PARCELS (12) keeps documents in the engine's tables; GIS.NOTES (14) in DB2's own
// XML type; GIS.OTHER (13) has XML columns but is read by no query here.
int32_t registered(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  // The hook compares the whole qualified name, so GIS.ROADS and GIS.OWNERS, which the tests below
  // also name, fall through to the last branch and count as unregistered tables.
  const std::u16string t = vyr::core::wstr(table);
  *out = {};
  // Owner and row id column are filled in before the name is looked at, so a refused table leaves
  // them set as well; there the return code is what tells the caller to disregard the record.
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  if (t == u"GIS.PARCELS") {
    out->registration_id = 12;
    // The XML flag decides what a test has to script. For a table with DB_REG_XML it is the
    // catalogue read of expect_doc_column, bound to the registration id above; for GIS.NOTES with
    // DB_REG_NATIVE_XML it is DB2's description of the table.
    out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_XML;
    vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  } else if (t == u"GIS.OTHER") {
    out->registration_id = 13;
    out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_XML;
    vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"OTHER");
  } else if (t == u"GIS.NOTES") {
    out->registration_id = 14;
    out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_NATIVE_XML;
    vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"NOTES");
  } else {
    return QO_TABLE_NOREGISTERED;
  }
  return 0;
}

// The catalogue of a registration's XML columns: DOC (5) plain documents, with the index
// given.
void expect_doc_column(const char* registration = "12", const char* index = nullptr) {
  // The binds, column and row calls that follow an expect belong to the statement expected last.
  // Statements are scripted in the order in which the code under test runs them, so a test calls
  // this before it scripts its query text.
  scripted_db2().expect(
      "SELECT column_id, column_name, index_id, xflags FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? "
      "ORDER BY column_id");
  scripted_db2().binds({registration});
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("INDEX_ID", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("XFLAGS", SQL_INTEGER, 10, 0, true);
  // Column id 5 is where the names in the expected texts come from: VYR_XML_DOC5 holds the
  // documents and VYR_XML_IDX5 the index entries. A null index gives a NULL INDEX_ID, a column
  // without an index.
  scripted_db2().row({"5", "DOC", index, "130"});
}

// DB2's description of GIS.NOTES: NOTE in DB2's XML type.
void expect_notes_described() {
  scripted_db2().expect("SELECT * FROM GIS.NOTES");
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  // The script reports the column under type code -370, which the fetch has to recognise as XML.
  // As this is the last statement expected, a test can add further columns to the description
  // after the call.
  scripted_db2().column("NOTE", -370, 0, 0, true);
}

// Fixture for the tests that need a connection: an instance opened as VYR whose registrations come
// from the function above, and a fresh stream on it for each test. The layer and the table list
// are members because the query structure and the calls only point at them.
class Db2XmlQuery : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    // Installed before the stream is opened and used, so that a lookup of a table by name is
    // answered here and the tests need no scripted statement for it.
    inst_->common.hooks.registration_by_name_hook = registered;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    const DB_STREAM_CALLER caller{u"VYR", "1_1"};
    ASSERT_EQ(DB_stream_init(&s_, inst_, &caller, &options), 0);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed, so the stream may still be null.
    // DB_stream_free releases what the stream holds and std::free the block itself; both come
    // before the base class's TearDown because the stream was opened on its instance.
    if (s_) {
      DB_stream_free(s_);
      std::free(s_);
    }
    Db2OpenTest::TearDown();
  }
  // A query of GIS.<table>, the table a layer whose shape it does not read.
  DB_QUERYINFO query(const VYRWCHAR* table, std::vector<const VYRWCHAR*>& columns, const VYRWCHAR* where) {
    // The returned structure owns nothing: it points into this member, the caller's columns vector
    // and the where text. All of them must outlive the call that takes the query, the vector must
    // not grow in between, and a second call overwrites the table and layer of the first.
    tables_[0] = table;
    layer_ = QO_LAYER{};
    layer_.layer_id = 7;
    layer_.privileges = 2;
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"GISDB");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
    // Drops the four characters of "GIS.", so GIS.PARCELS becomes PARCELS. The name must therefore
    // carry that prefix; one shorter than four characters would make substr throw.
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, vyr::core::wstr(table).substr(4));
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    // Zeroed, so the counts of joins, XPath searches and property searches start at 0 and a test
    // sets just the ones it uses.
    DB_QUERYINFO q{};
    q.table_count = 1;
    q.tables = tables_;
    q.where = where;
    q.column_count = int32_t(columns.size());
    q.columns = columns.data();
    return q;
  }
  DB_STREAM* s_ = nullptr;
  QO_LAYER layer_{};
  const VYRWCHAR* tables_[1] = {nullptr};
};

TEST_F(Db2XmlQuery, ASelectedColumnHandsEachRowItsDocumentWholeOrNone) {
  const std::string north = "<parcel><name>North</name></parcel>";
  // At 14 + 70000 + 16 = 70030 bytes this document is longer than a 16-bit length can express, so
  // a fetch that cut it at such a limit would fail the size check below.
  const std::string big = "<parcel><text>" + std::string(70000, 'x') + "</text></parcel>";
  auto& odbc = scripted_db2();
  // The catalogue is read first, when the layer query is initialised: it is how the code learns
  // that DOC has its documents in VYR_XML_DOC5 before it writes the join.
  expect_doc_column();
  odbc.expect(
      "select OBJECTID, DOC from GISDB.GIS.PARCELS LEFT JOIN GIS.VYR_XML_DOC5 ON GIS.VYR_XML_DOC5.vyr_xml_id = "
      "GIS.PARCELS.DOC    where (OBJECTID > 0) AND  ( GIS.VYR_XML_DOC5.doc_property = 1 )");
  odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  // DB2 sees a plain integer here, the id of the document. Turning it into a document is the
  // stream's work, which the description and the fetches below check.
  odbc.column("DOC", SQL_INTEGER, 10, 0, true);
  odbc.row({"1", "501"});
  // The script returns its rows as given and evaluates no condition. On a real server a row with a
  // NULL DOC would fail doc_property = 1; here it is kept to show what a fetch does without a
  // document.
  odbc.row({"2", nullptr});
  odbc.row({"3", "502"});
  // The documents by id, one statement prepared once.
  odbc.expect("SELECT vyr_xml_id, xml_doc FROM GIS.VYR_XML_DOC5 WHERE vyr_xml_id = ?");
  odbc.column("VYR_XML_ID", SQL_INTEGER, 10, 0, false);
  odbc.column("XML_DOC", SQL_LONGVARBINARY, 1048576, 0, true);
  // Two executions are scripted for three rows: ids 501 and 502 are bound in row order, and the
  // NULL of row 2 must cause no lookup at all.
  odbc.binds({"501"});
  odbc.row({"501", north.c_str()});
  odbc.binds({"502"});
  odbc.next_execution();
  odbc.row({"502", big.c_str()});

  std::vector<const VYRWCHAR*> columns = {u"OBJECTID", u"DOC"};
  DB_QUERYINFO q = query(u"GIS.PARCELS", columns, u"OBJECTID > 0");
  // The last member is the property value searched for and reaches the text as doc_property = 1. A
  // property search alone joins its documents with a LEFT JOIN.
  const DB_XML_PROPERTY_SEARCH conflicts{u"GIS.PARCELS", u"DOC", 1};
  q.property_count = 1;
  q.property_searches = &conflicts;
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), 0)
      << vyr::core::narrow(s_->common.xerr.message);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  // The array of definitions is handed over to the caller, so the test frees it. The description
  // is taken after the query is initialised and before it is executed.
  ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(defs[1].type, DB_CT_XML) << "the document id column reads as the XML column";
  EXPECT_EQ(defs[1].size, 0);
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), 0);
  int32_t id = 0;
  // One value serves all the fetches and its data is freed once, after the last of them. The
  // pointers in values follow the order of the selected columns: OBJECTID, then DOC.
  DB_BLOB_VALUE doc{};
  void* values[] = {&id, &doc};
  int16_t ind[2] = {};
  struct Row {
    int32_t id;
    const std::string* doc;
  } rows[] = {{1, &north}, {2, nullptr}, {3, &big}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), 0)
        << vyr::core::narrow(s_->common.xerr.message);
    EXPECT_EQ(id, r.id);
    if (!r.doc) {
      // Besides the indicator, the length must drop to 0, or row 2 would still seem to carry the
      // document fetched for row 1.
      EXPECT_EQ(ind[1], DB_IND_NULL);
      EXPECT_EQ(doc.length, 0);
      continue;
    }
    EXPECT_EQ(ind[1], DB_IND_VALUE);
    // The transfer form puts 8 bytes in front of the text: the 35 bytes of the North document
    // arrive as 43, and the 70030 of the long one as 70038. The text is compared from offset 8 on.
    ASSERT_EQ(size_t(doc.length), r.doc->size() + 8) << "the header and the whole document";
    EXPECT_EQ(doc.data[5] & 0x2, 0x2) << "marked plain";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc.data) + 8, r.doc->size()), *r.doc);
  }
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  std::free(doc.data);
  std::free(defs);

  // A statement of SQL text on the stream reads the id column as the integer it is.
  odbc.expect("SELECT OBJECTID, DOC FROM GIS.PARCELS");
  odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc.column("DOC", SQL_INTEGER, 10, 0, true);
  // The same stream now takes plain SQL in place of the layer query. No catalogue read is scripted
  // for it, and what the stream knew of DOC as an XML column must not carry over to the new
  // statement.
  ASSERT_EQ(DB_stream_prepare_sql(s_, u"SELECT OBJECTID, DOC FROM GIS.PARCELS", 0), 0);
  // Cleared because the array it pointed to has just been freed and the next call writes a new
  // one.
  defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &count, &defs, nullptr, nullptr), 0);
  EXPECT_EQ(defs[1].type, DB_CT_INTEGER);
  std::free(defs);
}

TEST_F(Db2XmlQuery, ANativeColumnIsSearchedByXmlExistsAndFetchedAsItComes) {
  auto& odbc = scripted_db2();
  // Two reads of the table's description come ahead of the query text, so it is scripted twice.
  // With one fewer, the second read would meet the query's expectation instead.
  expect_notes_described();
  expect_notes_described();
  // The XPath's quote is doubled in the literal; the column is the variable, upper case.
  odbc.expect(
      "select OBJECTID, NOTE from GISDB.GIS.NOTES   where (OBJECTID > 0) AND XMLEXISTS('$NOTE/note[kind=''a'']' "
      "PASSING GIS.NOTES.NOTE AS \"NOTE\") AND XMLEXISTS('$NOTE//town' PASSING GIS.NOTES.NOTE AS \"NOTE\")");
  odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc.column("NOTE", -370, 0, 0, true);
  const std::string note = "<note><kind>a</kind></note>";
  // The document itself comes in the row, unlike a product-stored column's id, so no second
  // statement by id is scripted.
  odbc.row({"4", note.c_str()});
  odbc.row({"5", nullptr});
  std::vector<const VYRWCHAR*> columns = {u"OBJECTID", u"NOTE"};
  DB_QUERYINFO q = query(u"GIS.NOTES", columns, u"OBJECTID > 0");
  // The first search names the column in lower case and must still find NOTE. Each search becomes
  // an XMLEXISTS of its own, in the order given here, and they are joined by AND behind the
  // client's condition.
  const DB_XPATH_SEARCH searches[] = {{u"GIS.NOTES", u"note", u"/note[kind='a']"},
                                      {u"GIS.NOTES", u"NOTE", u"//town"}};
  q.xpath_count = 2;
  q.xpath_searches = searches;
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), 0)
      << vyr::core::narrow(s_->common.xerr.message);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), 0);
  int32_t id = 0;
  DB_BLOB_VALUE value{};
  void* values[] = {&id, &value};
  int16_t ind[2] = {};
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), 0);
  EXPECT_EQ(ind[1], DB_IND_VALUE);
  // The stream adds the same 8-byte header to DB2's own XML, so the 27 bytes of the note arrive as
  // 35 and a caller reads both kinds of column alike.
  ASSERT_EQ(size_t(value.length), note.size() + 8);
  EXPECT_EQ(value.data[5] & 0x2, 0x2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.data) + 8, note.size()), note);
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), 0);
  EXPECT_EQ(ind[1], DB_IND_NULL);
  EXPECT_EQ(value.length, 0);
  std::free(value.data);
  std::free(defs);
}

TEST_F(Db2XmlQuery, AnXPathSearchBecomesItsDocumentSubqueryWithTheValueInsideItsLiteral) {
  auto& odbc = scripted_db2();
  // Index id 7 is what sets off the reads scripted next: the column with its registration, then
  // the index, then the index's tags, and at last the query itself.
  expect_doc_column("12", "7");
  // The XML-column cache reads the column with its index, which keeps /parcel/name as text.
  odbc.expect(
      "SELECT r.database_name, r.owner,  r.table_name, x.column_name, x.column_id, x.index_id, x.registration_id,  "
      "x.minimum_id, x.config_keyword,x.xflags FROM GISDB.VYR.TABLE_REGISTRY r, GISDB.VYR.VYR_XML_COLUMNS x WHERE "
      "r.registration_id = x.registration_id AND (( r.table_name = ? AND r.owner = ? AND r.database_name = ? ))");
  // The values are bound as table, owner and database, the order of the markers in the condition,
  // which is the reverse of the order in which the names are selected.
  odbc.binds({"PARCELS", "GIS", "GISDB"});
  odbc.row({"GISDB", "GIS", "PARCELS", "DOC", "5", "7", "12", "1", nullptr, "130"});
  odbc.expect(
      "SELECT index_id, owner, index_name,index_type, description FROM GISDB.VYR.VYR_XML_INDEXES WHERE index_id = ?");
  odbc.binds({"7"});
  odbc.column("INDEX_ID", SQL_INTEGER, 10, 0, false);
  odbc.column("OWNER", SQL_VARCHAR, 32, 0, false);
  odbc.column("INDEX_NAME", SQL_VARCHAR, 32, 0, false);
  odbc.column("INDEX_TYPE", SQL_INTEGER, 10, 0, false);
  odbc.column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
  odbc.row({"7", "GIS", "PX", "2", nullptr});
  odbc.expect(
      "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded FROM GISDB.VYR.VYR_XML_INDEX_TAGS "
      "WHERE index_id = ? ORDER BY tag_id");
  odbc.binds({"7"});
  odbc.column("TAG_ID", SQL_INTEGER, 10, 0, false);
  odbc.column("TAG_NAME", SQL_VARCHAR, 896, 0, false);
  odbc.column("DATA_TYPE", SQL_INTEGER, 10, 0, false);
  odbc.column("TAG_ALIAS", SQL_INTEGER, 10, 0, true);
  odbc.column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
  odbc.column("IS_EXCLUDED", SQL_INTEGER, 10, 0, false);
  // The XPath /parcel[name = ...] gives the path /parcel/name from its step and the child in its
  // predicate. That is this tag's name and the one the expected subquery compares with t.tag_name.
  odbc.row({"12", "/parcel/name", "1", nullptr, nullptr, "0"});
  // The client's quote stays inside the literal and its phrase.
  odbc.expect(
      "select OBJECTID from GISDB.GIS.PARCELS INNER JOIN GIS.VYR_XML_DOC5 ON GIS.VYR_XML_DOC5.vyr_xml_id = "
      "GIS.PARCELS.DOC    where (OBJECTID > 0) AND  GIS.VYR_XML_DOC5.VYR_XML_ID IN  ( ( SELECT vyr_xml_id FROM "
      "GIS.VYR_XML_IDX5 x ,  GISDB.VYR.VYR_XML_INDEX_TAGS t WHERE x.tag_id = t.tag_id AND  t.tag_name = "
      "'/parcel/name'  AND  CONTAINS( x.text_tag, '\"o''hara\"') > 0  AND index_id = 7  ) )");
  // The expected text uses an INNER JOIN: a row without a document cannot match an XPath, so
  // nothing is lost by dropping it.
  odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  std::vector<const VYRWCHAR*> columns = {u"OBJECTID"};
  DB_QUERYINFO q = query(u"GIS.PARCELS", columns, u"OBJECTID > 0");
  // Two kinds of quoting meet in this value. The phrase "o'hara" keeps its double quotes for
  // CONTAINS, and its single quote is doubled for the SQL literal, giving '"o''hara"'. Undoubled,
  // the literal would end after the o and the rest would be read as SQL.
  const DB_XPATH_SEARCH search{u"GIS.PARCELS", u"DOC", u"/parcel[name = \"o'hara\"]"};
  q.xpath_count = 1;
  q.xpath_searches = &search;
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), 0)
      << vyr::core::narrow(s_->common.xerr.message);
}

TEST_F(Db2XmlQuery, ASearchOnNoXmlColumnOfTheQueryIsRefused) {
  struct Case {
    const char* what;
    const VYRWCHAR *table, *column;
    int rc;
  } cases[] = {
      {"no XML column of its table", u"GIS.PARCELS", u"NAME", QO_NOT_XML_COLUMN},
      {"a table the query does not read", u"GIS.OTHER", u"DOC", QO_XML_TABLE_NOT_IN_QUERY},
      {"a table without XML columns", u"GIS.ROADS", u"DOC", QO_NOT_XML_COLUMN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The catalogue of GIS.PARCELS is read in each case, since the query's own table is looked at
    // whatever the search names.
    expect_doc_column();
    // GIS.OTHER is registered with XML columns, so its catalogue (13) is read too before the
    // search is refused for its table. GIS.ROADS is unregistered and causes no such read, which is
    // why it gets the other code.
    if (c.rc == QO_XML_TABLE_NOT_IN_QUERY) expect_doc_column("13");
    std::vector<const VYRWCHAR*> columns = {u"OBJECTID"};
    DB_QUERYINFO q = query(u"GIS.PARCELS", columns, nullptr);
    const DB_XML_PROPERTY_SEARCH search{c.table, c.column, 0};
    q.property_count = 1;
    q.property_searches = &search;
    EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), c.rc);
    // Checked inside the loop so that a statement that departs from the script is reported under
    // its own case. No query text is scripted, so a refused search must not send one.
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  // A native column whose name DB2 would not read as an identifier is refused before any
  // text is written.
  expect_notes_described();
  // Adds a second XML column to the description just scripted. Its name would have to stand in the
  // text as the variable $A B and as GIS.NOTES.A B, where the blank ends the identifier. One
  // description suffices here, as the refusal comes before a second read.
  scripted_db2().column("A B", -370, 0, 0, true);
  std::vector<const VYRWCHAR*> columns = {u"OBJECTID"};
  DB_QUERYINFO q = query(u"GIS.NOTES", columns, nullptr);
  const DB_XPATH_SEARCH search{u"GIS.NOTES", u"A B", u"/a"};
  q.xpath_count = 1;
  q.xpath_searches = &search;
  EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), QO_INVALID_NAME);
}

// Beside a join list a searched table's documents are joined behind its reference, under
// its alias where it has one; a right-hand table's behind its join's ON, so the client's
// condition stays that join's. A search on a table the list names only as text has no
// reference to join to.
TEST_F(Db2XmlQuery, AJoinListJoinsEachSearchedTablesDocumentsBehindIt) {
  // The join's members are given by position: kind and name of the left item, the join type, the
  // ON text, then kind and name of the right item. In the refused case the right item is a
  // literal, so GIS.PARCELS stands in the table list but not as a table of the join.
  struct Case {
    const char* what;
    DB_QUERY_JOIN join;
    const char* text;  // null: refused with rc
    int rc;
  } cases[] = {
      {"the searched table on the left",
       {DB_JOIN_ITEM_TABLE, u"GIS.PARCELS", DB_JOIN_INNER, nullptr, u"ON GIS.PARCELS.OWNER = GIS.OWNERS.ID",
        DB_JOIN_ITEM_TABLE, u"GIS.OWNERS"},
       "select OBJECTID from GISDB.GIS.PARCELS  LEFT JOIN GIS.VYR_XML_DOC5 ON GIS.VYR_XML_DOC5.vyr_xml_id = "
       "GIS.PARCELS.DOC  INNER  JOIN   GISDB.GIS.OWNERS  ON ( GIS.PARCELS.OWNER = GIS.OWNERS.ID)   WHERE  ( "
       "GIS.VYR_XML_DOC5.doc_property = 1 )",
       0},
      {"on the right under its alias, behind the outer join's condition",
       {DB_JOIN_ITEM_TABLE, u"GIS.OWNERS", DB_JOIN_LEFT_OUTER, nullptr, u"ON P.OWNER = GIS.OWNERS.ID",
        DB_JOIN_ITEM_TABLE, u"GIS.PARCELS P"},
       "select OBJECTID from GISDB.GIS.OWNERS  LEFT OUTER  JOIN   GISDB.GIS.PARCELS P  ON ( P.OWNER = "
       "GIS.OWNERS.ID)  LEFT JOIN GIS.VYR_XML_DOC5 ON GIS.VYR_XML_DOC5.vyr_xml_id = P.DOC   WHERE  ( "
       "GIS.VYR_XML_DOC5.doc_property = 1 )",
       0},
      {"named only as text",
       {DB_JOIN_ITEM_TABLE, u"GIS.OWNERS", DB_JOIN_CROSS, nullptr, nullptr, DB_JOIN_ITEM_LITERAL, u"GIS.PARCELS"},
       nullptr, QO_XML_TABLE_NOT_IN_QUERY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_doc_column();
    // The refused case scripts the catalogue read alone: the search's column is found first, and
    // then no reference to its table to join the documents to.
    if (c.text) {
      scripted_db2().expect(c.text);
      scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    }
    std::vector<const VYRWCHAR*> columns = {u"OBJECTID"};
    DB_QUERYINFO q = query(u"GIS.PARCELS", columns, nullptr);
    // Replaces the one-table list that query() set up. The array is local to the loop body, which
    // is long enough because it is used only by the call below.
    const VYRWCHAR* both[] = {u"GIS.PARCELS", u"GIS.OWNERS"};
    q.table_count = 2;
    q.tables = both;
    q.join_count = 1;
    q.joins = &c.join;
    const DB_XML_PROPERTY_SEARCH search{u"GIS.PARCELS", u"DOC", 1};
    q.property_count = 1;
    q.property_searches = &search;
    EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), c.text ? 0 : c.rc)
        << vyr::core::narrow(s_->common.xerr.message);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

// The joins and conditions the searches write, as a table of searches.
TEST(Db2XmlQueryText, EachSearchJoinsItsDocumentsAndTestsThemAfterTheClientsCondition) {
  using R = vyr::cli::XmlRestriction;
  // Builds a restriction as the text functions take it, with the document table named after the
  // column id: 5 gives GIS.VYR_XML_DOC5. These functions need neither a connection nor a stream,
  // so this test does without the fixture.
  auto of = [](R::Kind kind, int32_t id, const char16_t* column) {
    R r;
    r.owner = u"GIS";
    r.table = u"PARCELS";
    r.column = column;
    r.column_id = id;
    r.doc_table = u"GIS.VYR_XML_DOC" + vyr::core::widen(std::to_string(id));
    r.kind = kind;
    return r;
  };
  R xpath = of(R::kXpath, 5, u"DOC");
  // Stands in for the compiler's subquery; the text functions copy a condition as it is. Its
  // leading blank accounts for the two blanks after WHERE in the expected text.
  xpath.condition = u" GIS.VYR_XML_DOC5.VYR_XML_ID IN (SELECT 1 FROM SYSIBM.SYSDUMMY1)";
  R log = of(R::kLogFile, 6, u"PLAN");
  log.log.data_id = 77;
  // The log table is joined under the alias XLF_6, made from the column id 6 and not from the 5 in
  // the table's name, so that log searches on two columns would get different aliases.
  log.log_table = u"GISDB.VYR.VYR_LOGPOOL_5";
  // Copied after the log's data id and table are set, so the two differ in the flag alone. With
  // the flag the test on logfile_data_id = 77 goes away, and the inner join by itself does the
  // restricting.
  R own_log = log;
  own_log.log.flags = DB_LOG_STANDALONE;
  // Alone, a property takes a LEFT JOIN. Beside an XPath on the same column it shares the XPath's
  // INNER JOIN, because joining VYR_XML_DOC5 twice under one name would not be valid SQL.
  R conflict = of(R::kProperty, 5, u"DOC");
  conflict.property = 1;
  // The property is left at its default, which the expected text shows as doc_property = 0. Two
  // properties are alternatives joined by OR, so both joins must be left joins: an inner join
  // would drop a row that has no MAP document though its DOC matches.
  R clean = of(R::kProperty, 7, u"MAP");
  struct Case {
    const char* what;
    std::vector<R> restrictions;
    const char16_t* where;
    const char* joins;
    const char* filters;
  } cases[] = {
      {"an XPath and a property of one column: one join",
       {xpath, conflict},
       u"",
       " INNER JOIN GIS.VYR_XML_DOC5 ON GIS.VYR_XML_DOC5.vyr_xml_id = GIS.PARCELS.DOC ",
       " WHERE  GIS.VYR_XML_DOC5.VYR_XML_ID IN (SELECT 1 FROM SYSIBM.SYSDUMMY1) AND  ( "
       "GIS.VYR_XML_DOC5.doc_property = 1 )"},
      {"a log file of document ids",
       {log},
       u" where (A = 1)",
       " INNER JOIN GISDB.VYR.VYR_LOGPOOL_5 XLF_6 ON GIS.PARCELS.PLAN = XLF_6.vyr_row_id ",
       " where (A = 1) AND  ( XLF_6.logfile_data_id = 77 )"},
      {"a log file of its own table holds its ids alone",
       {own_log},
       u"",
       " INNER JOIN GISDB.VYR.VYR_LOGPOOL_5 XLF_6 ON GIS.PARCELS.PLAN = XLF_6.vyr_row_id ",
       ""},
      {"two properties: either, each column's documents kept by a left join",
       {conflict, clean},
       u"",
       " LEFT JOIN GIS.VYR_XML_DOC5 ON GIS.VYR_XML_DOC5.vyr_xml_id = GIS.PARCELS.DOC  LEFT JOIN GIS.VYR_XML_DOC7 ON "
       "GIS.VYR_XML_DOC7.vyr_xml_id = GIS.PARCELS.MAP ",
       " WHERE ( ( GIS.VYR_XML_DOC5.doc_property = 1 ) OR  ( GIS.VYR_XML_DOC7.doc_property = 0 ))"},
  };
  const vyr::db2::TableName parcels{u"GISDB", u"GIS", u"PARCELS"};
  const vyr::db2::TableName roads{u"GISDB", u"GIS", u"ROADS"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::db2::Db2LayerQueryXml xml;
    xml.restrictions = c.restrictions;
    EXPECT_EQ(vyr::core::narrow(vyr::db2::db_layer_query_xml_joins(xml, parcels)), c.joins);
    EXPECT_EQ(vyr::db2::db_layer_query_xml_joins(xml, roads), u"") << "another table joins nothing";
    // A copy, because the filters are appended in place. An empty text makes them open with WHERE;
    // one that already holds the client's condition is continued with AND.
    std::u16string where = c.where;
    vyr::db2::db_layer_query_xml_filters(xml, &where);
    EXPECT_EQ(vyr::core::narrow(where), c.filters);
  }
}

// A versioned GIS.PARCELS read as of state 7 of lineage 5 under V12, with or without the
// log file it filters by.
struct VersionedParcels {
  // The members point at one another: the entry at this array, the select at the entry and the
  // log. An object must therefore stay where it was built and outlive the use of its select; a
  // copy would still point into the original.
  const VYRWCHAR* columns[2] = {u"OBJECTID", u"DOC"};
  DB_STATE_SELECT_TABLE entry{};
  DB_LOGFILE_INFO log{};
  DB_STATE_SELECT select{};
  VersionedParcels(DB_INSTANCE* inst, int32_t kind, bool with_log) {
    // Registration 12 gives the names of the version's tables in the expected texts: A12 for the
    // added rows and D12 for the deleted ones.
    entry.registration_id = 12;
    // The alias closes the derived table, and the outer query refers to the version's columns
    // through it.
    vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V12");
    vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
    entry.column_count = 2;
    entry.columns = columns;
    log.registration_id = 12;
    // Pool table 5 becomes VYR_LOGPOOL_5 in the text, whereas the data id below does not appear
    // there: each branch has a parameter marker for it.
    log.pool_table = 5;
    log.data_id = 41;
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.PARCELS");
    // Two kinds are used here: 2, the read of one state, and 14, the difference of two states.
    select.filter_type = kind;
    select.lineage_name = 5;
    select.state_id = 7;
    // The lineage is given both as numbers and as text, and the two must agree. The expected texts
    // repeat its conditions, lineage_name = 5 and lineage_id <= 7, under the alias SL.
    select.lineage_text = u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 5 AND l.lineage_id <= 7";
    select.table_count = 1;
    select.tables = &entry;
    // Without a log the branches read their table directly; with one they start from the distinct
    // row ids of the log file, named LF.
    select.log = with_log ? &log : nullptr;
  }
};

// A version's read applies the searches of its table in both of its branches: each
// document table joined once around the branch's table (the last opened closed first,
// inside parentheses beside the state's log file), the conditions after the branch's own.
TEST_F(Db2XmlQuery, AVersionedReadAppliesItsTablesSearchesInEachBranch) {
  using R = vyr::cli::XmlRestriction;
  auto of = [](R::Kind kind, int32_t id, const char16_t* table, const char16_t* column) {
    R r;
    r.owner = u"GIS";
    r.table = table;
    r.column = column;
    r.column_id = id;
    r.doc_table = u"GIS.VYR_XML_DOC" + vyr::core::widen(std::to_string(id));
    r.kind = kind;
    return r;
  };
  R xpath = of(R::kXpath, 5, u"PARCELS", u"DOC");
  xpath.condition = u" GIS.VYR_XML_DOC5.VYR_XML_ID IN (SELECT 1 FROM SYSIBM.SYSDUMMY1)";
  R conflict = of(R::kProperty, 5, u"PARCELS", u"DOC");
  conflict.property = 1;
  R log = of(R::kLogFile, 6, u"PARCELS", u"PLAN");
  log.log.data_id = 77;
  log.log_table = u"GISDB.VYR.VYR_LOGPOOL_5";
  // A search on another table. It is passed along with the rest, and no VYR_XML_DOC9 may appear in
  // the expected text: the generator has to pick out the restrictions of GIS.PARCELS.
  R elsewhere = of(R::kProperty, 9, u"ROADS", u"DOC");
  struct Case {
    const char* what;
    bool with_log;
    std::vector<R> restrictions;
    const char* text;
  } cases[] = {
      {"an XPath, a property of its column and a log file",
       false,
       {xpath, conflict, log, elsewhere},
       "(SELECT a.OBJECTID,a.DOC FROM GIS.VYR_XML_DOC5 INNER JOIN GISDB.VYR.VYR_LOGPOOL_5 XLF_6 INNER JOIN GISDB.GIS.A"
       "12 a  ON a.PLAN = XLF_6.vyr_row_id  ON a.DOC = GIS.VYR_XML_DOC5.vyr_xml_id WHERE (a.OBJECTID, a.VYR_STATE_ID) "
       "IN (SELECT a.OBJECTID, a.VYR_STATE_ID FROM VYR.state_lineages SL,GISDB.GIS.A12 a WHERE a.VYR_STATE_ID = SL.lin"
       "eage_id AND  SL.lineage_name = 5 AND SL.lineage_id <= 7   ) AND NOT EXISTS ( SELECT d.VYR_DELETES_ROW_ID,d.VYR"
       "_STATE_ID  FROM VYR.state_lineages SL,GISDB.GIS.D12 d WHERE d.DELETED_AT = SL.lineage_id AND  SL.lineage_name "
       "= 5 AND SL.lineage_id <= 7  AND a.VYR_STATE_ID = d.VYR_STATE_ID AND a.OBJECTID = d.VYR_DELETES_ROW_ID  )  AND "
       " GIS.VYR_XML_DOC5.VYR_XML_ID IN (SELECT 1 FROM SYSIBM.SYSDUMMY1)  AND XLF_6.logfile_data_id = 77  AND ( GIS.VY"
       "R_XML_DOC5.doc_property = 1 ) UNION ALL SELECT b.OBJECTID,b.DOC FROM GIS.VYR_XML_DOC5 INNER JOIN GISDB.VYR.VYR"
       "_LOGPOOL_5 XLF_6 INNER JOIN GIS.PARCELS b  ON b.PLAN = XLF_6.vyr_row_id  ON b.DOC = GIS.VYR_XML_DOC5.vyr_xml_i"
       "d WHERE  NOT EXISTS (SELECT d.VYR_DELETES_ROW_ID  FROM VYR.state_lineages SL,GISDB.GIS.D12 d  WHERE d.DELETED_"
       "AT = SL.lineage_id AND  SL.lineage_name = 5 AND SL.lineage_id <= 7  AND 0 = d.VYR_STATE_ID AND b.OBJECTID = d."
       "VYR_DELETES_ROW_ID )  AND  GIS.VYR_XML_DOC5.VYR_XML_ID IN (SELECT 1 FROM SYSIBM.SYSDUMMY1)  AND XLF_6.logfile_"
       "data_id = 77  AND ( GIS.VYR_XML_DOC5.doc_property = 1 ) ) V12"},
      {"beside the state's log file",
       true,
       {conflict},
       "(SELECT a.OBJECTID,a.DOC FROM  (SELECT  DISTINCT vyr_row_id FROM GISDB.VYR.VYR_LOGPOOL_5  WHERE logfile_data_i"
       "d = ? ) LF,( GIS.VYR_XML_DOC5 INNER JOIN GISDB.GIS.A12 a  ON a.DOC = GIS.VYR_XML_DOC5.vyr_xml_id ) WHERE  LF.v"
       "yr_row_id = a.OBJECTID  AND EXISTS (SELECT * FROM VYR.state_lineages SL WHERE a.VYR_STATE_ID = SL.lineage_id A"
       "ND  SL.lineage_name = 5 AND SL.lineage_id <= 7  ) AND NOT EXISTS ( SELECT * FROM VYR.state_lineages SL,GISDB.G"
       "IS.D12 d WHERE d.DELETED_AT = SL.lineage_id AND  SL.lineage_name = 5 AND SL.lineage_id <= 7  AND a.VYR_STATE_I"
       "D = d.VYR_STATE_ID AND a.OBJECTID = d.VYR_DELETES_ROW_ID  )  AND ( GIS.VYR_XML_DOC5.doc_property = 1 ) UNION A"
       "LL SELECT b.OBJECTID,b.DOC FROM  (SELECT  DISTINCT vyr_row_id FROM GISDB.VYR.VYR_LOGPOOL_5  WHERE logfile_data"
       "_id = ? ) LF,( GIS.VYR_XML_DOC5 INNER JOIN GIS.PARCELS b  ON b.DOC = GIS.VYR_XML_DOC5.vyr_xml_id ) WHERE NOT E"
       "XISTS (SELECT * FROM VYR.state_lineages SL,GISDB.GIS.D12 d WHERE d.DELETED_AT = SL.lineage_id AND  SL.lineage_"
       "name = 5 AND SL.lineage_id <= 7  AND b.OBJECTID = d.VYR_DELETES_ROW_ID )  AND ( GIS.VYR_XML_DOC5.doc_property "
       "= 1 )  AND LF.vyr_row_id = b.OBJECTID ) V12"},
  };
  std::string statements;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kind 2 writes two branches joined by UNION ALL, alias a over the added rows in A12 and alias
    // b over GIS.PARCELS itself, so each join and condition of a search has to appear once under
    // either alias.
    VersionedParcels v(inst_, 2, c.with_log);
    SQL_STRING text;
    db_sql_string_init(&text);
    EXPECT_EQ(vyr::db2::db_state_select_generate_sql(inst_, s_, v.select, nullptr, u"GIS.PARCELS", u"VYR", 0, &text,
                                                     &c.restrictions),
              0);
    // Copied out before the string is freed. A failed call is only recorded by the expectation
    // above, so the text may be null here and is then taken as empty.
    const std::string got = text.text ? vyr::core::narrow(text.text) : "";
    db_sql_string_free(&text);
    EXPECT_EQ(got, c.text);
    // The generated text is a derived table, not a statement, so a SELECT is put in front of it to
    // let the grammar check below parse it.
    statements += "SELECT OBJECTID FROM " + got + "\n";
  }
  std::string why;
  // The comparison above shows only that the text is the expected one; this shows that DB2's
  // grammar accepts it, nested joins and parentheses included.
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(statements, &why)) << why;
}

// Through the layer query a versioned table's property search goes into its read, and
// nothing of it stands outside; a difference of two states has no form for searches.
TEST_F(Db2XmlQuery, AVersionedTablesSearchIsItsReadsAndADifferenceRefusesIt) {
  // Written out by hand to equal what the layer query should build from the catalogue row (column
  // id 5) and the client's search below. It serves to generate the read that the layer query is
  // expected to contain.
  vyr::cli::XmlRestriction conflict;
  conflict.owner = u"GIS";
  conflict.table = u"PARCELS";
  conflict.column = u"DOC";
  conflict.column_id = 5;
  conflict.doc_table = u"GIS.VYR_XML_DOC5";
  conflict.kind = vyr::cli::XmlRestriction::kProperty;
  conflict.property = 1;
  const std::vector<vyr::cli::XmlRestriction> searches = {conflict};
  for (int32_t kind : {2, 14}) {
    SCOPED_TRACE(kind);
    VersionedParcels v(inst_, kind, false);
    expect_doc_column();
    // For the difference, the catalogue read is the only statement scripted, so the refusal has to
    // come before any query is sent.
    if (kind == 2) {
      SQL_STRING text;
      db_sql_string_init(&text);
      ASSERT_EQ(vyr::db2::db_state_select_generate_sql(inst_, s_, v.select, nullptr, u"GIS.PARCELS", u"VYR", 0, &text,
                                                       &searches),
                0);
      const std::string derived = vyr::core::narrow(text.text);
      db_sql_string_free(&text);
      // The search is inside the derived table, so the outer text has neither a document join nor
      // a property test. The client's GIS.PARCELS.OBJECTID must come out as V12.OBJECTID, since
      // outside the derived table only its alias can be named.
      scripted_db2().expect(("select OBJECTID from " + derived + "   where (V12.OBJECTID > 0)").c_str());
      scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    }
    std::vector<const VYRWCHAR*> columns = {u"OBJECTID"};
    DB_QUERYINFO q = query(u"GIS.PARCELS", columns, u"GIS.PARCELS.OBJECTID > 0");
    const DB_XML_PROPERTY_SEARCH search{u"GIS.PARCELS", u"DOC", 1};
    q.property_count = 1;
    q.property_searches = &search;
    EXPECT_EQ(DB_stream_init_query_layer(s_, &q, &v.select, nullptr, &layer_), kind == 2 ? 0 : QO_FUNCTION_NOT_SUPPORTED)
        << vyr::core::narrow(s_->common.xerr.message);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

}  // namespace

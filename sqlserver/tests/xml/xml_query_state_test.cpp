// XML columns in layer queries over the scripted driver: the query's XML state finds the
// selected XML columns of its registered tables, the describe gives them the XML type,
// and each fetched row carries the document its id names, in transfer form and equal to
// what the client wrote (every storage kind). XPath and property conditions on columns
// that are no XML columns of the query are refused; native XML values are read in
// pieces and converted back to their declared encoding.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../stream/stream_fixture.h"
#include "connection/mss_stream.h"
#include "stream/mss_stream_xml.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/server_config.h"
#include "vyr/core/deflate.h"
#include "vyr/core/wstring.h"
#include "vyr/core/xml_doc.h"
#include "xml/mss_xml_stream_state.h"

namespace {

using msstest::free_stream;
using msstest::make_stream;
namespace mss = vyr::sqlserver;
using U = std::u16string;

constexpr const char* xq_kColumns =
    "SELECT column_id, column_name, index_id, xflags FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = ? ORDER "
    "BY column_id";
constexpr const char* xq_kQuery = "select  NAME,  DEED  from  DEEDS  ";
constexpr const char* xq_kDocRead =
    "SELECT vyr_xml_id, xml_doc FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id = ?";

const std::string xq_kDeed = "<deed><owner>Ann</owner><area>12</area></deed>";

// DEEDS (registration 12) has XML columns; OWNERS is registered without; the rest are not.
int32_t xq_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const U t = table;
  *out = DB_REGINFO{};
  const bool deeds = t.find(u"DEEDS") != U::npos, owners = t.find(u"OWNERS") != U::npos;
  if (!deeds && !owners) return QO_TABLE_NOREGISTERED;
  out->registration_id = deeds ? 12 : 13;
  out->object_flags = deeds ? DB_REG_XML : 0;
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, deeds ? u"DEEDS" : u"OWNERS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

// The XML columns of DEEDS: DEED (3, without index) in the given storage kind.
void script_columns(vyr::odbc::ScriptedOdbc& odbc, int32_t xflags) {
  odbc.expect(xq_kColumns);
  odbc.binds({"12"});
  odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc.column("xflags", SQL_INTEGER, 10, 0, false);
  const std::string flags = std::to_string(xflags);
  odbc.row({"3", "DEED", nullptr, flags.c_str()});
}

constexpr const char* xq_kCachedColumns =
    "SELECT r.database_name, r.owner,  r.table_name, x.column_name, x.column_id, x.index_id, x.registration_id,  "
    "x.minimum_id, x.config_keyword,x.xflags FROM gisdb.vyr.VYR_table_registry r, gisdb.vyr.VYR_xml_columns x WHERE "
    "r.registration_id = x.registration_id AND (( r.table_name = ?  AND r.owner = ?  AND r.database_name = ? ))";

// The connection's XML-column cache reading the columns of DEEDS before an XPath search
// is compiled; `rows` as the catalogue answers (none: the compiler knows no tag types).
void script_cached_columns(vyr::odbc::ScriptedOdbc& odbc, const std::vector<std::vector<const char*>>& rows = {}) {
  odbc.expect(xq_kCachedColumns);
  odbc.binds({"DEEDS", "EDITOR1", "gisdb"});
  for (const char* c : {"database_name", "owner", "table_name", "column_name"}) odbc.column(c, SQL_WVARCHAR, 128, 0, false);
  for (const char* c : {"column_id", "index_id", "registration_id", "minimum_id"}) odbc.column(c, SQL_INTEGER, 10, 0, true);
  odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  odbc.column("xflags", SQL_INTEGER, 10, 0, false);
  for (const auto& r : rows) odbc.row(r);
}

// The client's document from a transfer form: the plain payload, or the deflate stream
// inflated.
std::string client_doc(const DB_BLOB_VALUE& v) {
  int32_t length = 0;
  bool plain = false;
  if (!vyr::core::xml_doc_header_read(v.data, v.length, &length, &plain)) return "bad header";
  const uint8_t* payload = v.data + vyr::core::kXmlDocHeaderSize;
  const int64_t size = int64_t(v.length) - vyr::core::kXmlDocHeaderSize;
  if (plain) return std::string(payload, payload + size);
  std::string out(size_t(length), '\0');
  MUB_ZSTREAM* z = nullptr;
  if (MUB_inflate_init(&z) != 0) return "no inflate";
  int64_t got = 0;
  const int rc = MUB_inflate(z, payload, size, reinterpret_cast<uint8_t*>(out.data()), length, &got);
  MUB_inflate_end(z);
  return rc == 0 && got == length ? out : "inflate failed";
}

class MssXmlQueryState : public msstest::Scripted {
 protected:
  void SetUp() override {
    msstest::Scripted::SetUp();
    open_ready();
    inst_->common.hooks.registration_by_name_hook = &xq_registration;
    s_ = make_stream(inst_, 10);
  }
  void TearDown() override {
    if (s_) free_stream(s_);
    msstest::Scripted::TearDown();
  }
  DB_STREAM* s_ = nullptr;
};

// Each storage kind: the row's DEED is its document id; the describe reports the XML
// type, the first row's document is read by that id and handed out as the client wrote
// it, a NULL id is no document (and no read), and the read is prepared once.
TEST_F(MssXmlQueryState, LayerQueryRowsCarryTheirDocuments) {
  MUB_ZSTREAM* z = nullptr;
  std::vector<uint8_t> compressed;
  ASSERT_EQ(db_xml_compress_doc(&z, reinterpret_cast<const uint8_t*>(xq_kDeed.data()), int32_t(xq_kDeed.size()),
                                &compressed),
            0);
  MUB_deflate_end(z);
  struct Case {
    const char* what;
    int32_t xflags;
    std::string stored;
    int sql_type;
  } cases[] = {
      {"compressed", DB_XML_DOC_TABLE, std::string(compressed.begin(), compressed.end()), SQL_LONGVARBINARY},
      {"plain bytes", DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA, xq_kDeed, SQL_LONGVARBINARY},
      {"NVARCHAR", DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE, xq_kDeed, SQL_WLONGVARCHAR},
  };
  bool described = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!described) {
      // The describe cache describes the select list once; later queries find it there.
      odbc_.expect("SELECT NAME,DEED FROM gisdb.editor1.DEEDS");
      odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
      odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
      described = true;
    }
    script_columns(odbc_, c.xflags);
    odbc_.expect(xq_kQuery);
    odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    odbc_.row({"Lot 1", "501"});
    odbc_.row({"Lot 2", nullptr});
    odbc_.row({"Lot 3", "502"});
    // Prepared once, run for each row with a document.
    odbc_.expect(xq_kDocRead);
    odbc_.binds({"501"});
    odbc_.binds({"502"});
    odbc_.column("vyr_xml_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("xml_doc", c.sql_type, 0, 0, true);
    odbc_.row_bytes({"501", c.stored});
    const VYRWCHAR* tables[] = {u"DEEDS"};
    const VYRWCHAR* columns[] = {u"NAME", u"DEED"};
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = tables, q.column_count = 2, q.columns = columns, q.where = u"";
    ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, nullptr), 0) << odbc_.faults();
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &n, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(defs[1].type, DB_CT_XML);
    EXPECT_EQ(defs[1].size, 0);
    VYRWCHAR name[32] = {};
    DB_BLOB_VALUE doc{0, 16, static_cast<uint8_t*>(std::malloc(16))};
    void* row[] = {name, &doc};
    int16_t ind[2] = {};
    ASSERT_EQ(DB_stream_execute_query(s_, 0, 0, nullptr, row), 0);
    ASSERT_EQ(DB_stream_fetch_row(s_, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
    EXPECT_EQ(ind[1], DB_IND_VALUE);
    EXPECT_EQ(client_doc(doc), xq_kDeed);
    ASSERT_EQ(DB_stream_fetch_row(s_, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
    EXPECT_EQ(ind[1], DB_IND_NULL) << "a NULL id is no document";
    ASSERT_EQ(DB_stream_fetch_row(s_, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
    EXPECT_EQ(ind[1], DB_IND_VALUE);
    EXPECT_EQ(client_doc(doc), xq_kDeed);
    EXPECT_EQ(DB_stream_fetch_row(s_, 0, row, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(odbc_.faults(), "");
    std::vector<std::string> ids;
    for (const std::string& line : msstest::bound_values(odbc_))
      if (line == "1=501;" || line == "1=502;") ids.push_back(line);
    EXPECT_EQ(ids, (std::vector<std::string>{"1=501;", "1=502;"})) << "each document by its row's id";
    const std::string statements = odbc_.statements();
    int prepares = 0;
    for (size_t at = statements.find(xq_kDocRead); at != std::string::npos; at = statements.find(xq_kDocRead, at + 1))
      ++prepares;
    EXPECT_EQ(prepares, 1) << "the document read is prepared once a query";
    std::free(doc.data);
    std::free(defs);
    DB_stream_close(s_, 0, 0);
    odbc_.reset();
  }
}

// DEEDS as the server's column records know it: NAME and DEED, XML of the size
// xq_registered_size (the registry may give a document column one).
int32_t xq_registered_size = 0;
int32_t xq_column_records(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[2] = {};
  const char16_t* names[] = {u"NAME", u"DEED"};
  const int32_t types[] = {DB_CT_NSTRING, DB_CT_XML};
  const int32_t sizes[] = {20, xq_registered_size};
  for (int i = 0; i < 2; ++i) {
    cols[i] = DB_COLUMN_REGINFO{};
    vyr::core::wcopy(cols[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
    vyr::core::wcopy(cols[i].database_name, DB_REGINFO_NAME_LEN, u"gisdb");
    vyr::core::wcopy(cols[i].owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(cols[i].table_name, DB_REGINFO_TABLE_LEN, u"DEEDS");
    cols[i].vyr_type = types[i];
    cols[i].column_size = sizes[i];
    cols[i].object_flags = DB_COLREG_NULLABLE;
  }
  *out = cols;
  *count = 2;
  return 0;
}

// Described from the column records without SQL, the statement is prepared by the
// execution with the entry's row types: DEED's are its id's whatever size the registry
// gives the column, so the row's document is read by that id, not the id as a native
// value.
TEST_F(MssXmlQueryState, RowsOfACachedDescriptionCarryTheirDocuments) {
  inst_->common.hooks.column_defs_hook = &xq_column_records;
  inst_->common.hooks.column_defs_release = nullptr;
  for (int32_t size : {0, 10}) {
    SCOPED_TRACE("registered size " + std::to_string(size));
    xq_registered_size = size;
    db_desc_cache_invalidate(&inst_->common.desc_cache, 12);
    script_columns(odbc_, DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA);
    odbc_.expect(xq_kQuery);
    odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    odbc_.row({"Lot 1", "501"});
    odbc_.expect(xq_kDocRead);
    odbc_.binds({"501"});
    odbc_.column("vyr_xml_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("xml_doc", SQL_LONGVARBINARY, 0, 0, true);
    odbc_.row_bytes({"501", xq_kDeed});
    const VYRWCHAR* tables[] = {u"DEEDS"};
    const VYRWCHAR* columns[] = {u"NAME", u"DEED"};
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = tables, q.column_count = 2, q.columns = columns, q.where = u"";
    ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, nullptr), 0) << odbc_.faults();
    ASSERT_NE(s_->common.desc_entry, nullptr) << "the describe cache described the select list";
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &n, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(defs[1].type, DB_CT_XML);
    EXPECT_EQ(defs[1].size, 0);
    VYRWCHAR name[32] = {};
    DB_BLOB_VALUE doc{0, 16, static_cast<uint8_t*>(std::malloc(16))};
    void* row[] = {name, &doc};
    int16_t ind[2] = {};
    ASSERT_EQ(DB_stream_execute_query(s_, 0, 0, nullptr, row), 0) << odbc_.faults();
    ASSERT_EQ(DB_stream_fetch_row(s_, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
    EXPECT_EQ(ind[1], DB_IND_VALUE);
    EXPECT_EQ(client_doc(doc), xq_kDeed);
    EXPECT_EQ(DB_stream_fetch_row(s_, 0, row, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(odbc_.faults(), "");
    std::free(doc.data);
    std::free(defs);
    DB_stream_close(s_, 0, 0);
    odbc_.reset();
  }
}

// A table without XML columns makes no state; constrained columns must be XML columns
// (-343) of the query's tables (-344), and a refused query keeps no state.
TEST_F(MssXmlQueryState, ConstrainedColumnsMustBeXmlColumnsOfTheQuery) {
  mss::MssXmlQueryDescription plain;
  plain.tables = {u"OWNERS"};
  plain.columns = {u"*"};
  ASSERT_EQ(mss::db_xml_query_state_init(s_, plain), 0);
  EXPECT_EQ(s_->xml, nullptr);

  struct Case {
    const char* what;
    U table, column;
    int want;
  } cases[] = {
      {"a column that is no XML column", u"DEEDS", u"NAME", QO_NOT_XML_COLUMN},
      {"a table without XML columns", u"OWNERS", u"DEED", QO_NOT_XML_COLUMN},
      {"an unregistered table", u"LOTS", u"DEED", QO_NOT_XML_COLUMN},
      {"an XML column of a table outside the query", u"DEEDS", u"DEED", QO_XML_TABLE_NOT_IN_QUERY},
  };
  for (bool property : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (property ? " (property)" : " (XPath)"));
      mss::MssXmlQueryDescription q;
      const bool outside = c.want == QO_XML_TABLE_NOT_IN_QUERY;
      q.tables = {outside ? U(u"OWNERS") : U(u"DEEDS")};
      q.columns = {u"NAME"};
      // The XML columns of a table are read once per query: with the query's tables, or
      // for the condition of a table outside the query.
      if (!outside || c.table == u"DEEDS") script_columns(odbc_, DB_XML_DOC_TABLE);
      if (property) q.properties.push_back({c.table, c.column, 1});
      else q.xpaths.push_back({c.table, c.column, u"//*[contains(., 'red')]"});
      EXPECT_EQ(mss::db_xml_query_state_init(s_, q), c.want);
      EXPECT_EQ(s_->xml, nullptr);
      EXPECT_EQ(odbc_.faults(), "");
      odbc_.reset();
    }
  }
}

// With USEXPATHLOGFILE an XPath column gets a log file of the matching documents instead
// of SQL; the log file lives as long as the state and goes with it.
TEST_F(MssXmlQueryState, XpathLogFileGoesWithTheState) {
  DB_SERVER_CONFIG config{};
  msstest::start_log_files(inst_, &config);
  db_xpath_force_logfile_env(1);
  struct Restore {
    DB_INSTANCE* inst;
    ~Restore() {
      db_xpath_force_logfile_env(-1);
      inst->server_config = nullptr;
    }
  } restore{inst_};
  // DEED with index 4 this time.
  odbc_.expect(xq_kColumns);
  odbc_.binds({"12"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("xflags", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3", "DEED", "4", "128"});  // read once: the condition's column is among them
  script_cached_columns(odbc_);
  msstest::expect_new_pool_log(odbc_, true, 0);
  odbc_.expect(
      "select text_tag,vyr_xml_id from [gisdb].[EDITOR1].[vyr_xml_idx3] x INNER JOIN       "
      "gisdb.vyr.VYR_xml_index_tags t on x.tag_id = t.tag_id  where t.tag_name = N'/deed/owner'  AND CONTAINS "
      "(x.text_tag, '\"Ann\"')  AND index_id = 4\n");
  odbc_.column("text_tag", SQL_WLONGVARCHAR, 0, 0, true);
  odbc_.column("vyr_xml_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"Ann", "21"});
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id,vyr_row_id) SELECT 2147483646, ? WHERE NOT EXISTS (SELECT 1 "
      "FROM gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = 2147483646 AND vyr_row_id = ?)");
  odbc_.binds({"21", "21"});
  mss::MssXmlQueryDescription q;
  q.tables = {u"DEEDS"};
  q.columns = {u"NAME", u"DEED"};
  q.xpaths.push_back({u"DEEDS", u"DEED", u"/deed[owner = 'Ann']"});
  ASSERT_EQ(mss::db_xml_query_state_init(s_, q), 0) << vyr::core::narrow(s_->common.xerr.message) << odbc_.faults();
  ASSERT_NE(s_->xml, nullptr);
  ASSERT_EQ(s_->xml->xpaths.size(), 1u);
  EXPECT_TRUE(s_->xml->xpaths[0].sql.empty());
  EXPECT_FALSE(s_->xml->xpaths[0].logfile_name.empty());
  EXPECT_EQ(odbc_.faults(), "");
  // The state's release deletes the log file.
  odbc_.expect("DELETE FROM gisdb.vyr.VYR_logpool_4");
  odbc_.expect("{call gisdb.vyr.VYR_logfile_pool_release_id (?)}");
  odbc_.binds({"4"});
  mss::db_xml_stream_free(s_);
  EXPECT_EQ(s_->xml, nullptr);
}

// The query description's XML searches restrict the layer statement: a property search
// joins the column's documents and tests their property (several: one of them), an
// XPath search in the log-file form joins the log file of the matching documents and
// tests its data id, one in the subquery form joins the documents and tests their ids
// against the index rows it selects (a group of steps a derived table T-SQL takes); a
// client's log file of document ids is joined and tested as the compiler's is, and stays
// the client's when the query ends.
TEST_F(MssXmlQueryState, SearchesOfTheQueryDescriptionRestrictTheStatement) {
  DB_SERVER_CONFIG config{};
  msstest::start_log_files(inst_, &config);
  const VYRWCHAR* tables[] = {u"DEEDS"};
  const VYRWCHAR* columns[] = {u"NAME", u"DEED"};
  // The statement runs at the execution (the describe cache describes the select list).
  auto run = [&] {
    VYRWCHAR name[32] = {};
    DB_BLOB_VALUE value{0, 0, nullptr};
    void* row[] = {name, &value};
    int16_t ind[2] = {};
    int rc = DB_stream_execute_query(s_, 0, 0, nullptr, row);
    if (rc == 0) rc = DB_stream_fetch_row(s_, 0, row, ind, nullptr, nullptr);
    std::free(value.data);
    return rc;
  };
  auto info = [&] {
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = tables, q.column_count = 2, q.columns = columns, q.where = u"";
    return q;
  };
  const std::string doc = "[gisdb].[EDITOR1].[vyr_xml_doc3]";
  {
    SCOPED_TRACE("two properties");
    odbc_.expect("SELECT NAME,DEED FROM gisdb.editor1.DEEDS");
    odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    script_columns(odbc_, DB_XML_DOC_TABLE);
    const std::string sql = "select  NAME,  DEED  from  DEEDS  INNER JOIN " + doc + " ON " + doc +
                            ".vyr_xml_id = DEEDS.DEED   where ( ( " + doc + ".doc_property = 1 ) OR  ( " + doc +
                            ".doc_property = 0 ))";
    odbc_.expect(sql.c_str());
    odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    const DB_XML_PROPERTY_SEARCH properties[] = {{u"DEEDS", u"DEED", 1}, {u"DEEDS", u"DEED", 0}};
    DB_QUERYINFO q = info();
    q.property_count = 2, q.property_searches = properties;
    ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, nullptr), 0) << odbc_.faults();
    EXPECT_EQ(run(), QO_NO_MORE_ROWS) << odbc_.faults();
    EXPECT_EQ(odbc_.faults(), "");
    DB_stream_close(s_, 0, 0);
    odbc_.reset();
  }
  {
    SCOPED_TRACE("an XPath search by log file");
    db_xpath_force_logfile_env(1);
    struct Restore {
      ~Restore() { db_xpath_force_logfile_env(-1); }
    } restore;
    odbc_.expect(xq_kColumns);
    odbc_.binds({"12"});
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("xflags", SQL_INTEGER, 10, 0, false);
    odbc_.row({"3", "DEED", "4", "128"});
    script_cached_columns(odbc_);
    msstest::expect_new_pool_log(odbc_, true, 0);
    odbc_.expect(
        "select text_tag,vyr_xml_id from [gisdb].[EDITOR1].[vyr_xml_idx3] x INNER JOIN       "
        "gisdb.vyr.VYR_xml_index_tags t on x.tag_id = t.tag_id  where t.tag_name = N'/deed/owner'  AND CONTAINS "
        "(x.text_tag, '\"Ann\"')  AND index_id = 4\n");
    odbc_.column("text_tag", SQL_WLONGVARCHAR, 0, 0, true);
    odbc_.column("vyr_xml_id", SQL_INTEGER, 10, 0, false);
    odbc_.row({"Ann", "21"});
    odbc_.expect(
        "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id,vyr_row_id) SELECT 2147483646, ? WHERE NOT EXISTS (SELECT 1 "
        "FROM gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = 2147483646 AND vyr_row_id = ?)");
    odbc_.binds({"21", "21"});
    const std::string sql = "select  NAME,  DEED  from  DEEDS  INNER JOIN gisdb.vyr.VYR_logpool_4 XLF_3 ON DEEDS.DEED = "
                            "XLF_3.vyr_row_id   where  ( XLF_3.logfile_data_id = 2147483646 )";
    odbc_.expect(sql.c_str());
    odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    const DB_XPATH_SEARCH xpath{u"DEEDS", u"DEED", u"/deed[owner = 'Ann']"};
    DB_QUERYINFO q = info();
    q.xpath_count = 1, q.xpath_searches = &xpath;
    ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, nullptr), 0)
        << vyr::core::narrow(s_->common.xerr.message) << odbc_.faults();
    EXPECT_EQ(run(), QO_NO_MORE_ROWS) << odbc_.faults();
    EXPECT_EQ(odbc_.faults(), "");
    // The search's log file goes with the query.
    odbc_.expect("DELETE FROM gisdb.vyr.VYR_logpool_4");
    odbc_.expect("{call gisdb.vyr.VYR_logfile_pool_release_id (?)}");
    odbc_.binds({"4"});
    DB_stream_close(s_, 0, 0);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
  // The subquery form: the documents are joined and their ids tested against the index
  // rows the expression selects, a group as a derived table of its own.
  struct SubqueryCase {
    const char* what;
    const char16_t* expression;
    std::string condition;
  } subqueries[] = {
      {"a predicate", u"/deed[owner = 'Ann']",
       "[gisdb].[EDITOR1].[vyr_xml_doc3].VYR_XML_ID IN  (SELECT vyr_xml_id FROM  (select vyr_xml_id from "
       "[gisdb].[EDITOR1].[vyr_xml_idx3] x , gisdb.vyr.VYR_xml_index_tags t WHERE x.tag_id = t.tag_id AND  t.tag_name = "
       "N'/deed/owner'  AND      CONTAINS( x.text_tag, '\"Ann\"')  AND index_id = 4) VYR_XPATH1) "},
      {"one tag's values", u"/deed[owner = 'Ann' OR owner = 'Bo']",
       "[gisdb].[EDITOR1].[vyr_xml_doc3].VYR_XML_ID IN  (SELECT vyr_xml_id FROM  (select vyr_xml_id from "
       "[gisdb].[EDITOR1].[vyr_xml_idx3] x , gisdb.vyr.VYR_xml_index_tags t WHERE x.tag_id = t.tag_id AND  t.tag_name = "
       "N'/deed/owner'  AND      CONTAINS( x.text_tag, '\"Ann\" OR \"Bo\"')  AND index_id = 4) VYR_XPATH1) "},
      {"two steps, and", u"/deed[owner = 'Ann'] AND /deed[area = 'large']",
       "[gisdb].[EDITOR1].[vyr_xml_doc3].VYR_XML_ID IN  (SELECT vyr_xml_id FROM  (select vyr_xml_id from "
       "[gisdb].[EDITOR1].[vyr_xml_idx3] x , gisdb.vyr.VYR_xml_index_tags t WHERE x.tag_id = t.tag_id AND  t.tag_name = "
       "N'/deed/owner'  AND      CONTAINS( x.text_tag, '\"Ann\"')  AND index_id = 4) VYR_XPATH1 WHERE  EXISTS (SELECT * "
       "FROM   (select vyr_xml_id from [gisdb].[EDITOR1].[vyr_xml_idx3] x , gisdb.vyr.VYR_xml_index_tags t WHERE x.tag_id "
       "= t.tag_id AND  t.tag_name = N'/deed/area'  AND      CONTAINS( x.text_tag, '\"large\"')  AND index_id = 4) "
       "VYR_XPATH2 WHERE VYR_XPATH1.vyr_xml_id = VYR_XPATH2.vyr_xml_id)) "},
      {"a group of steps", u"(/deed[owner = 'Ann'] OR /deed[owner = 'Bo']) AND /deed[area = 'large']",
       "[gisdb].[EDITOR1].[vyr_xml_doc3].VYR_XML_ID IN  (SELECT vyr_xml_id FROM  (SELECT vyr_xml_id FROM  (select "
       "vyr_xml_id from [gisdb].[EDITOR1].[vyr_xml_idx3] x , gisdb.vyr.VYR_xml_index_tags t WHERE x.tag_id = t.tag_id AND  "
       "t.tag_name = N'/deed/owner'  AND      CONTAINS( x.text_tag, '\"Ann\"')  AND index_id = 4) VYR_XPATH1 UNION ALL "
       "SELECT vyr_xml_id FROM  (select vyr_xml_id from [gisdb].[EDITOR1].[vyr_xml_idx3] x , gisdb.vyr.VYR_xml_index_tags "
       "t WHERE x.tag_id = t.tag_id AND  t.tag_name = N'/deed/owner'  AND      CONTAINS( x.text_tag, '\"Bo\"')  AND "
       "index_id = 4) VYR_XPATH2)  VYR_XPATH3 WHERE  EXISTS (SELECT * FROM   (select vyr_xml_id from "
       "[gisdb].[EDITOR1].[vyr_xml_idx3] x , gisdb.vyr.VYR_xml_index_tags t WHERE x.tag_id = t.tag_id AND  t.tag_name = "
       "N'/deed/area'  AND      CONTAINS( x.text_tag, '\"large\"')  AND index_id = 4) VYR_XPATH4 WHERE "
       "VYR_XPATH3.vyr_xml_id = VYR_XPATH4.vyr_xml_id)) "},
  };
  for (const SubqueryCase& c : subqueries) {
    SCOPED_TRACE(std::string("an XPath search by subquery: ") + c.what);
    odbc_.expect(xq_kColumns);
    odbc_.binds({"12"});
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("xflags", SQL_INTEGER, 10, 0, false);
    odbc_.row({"3", "DEED", "4", "128"});
    script_cached_columns(odbc_);
    const std::string sql = "select  NAME,  DEED  from  DEEDS  INNER JOIN " + doc + " ON " + doc +
                            ".vyr_xml_id = DEEDS.DEED   WHERE  " + c.condition;
    odbc_.expect(sql.c_str());
    odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    const DB_XPATH_SEARCH xpath{u"DEEDS", u"DEED", c.expression};
    DB_QUERYINFO q = info();
    q.xpath_count = 1, q.xpath_searches = &xpath;
    ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, nullptr), 0)
        << vyr::core::narrow(s_->common.xerr.message) << odbc_.faults();
    EXPECT_EQ(run(), QO_NO_MORE_ROWS) << odbc_.faults();
    EXPECT_EQ(odbc_.faults(), "");
    DB_stream_close(s_, 0, 0);
    EXPECT_EQ(odbc_.faults(), "") << "no log file to delete";
    odbc_.reset();
  }
  {
    SCOPED_TRACE("a log-file search");
    // The client's log file of document ids, kept in pool table 4.
    odbc_.expect("{? = call gisdb.vyr.VYR_logfile_pool_get_id (?, ?, ?)}");
    odbc_.binds({"<out>", "42", "1", "0"});
    odbc_.output(1, "4");
    DB_LOGFILE_INFO picked{};
    vyr::core::wcopy(picked.name, DB_LOG_NAME_LEN, u"PICKED");
    vyr::core::wcopy(picked.table_name, DB_LOG_TABLE_LEN, u"DEEDS");
    picked.registration_id = 12;
    picked.flags = DB_LOG_ROWID;
    ASSERT_EQ(DB_log_create(inst_, &picked), 0) << odbc_.faults();
    odbc_.reset();
    script_columns(odbc_, DB_XML_DOC_TABLE);
    const std::string sql = "select  NAME,  DEED  from  DEEDS  INNER JOIN gisdb.vyr.VYR_logpool_4 XLF_3 ON DEEDS.DEED = "
                            "XLF_3.vyr_row_id   where  ( XLF_3.logfile_data_id = " +
                            std::to_string(picked.data_id) + " )";
    odbc_.expect(sql.c_str());
    odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    const DB_XML_LOG_SEARCH listed{u"DEEDS", u"DEED", u"PICKED"};
    DB_QUERYINFO q = info();
    q.xml_log_count = 1, q.xml_log_searches = &listed;
    ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, nullptr), 0)
        << vyr::core::narrow(s_->common.xerr.message) << odbc_.faults();
    EXPECT_EQ(run(), QO_NO_MORE_ROWS) << odbc_.faults();
    EXPECT_EQ(odbc_.faults(), "");
    // The log file is the client's: the query's end leaves it.
    odbc_.reset();
    DB_stream_close(s_, 0, 0);
    EXPECT_EQ(odbc_.statements(), "");
    DB_LOGFILE_INFO still{};
    EXPECT_EQ(DB_log_get_by_name(inst_, u"PICKED", &still), 0);
    odbc_.reset();
  }
  {
    SCOPED_TRACE("a log-file search on a column that is no XML column");
    script_columns(odbc_, DB_XML_DOC_TABLE);
    const DB_XML_LOG_SEARCH listed{u"DEEDS", u"NAME", u"PICKED"};
    DB_QUERYINFO q = info();
    q.xml_log_count = 1, q.xml_log_searches = &listed;
    EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, nullptr), QO_NOT_XML_COLUMN);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
  {
    SCOPED_TRACE("a log-file search by a log file that does not exist");
    script_columns(odbc_, DB_XML_DOC_TABLE);
    odbc_.expect(
        "SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, column_name "
        "FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?");
    odbc_.binds({"NOSUCH"});
    odbc_.column("logfile_name", SQL_WVARCHAR, 255, 0, false);
    for (const char* c : {"logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, true);
    const DB_XML_LOG_SEARCH listed{u"DEEDS", u"DEED", u"NOSUCH"};
    DB_QUERYINFO q = info();
    q.xml_log_count = 1, q.xml_log_searches = &listed;
    EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, nullptr), QO_LOG_NOEXIST);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
  inst_->server_config = nullptr;
}

// A versioned table's searches go into its read of the state's rows: each branch joins
// the searched column's documents (or the log file of document ids) before the table,
// its ON after the table, and tests them after the deletes test. A search or a property
// search in a difference of two states has no form there (-1008, before any SQL).
// The compiler types a search's terms by the column's index as the catalogue holds it
// when the query starts, not by what the connection cached before: a tag that an index
// change made a string is compared as a string.
TEST_F(MssXmlQueryState, AnXPathSearchTypesItsTermsByTheIndexAsTheCatalogueHoldsIt) {
  odbc_.expect("SELECT NAME,DEED FROM gisdb.editor1.DEEDS");
  odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
  odbc_.expect(xq_kColumns);
  odbc_.binds({"12"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("xflags", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3", "DEED", "4", "128"});
  script_cached_columns(odbc_, {{"gisdb", "EDITOR1", "DEEDS", "DEED", "3", "4", "12", "1", "DEFAULTS", "128"}});
  odbc_.expect("SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes "
               "WHERE index_id = ?");
  odbc_.binds({"4"});
  odbc_.column("index_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_type", SQL_INTEGER, 10, 0, false);
  odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc_.row({"4", "EDITOR1", "deeds_doc", "2", nullptr});
  odbc_.expect("SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM "
               "gisdb.vyr.VYR_xml_index_tags     WHERE index_id = ? ORDER BY tag_id");
  odbc_.binds({"4"});
  odbc_.column("tag_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("tag_name", SQL_WVARCHAR, 1024, 0, false);
  odbc_.column("data_type", SQL_INTEGER, 10, 0, false);
  odbc_.column("tag_alias", SQL_INTEGER, 10, 0, true);
  odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc_.column("is_excluded", SQL_INTEGER, 10, 0, false);
  odbc_.row({"40", "/deed/owner", "3", nullptr, nullptr, "0"});
  const std::string doc = "[gisdb].[EDITOR1].[vyr_xml_doc3]";
  const std::string sql = "select  NAME,  DEED  from  DEEDS  INNER JOIN " + doc + " ON " + doc +
                          ".vyr_xml_id = DEEDS.DEED   WHERE  " + doc +
                          ".VYR_XML_ID IN  (SELECT vyr_xml_id FROM  (select vyr_xml_id from "
                          "[gisdb].[EDITOR1].[vyr_xml_idx3] x , gisdb.vyr.VYR_xml_index_tags t WHERE x.tag_id = "
                          "t.tag_id AND  t.tag_name = N'/deed/owner'  AND   (  UPPER(x.string_tag) = UPPER('Ann')) AND "
                          "index_id = 4) VYR_XPATH1) ";
  odbc_.expect(sql.c_str());
  odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
  const VYRWCHAR* tables[] = {u"DEEDS"};
  const VYRWCHAR* columns[] = {u"NAME", u"DEED"};
  const DB_XPATH_SEARCH xpath{u"DEEDS", u"DEED", u"/deed[owner = 'Ann']"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = tables, q.column_count = 2, q.columns = columns, q.where = u"";
  q.xpath_count = 1, q.xpath_searches = &xpath;
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, nullptr), 0)
      << vyr::core::narrow(s_->common.xerr.message) << odbc_.faults();
  VYRWCHAR name[32] = {};
  DB_BLOB_VALUE value{0, 0, nullptr};
  void* row[] = {name, &value};
  EXPECT_EQ(DB_stream_execute_query(s_, 0, 0, nullptr, row), QO_NO_MORE_ROWS) << odbc_.faults();
  std::free(value.data);
  EXPECT_EQ(odbc_.faults(), "");
  DB_stream_close(s_, 0, 0);
}

TEST_F(MssXmlQueryState, SearchesOfAVersionedTableGoIntoItsRead) {
  DB_SERVER_CONFIG config{};
  msstest::start_log_files(inst_, &config);
  const VYRWCHAR* tables[] = {u"DEEDS"};
  const VYRWCHAR* columns[] = {u"NAME", u"DEED"};
  const VYRWCHAR* read_columns[] = {u"OBJECTID", u"NAME", u"DEED"};
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 12;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"v");
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
  entry.column_count = 3;
  entry.columns = read_columns;
  DB_STATE_SELECT ss{};
  ss.filter_type = 2;
  ss.state_id = 17;
  ss.lineage_name = 5;
  ss.lineage_text = u"L";
  ss.table_count = 1;
  ss.tables = &entry;
  auto info = [&] {
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = tables, q.column_count = 2, q.columns = columns, q.where = u"";
    return q;
  };
  auto run = [&] {
    VYRWCHAR name[32] = {};
    DB_BLOB_VALUE value{0, 0, nullptr};
    void* row[] = {name, &value};
    int16_t ind[2] = {};
    int rc = DB_stream_execute_query(s_, 0, 0, nullptr, row);
    if (rc == 0) rc = DB_stream_fetch_row(s_, 0, row, ind, nullptr, nullptr);
    std::free(value.data);
    return rc;
  };
  // The read of DEEDS in state 17 with `open` before each branch's table, `on` (of the
  // branch's alias) after it and `test` after its deletes test.
  auto read = [](const std::string& open, const std::function<std::string(const char*)>& on,
                 const std::string& test) {
    return "(SELECT /* Wendal NORMAL_FILTER */ b.OBJECTID,b.NAME,b.DEED FROM " + open + " DEEDS b " + on("b") +
           " LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.editor1.d12 WHERE VYR_STATE_ID = 0 AND "
           "DELETED_AT IN (L) ) d ON b.OBJECTID = d.VYR_DELETES_ROW_ID WHERE d.VYR_STATE_ID IS NULL " +
           test + "UNION ALL SELECT a.OBJECTID,a.NAME,a.DEED FROM " + open + " gisdb.editor1.a12 a " + on("a") +
           " LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.editor1.d12 WHERE VYR_STATE_ID > 0 AND "
           "DELETED_AT IN (L) ) d ON (a.OBJECTID = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID) WHERE "
           "a.VYR_STATE_ID IN (L) AND d.VYR_STATE_ID IS NULL " +
           test + ") v  ";
  };
  // An XPath search reads the column into the connection's cache before it is compiled.
  auto indexed_columns = [&](bool xpath = true) {
    odbc_.expect(xq_kColumns);
    odbc_.binds({"12"});
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("xflags", SQL_INTEGER, 10, 0, false);
    odbc_.row({"3", "DEED", "4", "128"});
    if (xpath) script_cached_columns(odbc_);
  };
  auto query_runs = [&](const std::string& sql, const DB_QUERYINFO& q) {
    odbc_.expect(sql.c_str());
    odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    ASSERT_EQ(DB_stream_init_query_layer(s_, &q, &ss, nullptr, nullptr), 0)
        << vyr::core::narrow(s_->common.xerr.message) << odbc_.faults();
    EXPECT_EQ(run(), QO_NO_MORE_ROWS) << odbc_.faults();
    EXPECT_EQ(odbc_.faults(), "");
    DB_stream_close(s_, 0, 0);
    EXPECT_EQ(odbc_.faults(), "") << "no log file to delete";
    odbc_.reset();
  };
  const std::string doc = "[gisdb].[EDITOR1].[vyr_xml_doc3]";
  const std::string condition =
      doc + ".VYR_XML_ID IN  (SELECT vyr_xml_id FROM  (select vyr_xml_id from "
      "[gisdb].[EDITOR1].[vyr_xml_idx3] x , gisdb.vyr.VYR_xml_index_tags t WHERE x.tag_id = t.tag_id AND  t.tag_name = "
      "N'/deed/owner'  AND      CONTAINS( x.text_tag, '\"Ann\"')  AND index_id = 4) VYR_XPATH1) ";
  const DB_XPATH_SEARCH xpath{u"DEEDS", u"DEED", u"/deed[owner = 'Ann']"};
  {
    SCOPED_TRACE("an XPath search by subquery");
    odbc_.expect("SELECT NAME,DEED FROM gisdb.editor1.DEEDS");
    odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    indexed_columns();
    DB_QUERYINFO q = info();
    q.xpath_count = 1, q.xpath_searches = &xpath;
    query_runs("select  NAME,  DEED  from  " +
                   read(doc + " INNER JOIN ",
                        [&](const char* a) { return std::string(" ON ") + a + ".DEED = " + doc + ".vyr_xml_id "; },
                        " AND  " + condition),
               q);
  }
  {
    SCOPED_TRACE("a client's log file of document ids");
    odbc_.expect(
        "select distinct user_name(role_principal_id) from sys.database_role_members       where "
        "is_member(user_name(role_principal_id)) = 1");
    odbc_.column("role", SQL_WVARCHAR, 128, 0, true);
    odbc_.expect("{? = call gisdb.vyr.VYR_logfile_pool_get_id (?, ?, ?)}");
    odbc_.binds({"<out>", "42", "1", "0"});
    odbc_.output(1, "4");
    DB_LOGFILE_INFO picked{};
    vyr::core::wcopy(picked.name, DB_LOG_NAME_LEN, u"PICKED");
    vyr::core::wcopy(picked.table_name, DB_LOG_TABLE_LEN, u"DEEDS");
    picked.registration_id = 12;
    picked.flags = DB_LOG_ROWID;
    ASSERT_EQ(DB_log_create(inst_, &picked), 0) << odbc_.faults();
    odbc_.reset();
    indexed_columns(false);
    const DB_XML_LOG_SEARCH listed{u"DEEDS", u"DEED", u"PICKED"};
    DB_QUERYINFO q = info();
    q.xml_log_count = 1, q.xml_log_searches = &listed;
    query_runs("select  NAME,  DEED  from  " +
                   read("gisdb.vyr.VYR_logpool_4 XLF_3 INNER JOIN ",
                        [](const char* a) { return std::string(" ON ") + a + ".DEED = XLF_3.vyr_row_id "; },
                        " AND XLF_3.logfile_data_id = " + std::to_string(picked.data_id) + " "),
               q);
  }
  {
    SCOPED_TRACE("an XPath search and a log file together, the last opened joined first");
    const DB_XML_LOG_SEARCH listed{u"DEEDS", u"DEED", u"PICKED"};
    DB_QUERYINFO q = info();
    q.xpath_count = 1, q.xpath_searches = &xpath;
    q.xml_log_count = 1, q.xml_log_searches = &listed;
    DB_LOGFILE_INFO picked{};
    ASSERT_EQ(DB_log_get_by_name(inst_, u"PICKED", &picked), 0);
    odbc_.reset();
    indexed_columns();
    query_runs("select  NAME,  DEED  from  " +
                   read(doc + " INNER JOIN gisdb.vyr.VYR_logpool_4 XLF_3 INNER JOIN ",
                        [&](const char* a) {
                          return std::string(" ON ") + a + ".DEED = XLF_3.vyr_row_id  ON " + a + ".DEED = " + doc +
                                 ".vyr_xml_id ";
                        },
                        " AND  " + condition + " AND XLF_3.logfile_data_id = " + std::to_string(picked.data_id) + " "),
               q);
  }
  {
    SCOPED_TRACE("an XPath search beside the state's own log file: the document join in parentheses");
    DB_LOGFILE_INFO picked{};
    ASSERT_EQ(DB_log_get_by_name(inst_, u"PICKED", &picked), 0);
    odbc_.reset();
    indexed_columns();
    DB_QUERYINFO q = info();
    q.xpath_count = 1, q.xpath_searches = &xpath;
    ss.log = &picked;
    query_runs("select  NAME,  DEED  from  " +
                   read("gisdb.vyr.VYR_logpool_4 LF_ INNER JOIN ( " + doc + " INNER JOIN ",
                        [&](const char* a) {
                          return std::string(" ON ") + a + ".DEED = " + doc + ".vyr_xml_id )  ON LF_.vyr_row_id = " + a +
                                 ".OBJECTID ";
                        },
                        " AND  " + condition + " AND LF_.logfile_data_id = " + std::to_string(picked.data_id) + " "),
               q);
    ss.log = nullptr;
  }
  struct Refused {
    const char* what;
    int32_t filter_type;
    bool property;
  } refused[] = {{"a property search in a difference of two states", 6, true},
                 {"an XPath search in a difference of two states", 6, false}};
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.what);
    indexed_columns(!c.property);
    const DB_XML_PROPERTY_SEARCH property{u"DEEDS", u"DEED", 1};
    DB_QUERYINFO q = info();
    if (c.property) q.property_count = 1, q.property_searches = &property;
    else q.xpath_count = 1, q.xpath_searches = &xpath;
    DB_STATE_SELECT other = ss;
    other.filter_type = c.filter_type;
    other.difference_state_id = 18;
    other.difference_lineage_text = u"M";
    EXPECT_EQ(DB_stream_init_query_layer(s_, &q, &other, nullptr, nullptr), QO_OPERATION_NOT_AVAILABLE)
        << odbc_.faults();
    EXPECT_EQ(odbc_.statements().find("select  NAME"), std::string::npos) << odbc_.statements();
    DB_stream_close(s_, 0, 0);
    odbc_.reset();
  }
  inst_->server_config = nullptr;
}

// The table's description: its integer document-id column is the XML column; another
// integer stays one. Without the mark the column registry's synchronisation would take
// the catalogue's INTEGER for the column's registered type.
TEST_F(MssXmlQueryState, TableDescriptionMarksTheDocumentIdColumns) {
  msstest::expect_version(odbc_, inst_);
  odbc_.expect(
      "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
      "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     LEFT "
      "OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  schema_name(o.schema_id) "
      "= ?     ORDER BY c.column_id");
  odbc_.binds({"DEEDS", "EDITOR1"});
  odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
  odbc_.column("type", SQL_WVARCHAR, 128, 0, true);
  for (const char* c : {"is_nullable", "max_length", "precision", "scale"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
  odbc_.column("base", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr});
  odbc_.row({"DEED", "int", "1", "4", "10", "0", nullptr});
  odbc_.row({"LOT", "int", "1", "4", "10", "0", nullptr});
  script_columns(odbc_, DB_XML_DOC_TABLE);
  DB_REGINFO reg{};
  ASSERT_EQ(xq_registration(nullptr, u"DEEDS", &reg), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"EDITOR1.DEEDS", &reg, &count, &defs), 0) << odbc_.faults();
  ASSERT_EQ(count, 3);
  EXPECT_EQ(defs[1].type, DB_CT_XML);
  EXPECT_EQ(defs[1].size, 0);
  EXPECT_EQ(defs[2].type, DB_CT_INTEGER);
  std::free(defs);
}

// A described column is an XML column of the state by its bare name, or by owner and
// table when it names them; two tables' columns of one name take one position each.
TEST_F(MssXmlQueryState, DescribedNamesFindTheirColumns) {
  script_columns(odbc_, DB_XML_DOC_TABLE);
  mss::MssXmlQueryDescription q;
  q.tables = {u"DEEDS d"};
  q.columns = {u"*"};
  ASSERT_EQ(mss::db_xml_query_state_init(s_, q), 0) << odbc_.faults();
  ASSERT_NE(s_->xml, nullptr);
  ASSERT_EQ(s_->xml->columns.size(), 1u);
  auto def = [](const char16_t* name) {
    DB_COLUMN_DEF d{};
    vyr::core::wcopy(d.name, std::size(d.name), name);
    d.type = DB_CT_INTEGER;
    return d;
  };
  EXPECT_EQ(mss::db_stream_is_xml_column(s_, def(u"NAME"), 0), 0);
  EXPECT_EQ(mss::db_stream_is_xml_column(s_, def(u"EDITOR1.OWNERS.DEED"), 1), 0) << "another table's DEED";
  EXPECT_EQ(mss::db_stream_is_xml_column(s_, def(u"gisdb.EDITOR1.DEEDS.DEED"), 2), 1);
  EXPECT_EQ(mss::db_stream_is_xml_column(s_, def(u"DEED"), 2), 1);
  EXPECT_EQ(s_->xml->columns[0]->stream_column, 2);
  EXPECT_EQ(mss::db_stream_is_xml_column(s_, def(u"DEED"), 4), 0) << "its position is taken";
}

// A native XML value arrives as UTF-16 text: over 120,000 bytes, read in pieces of
// 60,000, go out whole in the declared encoding behind a plain header; an empty value
// reads as NULL.
TEST_F(MssXmlQueryState, NativeValuesReadInPieces) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><notes>";
  while (doc.size() < 72000) doc += "<n>\xc3\xa9</n>";  // an accented letter: two bytes out, one unit in
  doc += "</notes>";
  const std::u16string wide = vyr::core::widen(doc);
  std::string raw(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  ASSERT_GT(raw.size(), 120000u);
  odbc_.expect("SELECT NOTES FROM PLOTS");
  odbc_.column("NOTES", SQL_LONGVARBINARY, 0, 0, true);
  odbc_.row_bytes({raw});
  odbc_.row_bytes({""});
  odbc_.row_bytes({""}, {true});
  vyr::odbc::CliCursor cursor;
  ASSERT_EQ(cursor.prepareAndExecute(inst_, nullptr, u"SELECT NOTES FROM PLOTS", 1), 0) << odbc_.faults();
  DB_BLOB_VALUE v{0, 0, nullptr};
  int null = 0;
  ASSERT_EQ(mss::db_xml_read_native_value(s_, &cursor, 1, &null, &v), 0) << odbc_.faults();
  EXPECT_EQ(null, 0);
  EXPECT_EQ(client_doc(v), doc);
  for (bool stored_null : {false, true}) {
    SCOPED_TRACE(stored_null ? "NULL" : "empty");
    ASSERT_EQ(cursor.fetch(), 0);
    ASSERT_EQ(mss::db_xml_read_native_value(s_, &cursor, 1, &null, &v), 0);
    EXPECT_EQ(null, 1);
    EXPECT_EQ(v.length, 0);
  }
  std::free(v.data);
}

// Through a stream: the DBMS describes the native column as XML, the fetch hands out the
// document, also when an earlier query's state placed a document column there.
TEST_F(MssXmlQueryState, NativeColumnOfAStatementFetchesItsDocument) {
  script_columns(odbc_, DB_XML_DOC_TABLE);
  mss::MssXmlQueryDescription earlier;
  earlier.tables = {u"DEEDS"};
  earlier.columns = {u"DEED"};
  ASSERT_EQ(mss::db_xml_query_state_init(s_, earlier), 0);
  DB_COLUMN_DEF deed{};
  vyr::core::wcopy(deed.name, std::size(deed.name), u"DEED");
  ASSERT_EQ(mss::db_stream_is_xml_column(s_, deed, 0), 1);
  const std::string doc = "<notes><n>fence</n></notes>";
  odbc_.expect("SELECT NOTES FROM PLOTS");
  odbc_.column("NOTES", -152, 0, 0, true);  // SQL Server's xml: the driver hands it out as UTF-16
  odbc_.row_bytes({doc});
  odbc_.row_bytes({""}, {true});
  ASSERT_EQ(DB_stream_prepare_sql(s_, u"SELECT NOTES FROM PLOTS", 0), 0) << odbc_.faults();
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &n, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(defs[0].type, DB_CT_XML);
  DB_BLOB_VALUE v{0, 0, nullptr};
  void* row[] = {&v};
  int16_t ind[1] = {};
  ASSERT_EQ(DB_stream_execute_query(s_, 0, 0, nullptr, row), 0);
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, row, ind, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(ind[0], DB_IND_VALUE);
  EXPECT_EQ(client_doc(v), doc);
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, row, ind, nullptr, nullptr), 0);
  EXPECT_EQ(ind[0], DB_IND_NULL);
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, row, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  std::free(v.data);
  std::free(defs);
}

}  // namespace

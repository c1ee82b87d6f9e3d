// XML requests through the SQL Server build's server over the scripted driver: a client
// reads a table with a product-stored XML column and gets each row's document as it was
// stored, one without a document as NULL; the XML column's description comes from its
// catalogue row (a column without one is none); and the tags of client documents (the shared suite's case) are read
// without any statement, external entities never fetched.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/backend/xml.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/client/query.h>
#include <vyr/core/deflate.h>
#include <vyr/core/xml_doc.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"

namespace {

const std::string kDeed = "<deed><owner>Ann</owner><area>12</area></deed>";

// The document as a compressing column stores it: the header, then the deflate stream.
std::string stored_form(const std::string& doc) {
  std::vector<uint8_t> out(vyr::core::kXmlDocHeaderSize + doc.size() * 2 + 64);
  vyr::core::xml_doc_header_write(int32_t(doc.size()), false, out.data());
  MUB_ZSTREAM* z = nullptr;
  EXPECT_EQ(0, MUB_deflate_init(&z));
  int64_t n = 0;
  EXPECT_EQ(0, MUB_deflate(z, reinterpret_cast<const uint8_t*>(doc.data()), int64_t(doc.size()),
                           out.data() + vyr::core::kXmlDocHeaderSize,
                           int64_t(out.size()) - vyr::core::kXmlDocHeaderSize, &n));
  MUB_deflate_end(z);
  return std::string(out.begin(), out.begin() + vyr::core::kXmlDocHeaderSize + n);
}

// A fetched document value back to the document ("bad ..." when its layout does not hold).
std::string document_of(const uint8_t* data, int32_t size) {
  int32_t length = 0;
  bool plain = false;
  if (!vyr::core::xml_doc_header_read(data, size, &length, &plain)) return "bad header";
  const uint8_t* payload = data + vyr::core::kXmlDocHeaderSize;
  const int64_t payload_size = size - vyr::core::kXmlDocHeaderSize;
  if (plain) return std::string(payload, payload + payload_size);
  std::string out(size_t(length), '\0');
  MUB_ZSTREAM* z = nullptr;
  if (MUB_inflate_init(&z) != 0) return "bad inflate";
  int64_t got = 0;
  const int rc = MUB_inflate(z, payload, payload_size, reinterpret_cast<uint8_t*>(out.data()), length, &got);
  MUB_inflate_end(z);
  return rc == 0 && got == length ? out : "bad payload";
}

// DEEDS of EDITOR1: registration 12 with an XML column (flag 0x2000), no layer, row ids in OBJECTID.
void deeds_registration(mssbed::Bed& bed) {
  bed.registration("DEEDS", {"12", "DEEDS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "8195", "1700000000",
                             "DEFAULTS", "1", nullptr});
}

// Its XML column DEED (3, compressed documents in vyr_xml_doc3, no index).
void deeds_xml_columns(mssbed::Bed& bed) {
  bed.odbc.expect(
      "SELECT column_id, column_name, index_id, xflags FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = ? ORDER "
      "BY column_id");
  bed.odbc.binds({"12"});
  bed.odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.column("index_id", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("xflags", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"3", "DEED", nullptr, "128"});
}

class VYR_ON_BED(XmlRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(XmlRoad)() { need({"DB_stream_init_query_layer", "DB_stream_fetch_row", "DB_xmlcolumn_get_info"}); }
};

MSS_BED_SCRIPT(XmlRoad, RowsOfAQueryCarryTheirDocuments, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  // The first stream: DEFAULT's state under the tree's stamp, then the catalogue's stamps.
  bed.tree_stamp();
  bed.default_version();
  bed.table_stamps();
  // The registry row names the database "gisdb", the look-ups "GISDB": the shared
  // registration cache compares names without case as the database does, so the
  // server's versioned-read set-up reads the registration once and every later look-up
  // (the query set-up, the layer query's tables, the describe cache, the column hook,
  // the column registry's own and the column sizes) is served from the cache.
  deeds_registration(bed);
  bed.table_exists("DEEDS");
  // Its describe through the server's column hook: the column registry with the
  // catalogue's columns, whose integer DEED is the XML column.
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                {"DEED", "10", "10", nullptr, "4", nullptr, nullptr}});
  bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"DEED", "int", "1", "4", "10", "0", nullptr}});
  deeds_xml_columns(bed);
  deeds_xml_columns(bed);  // the query's XML state
  bed.name_case_probe();
  // The statement waits for the execution.
  bed.odbc.expect("select  OBJECTID,  DEED  from  DEEDS  ");
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("DEED", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({"1", "501"});
  bed.odbc.row({"2", nullptr});
  bed.odbc.expect("SELECT vyr_xml_id, xml_doc FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id = ?");
  bed.odbc.binds({"501"});  // the first row's document
  bed.odbc.column("vyr_xml_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("xml_doc", SQL_LONGVARBINARY, 0, 0, true);
  bed.odbc.row_bytes({"501", stored_form(kDeed)});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlRoad), RowsOfAQueryCarryTheirDocuments) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  const VYRWCHAR* tables[] = {u"DEEDS"};
  const VYRWCHAR* cols[] = {u"OBJECTID", u"DEED"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = cols;
  vyr::client::ColumnInfo info;
  ASSERT_EQ(0, vyr::client::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info)) << stream_error(c, stream);
  ASSERT_EQ(2u, info.defs.size());
  EXPECT_EQ(DB_CT_XML, info.defs[1].type) << "the client reads documents, not their ids";
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream)) << stream_error(c, stream);
  std::string got;
  BufferedRows r(c, info.defs);
  for (int guard = 0; guard < 10; ++guard) {
    vyr::client::FetchedBuffer fetched;
    ASSERT_EQ(0, r.fetch(c, stream, &fetched)) << stream_error(c, stream);
    ASSERT_EQ(0, fetched.error) << stream_error(c, stream);
    while (r.next_row())
      got += std::to_string(*static_cast<int32_t*>(r.values[0])) + "=" +
             (r.ind[1] == SB_IND_NULL ? std::string("NULL")
                                      : document_of(static_cast<const uint8_t*>(r.values[1]), r.lengths[1])) +
             "\n";
    if (fetched.last) break;
  }
  EXPECT_EQ(got, "1=" + kDeed + "\n2=NULL\n");
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

MSS_BED_SCRIPT(XmlRoad, AnXmlColumnIsDescribedFromItsCatalogueRow, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.table_stamps();
  // The second describe finds the registration in the shared cache.
  for (int read = 0; read < 2; ++read) {
    if (read == 0) {
      deeds_registration(bed);
      bed.table_exists("DEEDS");
    }
    bed.odbc.expect(
        "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM gisdb.vyr.VYR_xml_columns "
        "WHERE registration_id = ? AND column_name = ?");
    // DEED, the XML column, then NAME, which is none.
    bed.odbc.binds({"12", read == 0 ? "DEED" : "NAME"});
    bed.odbc.column("column_id", SQL_INTEGER, 10, 0, false);
    bed.odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
    bed.odbc.column("index_id", SQL_INTEGER, 10, 0, true);
    bed.odbc.column("minimum_id", SQL_INTEGER, 10, 0, true);
    bed.odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
    bed.odbc.column("xflags", SQL_INTEGER, 10, 0, false);
    if (read == 0) bed.odbc.row({"3", "DEED", nullptr, "1000", "DEFAULTS", "128"});
  }
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlRoad), AnXmlColumnIsDescribedFromItsCatalogueRow) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  auto describe = [&](const char16_t* column, DB_XMLCOLUMN_INFO* got) -> int32_t {
    if (CH_write_command(c.channel(), SVR_REQ_XMLCOLUMN_GET_INFO) != 0 || CH_write_nstring(c.channel(), u"DEEDS") != 0 ||
        CH_write_nstring(c.channel(), column) != 0)
      return QO_NET_FAILURE;
    int32_t rc = 0;
    if (CH_read_long(c.channel(), &rc) != 0) return QO_NET_FAILURE;
    if (rc != 0) return rc;
    DB_XMLINDEX_INFO* index = nullptr;
    VYRWCHAR schema[CH_XML_COLUMN_SCHEMA_LEN] = {};
    if (CH_read_xml_column(c.channel(), got, &index, schema) != 0) return QO_NET_FAILURE;
    EXPECT_EQ(index, nullptr) << "the column has no index";
    CH_xml_index_free_tags(index);
    std::free(index);
    return 0;
  };
  DB_XMLCOLUMN_INFO got{};
  ASSERT_EQ(0, describe(u"DEED", &got));
  EXPECT_EQ(3, got.column_id);
  EXPECT_EQ(1000, got.minimum_id);
  EXPECT_EQ(DB_XML_DOC_TABLE, got.xflags);
  EXPECT_EQ(std::u16string(u"gisdb.EDITOR1.DEEDS"), std::u16string(got.table_name)) << "qualified by its registration";
  EXPECT_EQ(QO_NOT_XML_COLUMN, describe(u"NAME", &got)) << "no catalogue row: no XML column";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The shared suite's document tags: the server parses the client's documents itself.
MSS_BED_SCRIPT(XmlColumns, DocumentTagsNeverFetchExternalEntitiesAndBoundExpansion, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.name_case_probe();
  bed.close_connection();
});

}  // namespace

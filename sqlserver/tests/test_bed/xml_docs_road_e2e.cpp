// XML schema collections and documents through the SQL Server build's server over the
// scripted driver: a collection made, replaced, described and dropped (and the refusals
// for one that is not there); the tags of a document by an index; rows with documents
// inserted one at a time and through buffers into a table whose XML column keeps
// compressed documents with an index (ids from the column's generator, index values
// beside each document, a value that does not fit its tag left out and its document
// marked) and read back through a query; rows updated by their ids (a document rewritten
// under the row's id, deleted when set NULL, a new one under a new id before its row);
// rows deleted by ids and by one id, their documents going with them; a native XML
// column's documents in the row, inserted, and updated by the row's id and read back
// through a query; and in a version's state, a shared document copied on
// write, an unshared one changed in place, and a deleted row's document gone only when no
// other row keeps it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/backend/xml.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/client/edit.h>
#include <vyr/client/query.h>
#include <vyr/core/deflate.h>
#include <vyr/core/wstring.h>
#include <vyr/core/xml_doc.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"
#include "test_bed/parcels_script.h"

// A namespace of its own: the road files share a translation unit.
namespace mss_xml_docs_road {

namespace vc = vyr::client;

class VYR_ON_BED(XmlDocsRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(XmlDocsRoad)() { need({"DB_xmlschema_create", "DB_xmlcolumn_get_info"}); }
};

// Request 305 to 308 as a client sends them; the answer code, and for 307 the record's text.
int32_t schema_request(Client& c, SVR_REQUEST_CODE code, const std::u16string& name, const std::string& doc,
                       std::string* info = nullptr) {
  VYR_CHANNEL* ch = c.channel();
  if (CH_write_command(ch, code) != 0) return QO_NET_FAILURE;
  int w = 0;
  switch (code) {
    case SVR_REQ_XMLSCHEMA_CREATE: w = CH_write_xml_schema(ch, name.c_str(), doc.data(), int32_t(doc.size())); break;
    case SVR_REQ_XMLSCHEMA_UPDATE:
      w = CH_write_nstring(ch, name.c_str()) || CH_write_xml_schema(ch, name.c_str(), doc.data(), int32_t(doc.size())) ||
          CH_write_xml_schema(ch, u"", "", 0) || CH_write_long(ch, 0);
      break;
    case SVR_REQ_XMLSCHEMA_GET_INFO: w = CH_write_nstring(ch, name.c_str()); break;
    default: w = CH_write_nstring(ch, name.c_str()) || CH_write_ulong(ch, 0);
  }
  if (w != 0) return QO_NET_FAILURE;
  int32_t rc = 0;
  if (CH_read_long(ch, &rc) != 0) return QO_NET_FAILURE;
  if (rc != 0 || code != SVR_REQ_XMLSCHEMA_GET_INFO) return rc;
  VYRWCHAR location[CH_XML_SCHEMA_LOCATION_LEN] = {};
  char* text = nullptr;
  int32_t length = 0;
  if (CH_read_xml_schema(ch, location, &text, &length) != 0) return QO_NET_FAILURE;
  if (info) info->assign(text ? text : "", size_t(length));
  std::free(text);
  return 0;
}

const std::string kSchema =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "targetNamespace=\"urn:deeds\"><xs:annotation><xs:documentation>owner's deed</xs:documentation></xs:annotation>"
    "<xs:element name=\"deed\"/></xs:schema>";

// The schema text as the collection gets it: the declared encoding blanked (the text
// travels as UTF-16), the apostrophe of the annotation doubled inside the literal.
const std::string kSchemaText =
    "N'<?xml version=\"1.0\"                 ?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "targetNamespace=\"urn:deeds\"><xs:annotation><xs:documentation>owner''s deed</xs:documentation></xs:annotation>"
    "<xs:element name=\"deed\"/></xs:schema>'";

const char* kNamespaceJoin =
    " FROM sys.xml_schema_collections c INNER JOIN sys.xml_schema_namespaces n ON c.xml_collection_id = "
    "n.xml_collection_id WHERE c.name = ? AND SCHEMA_NAME(c.schema_id) = ?";

void namespace_count(mssbed::Bed& bed, const char* count) {
  bed.odbc.expect((std::string("SELECT count(*)") + kNamespaceJoin).c_str());
  bed.odbc.binds({"deeds", "gis"});
  bed.odbc.column("count", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({count});
}

MSS_BED_SCRIPT(XmlDocsRoad, SchemaCollectionsAreMadeReplacedDescribedAndDropped, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  // Made from its document.
  bed.odbc.expect(("CREATE XML SCHEMA COLLECTION [gis].[deeds] AS " + kSchemaText).c_str());
  // Replaced: dropped, then made again under its name.
  bed.odbc.expect("DROP XML SCHEMA COLLECTION [gis].[deeds]");
  bed.odbc.expect(("CREATE XML SCHEMA COLLECTION [gis].[deeds] AS " + kSchemaText).c_str());
  // Described by its two namespaces.
  namespace_count(bed, "2");
  bed.odbc.expect((std::string("SELECT n.name") + kNamespaceJoin).c_str());
  bed.odbc.binds({"deeds", "gis"});
  bed.odbc.column("name", SQL_WVARCHAR, 1024, 0, false);
  bed.odbc.row({"urn:deeds"});
  bed.odbc.row({"urn:parcels"});
  // Dropped.
  bed.odbc.expect("DROP XML SCHEMA COLLECTION [gis].[deeds]");
  // A collection that is not there: nothing to replace, drop or describe; a replacement
  // makes nothing.
  for (int i = 0; i < 2; ++i) {
    bed.odbc.expect("DROP XML SCHEMA COLLECTION [gis].[deeds]");
    bed.odbc.fail("42000", 15151,
                  "Cannot drop the XML schema collection 'deeds', because it does not exist or you do not have "
                  "permission.");
  }
  namespace_count(bed, "0");
  // A collection the DBMS refuses to make: its error comes back.
  bed.odbc.expect("CREATE XML SCHEMA COLLECTION [gis].[plots] AS N'<plot/>'");
  bed.odbc.fail("42000", 2378, "Expected XML schema document");
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlDocsRoad), SchemaCollectionsAreMadeReplacedDescribedAndDropped) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  EXPECT_EQ(0, schema_request(c, SVR_REQ_XMLSCHEMA_CREATE, u"gis.deeds", kSchema));
  EXPECT_EQ(0, schema_request(c, SVR_REQ_XMLSCHEMA_UPDATE, u"gis.deeds", kSchema));
  std::string info = "none";
  EXPECT_EQ(0, schema_request(c, SVR_REQ_XMLSCHEMA_GET_INFO, u"gis.deeds", "", &info));
  EXPECT_EQ("urn:deeds\nurn:parcels\n", info) << "one namespace a line";
  const std::vector<std::string> sent = mssbed::bound_values();
  EXPECT_EQ(2, std::count(sent.begin(), sent.end(), std::string("1=deeds;2=gis;")))
      << "the collection's name and schema bound: " << ::testing::PrintToString(sent);
  EXPECT_EQ(0, schema_request(c, SVR_REQ_XMLSCHEMA_DELETE, u"gis.deeds", ""));

  EXPECT_EQ(QO_XML_SCHEMA_NOEXIST, schema_request(c, SVR_REQ_XMLSCHEMA_UPDATE, u"gis.deeds", kSchema));
  EXPECT_EQ(QO_XML_SCHEMA_NOEXIST, schema_request(c, SVR_REQ_XMLSCHEMA_DELETE, u"gis.deeds", ""));
  EXPECT_EQ(QO_XML_SCHEMA_NOEXIST, schema_request(c, SVR_REQ_XMLSCHEMA_GET_INFO, u"gis.deeds", "", &info));
  // Refused before the DBMS is asked: no name, no document.
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, schema_request(c, SVR_REQ_XMLSCHEMA_CREATE, u"", kSchema));
  EXPECT_EQ(QO_XML_SCHEMA_NO_DOCUMENT, schema_request(c, SVR_REQ_XMLSCHEMA_CREATE, u"gis.deeds", ""));
  EXPECT_EQ(QO_XML_SCHEMA_NO_DOCUMENT, schema_request(c, SVR_REQ_XMLSCHEMA_UPDATE, u"gis.deeds", ""));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, schema_request(c, SVR_REQ_XMLSCHEMA_DELETE, u"", ""));
  EXPECT_EQ(QO_DB_IO_ERROR, schema_request(c, SVR_REQ_XMLSCHEMA_CREATE, u"gis.plots", "<plot/>"));
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id)) << "the session goes on";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

const std::string kDeed = "<deed><owner>Ann</owner><area>12</area></deed>";

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The document a compressing column's xml_doc holds: the header's length, the deflate
// stream inflated ("bad ..." when its layout does not hold).
std::string inflated(const std::string& stored) {
  const auto* data = reinterpret_cast<const uint8_t*>(stored.data());
  int32_t length = 0;
  bool plain = false;
  if (!vyr::core::xml_doc_header_read(data, int64_t(stored.size()), &length, &plain) || plain) return "bad header";
  std::string out(size_t(length), '\0');
  MUB_ZSTREAM* z = nullptr;
  if (MUB_inflate_init(&z) != 0) return "bad inflate";
  int64_t got = 0;
  const int rc = MUB_inflate(z, data + vyr::core::kXmlDocHeaderSize,
                             int64_t(stored.size()) - vyr::core::kXmlDocHeaderSize,
                             reinterpret_cast<uint8_t*>(out.data()), length, &got);
  MUB_inflate_end(z);
  return rc == 0 && got == length ? out : "bad payload";
}

// The document as a compressing column stores it: the header, then the deflate stream.
std::string stored_form(const std::string& doc) {
  std::vector<uint8_t> out(vyr::core::kXmlDocHeaderSize + doc.size() * 2 + 64);
  vyr::core::xml_doc_header_write(int32_t(doc.size()), false, out.data());
  MUB_ZSTREAM* z = nullptr;
  if (MUB_deflate_init(&z) != 0) return "bad deflate";
  int64_t n = 0;
  const int rc = MUB_deflate(z, reinterpret_cast<const uint8_t*>(doc.data()), int64_t(doc.size()),
                             out.data() + vyr::core::kXmlDocHeaderSize,
                             int64_t(out.size()) - vyr::core::kXmlDocHeaderSize, &n);
  MUB_deflate_end(z);
  return rc == 0 ? std::string(out.begin(), out.begin() + vyr::core::kXmlDocHeaderSize + n) : "bad deflate";
}

// xml_doc of a bound document row "1=<id>;2=<property>;3=<xml_doc>;4=<text>;".
std::string stored_doc(const std::string& line) {
  const size_t from = line.find(";3=") + 3, to = line.rfind(";4=");
  return to == std::string::npos || to < from ? std::string() : line.substr(from, to - from);
}

constexpr const char* kDocInsert =
    "INSERT INTO [gisdb].[EDITOR1].[vyr_xml_doc3] (vyr_xml_id, doc_property, xml_doc, xml_doc_val)        VALUES "
    "(?,?,?,?)";
constexpr const char* kIdxInsert =
    "INSERT INTO [gisdb].[EDITOR1].[vyr_xml_idx3] (vyr_xml_id, tag_id, double_tag, text_tag, string_tag)             "
    "VALUES (?,?,?,?,?)";

constexpr const char* kIdxUpdateInsert =
    "INSERT INTO [gisdb].[EDITOR1].[vyr_xml_idx3] (vyr_xml_id, tag_id, double_tag, text_tag, string_tag)            "
    "VALUES (?,?,?,?,?)";
constexpr const char* kIdxDelete = "DELETE FROM [gisdb].[EDITOR1].[vyr_xml_idx3] WHERE vyr_xml_id IN (?,?)";

// DEEDS of EDITOR1: registration 12 with XML columns (flag 0x2000), no layer, row ids in
// OBJECTID.
void deeds_registration(mssbed::Bed& bed) {
  bed.registration("DEEDS", {"12", "DEEDS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "8195", "1700000000",
                             "DEFAULTS", "1", nullptr});
}

// Its columns as registered and as the DBMS describes them: the document id of DEED is
// an integer there.
void deeds_columns(mssbed::Bed& bed) {
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                {"DEED", "10", "10", nullptr, "4", nullptr, nullptr}});
  bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"DEED", "int", "1", "4", "10", "0", nullptr}});
}

// The registration's XML columns as the table's description reads them: DEED (3) with
// its index 9.
void deeds_xml_columns(mssbed::Bed& bed, const char* xflags) {
  bed.odbc.expect(
      "SELECT column_id, column_name, index_id, xflags FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = ? ORDER "
      "BY column_id");
  bed.odbc.binds({"12"});
  bed.odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.column("index_id", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("xflags", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"3", "DEED", "9", xflags});
}

// DEED's catalogue row by its name, its index 9 and the index's tags: the owner a
// string, the area a number.
void deed_column_info(mssbed::Bed& bed, const char* xflags) {
  bed.odbc.expect(
      "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM gisdb.vyr.VYR_xml_columns "
      "WHERE registration_id = ? AND column_name = ?");
  bed.odbc.binds({"12", "DEED"});
  bed.odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.column("index_id", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("minimum_id", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  bed.odbc.column("xflags", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"3", "DEED", "9", "1000", nullptr, xflags});
  bed.odbc.expect(
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE "
      "index_id = ?");
  bed.odbc.binds({"9"});
  bed.odbc.column("index_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.column("index_name", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.column("index_type", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("description", SQL_WVARCHAR, 64, 0, true);
  bed.odbc.row({"9", "EDITOR1", "deeds", "2", nullptr});
  bed.odbc.expect(
      "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM gisdb.vyr.VYR_xml_index_tags  "
      "   WHERE index_id = ? ORDER BY tag_id");
  bed.odbc.binds({"9"});
  bed.odbc.column("tag_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("tag_name", SQL_WVARCHAR, 1024, 0, false);
  bed.odbc.column("data_type", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("tag_alias", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("description", SQL_WVARCHAR, 64, 0, true);
  bed.odbc.column("is_excluded", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"90", "/deed/owner", "3", nullptr, nullptr, "0"});
  bed.odbc.row({"91", "/deed/area", "2", nullptr, nullptr, "0"});
}

// Document ids of DEED from its generator (type 1000 + the column's id): the column found
// by its name, then a block of ids from `first` on (400 asked for).
void deed_ids(mssbed::Bed& bed, const char* first, const char* count) {
  bed.odbc.expect("SELECT column_id FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = ? AND column_name = ?");
  bed.odbc.binds({"12", "DEED"});
  bed.odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"3"});
  bed.odbc.expect("{call gisdb.EDITOR1.i12_get_ids (?,?,?,?)}");
  bed.odbc.binds({"1003", "400", "<out>", "<out>"});
  bed.odbc.output(3, first);
  bed.odbc.output(4, count);
}
// The ids of the block the session did not use, from `first` on, given back.
void deed_ids_returned(mssbed::Bed& bed, const char* first, const char* count) {
  bed.odbc.expect("{call gisdb.EDITOR1.i12_return_ids (?, ?, ? )}");
  bed.odbc.binds({"1003", first, count});
}

const std::string kPlot = "<deed><owner>Bo</owner><area>wide</area></deed>";

// A document row as an insert binds it: its id, no property yet, the document compressed
// behind its header, its text content.
std::vector<std::string> doc_row(const std::string& id, const std::string& doc) {
  return {id, "<null>", stored_form(doc), doc == kDeed ? " ; Ann ; 12" : " ; Bo ; wide"};
}
// The index values of a document: its owner a string, its area a number ("wide" is none).
void index_values(mssbed::Bed& bed, const std::string& id, const std::string& doc) {
  bed.odbc.binds({id, "90", "<null>", "<null>", doc == kDeed ? "Ann" : "Bo"});
  if (doc == kDeed) bed.odbc.binds({id, "91", "12", "<null>", "<null>"});
}

MSS_BED_SCRIPT(XmlDocsRoad, DocumentsOfInsertedRowsGoToTheDocumentTable, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.tree_stamp();
  bed.default_version();
  bed.table_stamps();
  deeds_registration(bed);
  bed.table_exists("DEEDS");
  bed.name_case_probe();
  deeds_columns(bed);
  deeds_xml_columns(bed, "128");
  // The stream's XML state: the column's catalogue row, its index and tags; the
  // document, index-value and row inserts prepared once.
  // Rows 1 and 3 refer to their documents 501 and 502, row 2 has none.
  deed_column_info(bed, "128");
  bed.odbc.expect(kDocInsert);
  bed.odbc.binds(doc_row("501", kDeed));
  bed.odbc.binds(doc_row("502", kPlot));
  bed.odbc.expect(kIdxInsert);
  index_values(bed, "501", kDeed);
  index_values(bed, "502", kPlot);
  bed.odbc.expect("INSERT INTO [GISDB].[EDITOR1].[DEEDS] ([OBJECTID], [DEED]) VALUES (?, ?)");
  bed.odbc.binds({"1", "501"});
  bed.odbc.binds({"2", "<null>"});
  bed.odbc.binds({"3", "502"});
  // The first document's id: a block from the column's generator.
  deed_ids(bed, "501", "20");
  // "wide" is no number: the value stays out of the index and marks its document.
  bed.odbc.expect("UPDATE [gisdb].[EDITOR1].[vyr_xml_doc3] SET doc_property = ? WHERE vyr_xml_id = ?");
  bed.odbc.binds({"1", "502"});
  // The same table through buffers, on a stream set up again (its description cached):
  // the next id of the session's block (503 went to the document that did not parse).
  deed_column_info(bed, "128");
  bed.odbc.expect(kDocInsert);
  bed.odbc.binds(doc_row("504", kDeed));
  bed.odbc.expect(kIdxInsert);
  index_values(bed, "504", kDeed);
  bed.odbc.expect("INSERT INTO [GISDB].[EDITOR1].[DEEDS] ([OBJECTID], [DEED]) VALUES (?, ?)");
  bed.odbc.binds({"4", "504"});
  bed.odbc.binds({"5", "<null>"});
  // Read back through a query: each row's document by its id, as it was stored.
  deeds_xml_columns(bed, "128");
  bed.odbc.expect("select  OBJECTID,  DEED  from  DEEDS  ");
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("DEED", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({"1", "501"});
  bed.odbc.row({"2", nullptr});
  bed.odbc.expect("SELECT vyr_xml_id, xml_doc FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id = ?");
  bed.odbc.binds({"501"});
  bed.odbc.column("vyr_xml_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("xml_doc", SQL_LONGVARBINARY, 0, 0, true);
  bed.odbc.row_bytes({"501", stored_form(kDeed)});
  // The ids the session did not use go back to the generator.
  deed_ids_returned(bed, "505", "16");
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlDocsRoad), DocumentsOfInsertedRowsGoToTheDocumentTable) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"DEEDS", {u"OBJECTID", u"DEED"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size());
  EXPECT_EQ(DB_CT_XML, cols.defs[1].type);
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(1), vc::EditValue::of_bytes(bytes_of(kDeed))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(2), vc::EditValue::null_value()}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(3), vc::EditValue::of_bytes(bytes_of(kPlot))}))
      << stream_error(c, stream);
  // A document that does not parse stores neither itself nor its row (its id is spent).
  EXPECT_EQ(QO_XML_PARSE_ERROR, vc::stream_insert_row(c, stream, cols.defs,
                                                      {vc::EditValue::of(9), vc::EditValue::of_bytes(bytes_of("<deed><owner>"))}));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const std::string compressed = mssbed::bound_values()[14];
  const std::vector<std::string> one_row = mssbed::bound_values();
  std::vector<std::string> got(one_row.begin() + 14, one_row.end());
  ASSERT_EQ(9u, got.size()) << ::testing::PrintToString(got);
  EXPECT_EQ(0u, got[0].find("1=501;2=<null>;3=")) << "the document under its new id, doc_property NULL";
  EXPECT_NE(std::string::npos, got[0].find(";4= ; Ann ; 12;")) << "its text content";
  EXPECT_EQ(kDeed, inflated(stored_doc(got[0]))) << "compressed behind the header";
  const std::vector<std::string> rest(got.begin() + 1, got.end());
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "1=501;2=90;3=<null>;4=<null>;5=Ann;",  // the owner, a string
                      "1=501;2=91;3=12;4=<null>;5=<null>;",   // the area, a number
                      "1=1;2=501;",                           // the row refers to it
                      "1=2;2=<null>;",                        // no document, no id
                      got[5],                                 // the second document
                      "1=502;2=90;3=<null>;4=<null>;5=Bo;",   // only its owner fits
                      "1=1;2=502;",                           // marked: a value left out
                      "1=3;2=502;",
                  }));
  EXPECT_EQ(0u, got[5].find("1=502;2=<null>;3=")) << got[5];
  EXPECT_EQ(kPlot, inflated(stored_doc(got[5])));

  // Through buffers: each row with a document is written on its own, after its document.
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"DEEDS", {u"OBJECTID", u"DEED"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  const size_t before = mssbed::bound_values().size();
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs,
                                {{vc::EditValue::of(4), vc::EditValue::of_bytes(bytes_of(kDeed))},
                                 {vc::EditValue::of(5), vc::EditValue::null_value()}}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const std::vector<std::string> all = mssbed::bound_values();
  got.assign(all.begin() + long(before), all.end());
  ASSERT_EQ(8u, got.size()) << ::testing::PrintToString(got);
  EXPECT_EQ(0u, got[3].find("1=504;2=<null>;3=")) << "the next id of the session's block";
  EXPECT_EQ(got[3].substr(got[3].find(";3=")), compressed.substr(compressed.find(";3=")))
      << "the same document stored the same way";
  EXPECT_EQ(std::vector<std::string>(got.begin() + 4, got.end()),
            (std::vector<std::string>{"1=504;2=90;3=<null>;4=<null>;5=Ann;", "1=504;2=91;3=12;4=<null>;5=<null>;",
                                      "1=4;2=504;", "1=5;2=<null>;"}));
  EXPECT_EQ(stored_form(kDeed), stored_doc(got[3])) << "stored as a fresh deflate stream makes it";

  // Read back: the client gets the document itself, a row without one NULL.
  const VYRWCHAR* tables[] = {u"DEEDS"};
  const VYRWCHAR* names[] = {u"OBJECTID", u"DEED"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = names;
  vc::ColumnInfo info;
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t query = created[0];
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, query, qi, &info)) << stream_error(c, query);
  ASSERT_EQ(2u, info.defs.size());
  EXPECT_EQ(DB_CT_XML, info.defs[1].type);
  ASSERT_EQ(0, vc::stream_execute(c, query)) << stream_error(c, query);
  std::string read;
  BufferedRows r(c, info.defs);
  for (int guard = 0; guard < 10; ++guard) {
    vc::FetchedBuffer fetched;
    ASSERT_EQ(0, r.fetch(c, query, &fetched)) << stream_error(c, query);
    ASSERT_EQ(0, fetched.error) << stream_error(c, query);
    while (r.next_row())
      read += std::to_string(*static_cast<int32_t*>(r.values[0])) + "=" +
              (r.ind[1] == SB_IND_NULL ? std::string("NULL")
                                       : inflated(std::string(static_cast<const char*>(r.values[1]), size_t(r.lengths[1])))) +
              "\n";
    if (fetched.last) break;
  }
  EXPECT_EQ(read, "1=" + kDeed + "\n2=NULL\n");
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {query, 0}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
  const std::vector<std::string> end = mssbed::bound_values();
  EXPECT_NE(std::find(end.begin(), end.end(), "1=1003;2=505;3=16;"), end.end())
      << "ids 505 on given back: " << ::testing::PrintToString(end);
}

constexpr const char* kDeedsXmlColumns =
    "SELECT column_id, column_name FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = 12";

void deeds_xml_column_list(mssbed::Bed& bed) {
  bed.odbc.expect(kDeedsXmlColumns);
  bed.odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.row({"3", "DEED"});
}

MSS_BED_SCRIPT(XmlDocsRoad, DocumentsGoWithTheirRows, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.tree_stamp();
  bed.default_version();
  bed.table_stamps();
  deeds_registration(bed);
  bed.table_exists("DEEDS");
  // Rows 1 and 2 by their ids, then the documents no row refers to any more.
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[DEEDS] WHERE [OBJECTID] IN (1,2)");
  bed.odbc.row_count(2);
  deeds_xml_column_list(bed);
  bed.odbc.expect(
      "DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3]  WHERE NOT EXISTS (SELECT [DEED] FROM [gisdb].[EDITOR1].[DEEDS] "
      "WHERE [gisdb].[EDITOR1].[DEEDS].[DEED] = [gisdb].[EDITOR1].[vyr_xml_doc3].vyr_xml_id)");
  // Row 3 by its id: its document read first, deleted by its id once the row is gone.
  deeds_xml_column_list(bed);
  deed_column_info(bed, "128");
  bed.odbc.expect("SELECT [DEED] FROM [gisdb].[EDITOR1].[DEEDS] WHERE [OBJECTID] = ?");
  bed.odbc.binds({"3"});
  bed.odbc.column("DEED", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({"503"});
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[DEEDS] WHERE [OBJECTID] = 3");
  bed.odbc.row_count(1);
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id = 503");
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlDocsRoad), DocumentsGoWithTheirRows) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_delete_by_ids(c, stream, u"DEEDS", {1, 2})) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_delete_row(c, stream, u"DEEDS", 3)) << stream_error(c, stream);
  const std::vector<std::string> sent = mssbed::bound_values();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "1=3;"), sent.end()) << "the row's id: " << ::testing::PrintToString(sent);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

constexpr const char* kRowRead = "SELECT [DEED] FROM [gisdb].[EDITOR1].[DEEDS] WITH (READCOMMITTED) WHERE [OBJECTID] = ?";

// Row `row` read for its update, locked: its document id.
void deed_of_row(mssbed::Bed& bed, const char* row, const char* id) {
  bed.odbc.expect(kRowRead);
  bed.odbc.binds({row});
  bed.odbc.column("DEED", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({id});
}

MSS_BED_SCRIPT(XmlDocsRoad, DocumentsOfRowsUpdatedByTheirIds, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.tree_stamp();
  bed.default_version();
  bed.table_stamps();
  deeds_registration(bed);
  bed.table_exists("DEEDS");
  deeds_columns(bed);
  deeds_xml_columns(bed, "128");
  // Row 1 has document 501: rewritten under its id, its index values deleted and written
  // again, once the row is written.
  deed_column_info(bed, "128");
  deed_of_row(bed, "1", "501");
  // Marked for the value left out, with its text (a list of two ids, the second unused).
  bed.odbc.expect(
      "UPDATE [gisdb].[EDITOR1].[vyr_xml_doc3] SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id IN "
      "(?,?)");
  bed.odbc.binds({stored_form(kPlot), "1", " ; Bo ; wide", "501", "<null>"});
  bed.odbc.expect(kIdxUpdateInsert);
  index_values(bed, "501", kPlot);
  bed.odbc.expect(kIdxDelete);
  bed.odbc.binds({"501", "<null>"});
  bed.name_case_probe();
  // Row 3's document 503 set NULL: the row lets go of it, then it is deleted.
  deed_column_info(bed, "128");
  deed_of_row(bed, "3", "503");
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id IN (?,?)");
  bed.odbc.binds({"503", "<null>"});
  bed.odbc.expect(kIdxUpdateInsert);
  bed.odbc.expect(kIdxDelete);
  bed.odbc.binds({"503", "<null>"});
  // Row 2 has none: a new document under a new id, before the row refers to it.
  deed_column_info(bed, "128");
  deed_of_row(bed, "2", nullptr);
  bed.odbc.expect(kDocInsert);
  bed.odbc.binds(doc_row("601", kDeed));
  bed.odbc.expect(kIdxInsert);
  index_values(bed, "601", kDeed);
  deed_ids(bed, "601", "20");
  deed_ids_returned(bed, "602", "19");
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlDocsRoad), DocumentsOfRowsUpdatedByTheirIds) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  auto update = [&](int64_t id, const vc::EditValue& v) -> std::vector<std::string> {
    const size_t before = mssbed::bound_values().size();
    vc::EditColumns cols;
    EXPECT_EQ(0, vc::stream_set_row_by_id(c, stream, u"DEEDS", {u"DEED"}, &cols)) << stream_error(c, stream);
    EXPECT_EQ(2u, cols.defs.size()) << "the row-id column travels last";
    EXPECT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {v, vc::EditValue::of(id)})) << stream_error(c, stream);
    EXPECT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    const std::vector<std::string> all = mssbed::bound_values();
    return std::vector<std::string>(all.begin() + long(std::min(before, all.size())), all.end());
  };
  // The set-up's reads come first: the column's catalogue row, its index and tags by id.
  auto after_row_id = [](const std::vector<std::string>& got, const std::string& id) {
    auto at = std::find(got.begin(), got.end(), "1=" + id + ";");
    return at == got.end() ? std::vector<std::string>{} : std::vector<std::string>(at + 1, got.end());
  };
  std::vector<std::string> got = after_row_id(update(1, vc::EditValue::of_bytes(bytes_of(kPlot))), "1");
  ASSERT_EQ(4u, got.size()) << ::testing::PrintToString(got);
  EXPECT_EQ(got[0], "row 1: 1=501;") << "the row keeps its document's id";
  EXPECT_EQ(got[1], "1=501;2=<null>;") << "its index values deleted (a list of two ids, the second unused)";
  EXPECT_EQ(got[2], "1=501;2=90;3=<null>;4=<null>;5=Bo;") << "and written again: the area \"wide\" fits no number";
  const std::string rewritten = got[3];
  EXPECT_EQ(kPlot, inflated(rewritten.substr(2, rewritten.find(";2=1;3=") - 2))) << "the new document, compressed";
  EXPECT_NE(std::string::npos, rewritten.find(";2=1;3= ; Bo ; wide;4=501;5=<null>;"))
      << "marked for the value left out, its text, under its id";

  got = after_row_id(update(3, vc::EditValue::null_value()), "3");
  EXPECT_EQ(got, (std::vector<std::string>{"row 1: 1=<null>;", "1=503;2=<null>;", "1=503;2=<null>;"}))
      << "the row lets go of its document, then its index values and the document go";

  got = after_row_id(update(2, vc::EditValue::of_bytes(bytes_of(kDeed))), "2");
  ASSERT_EQ(6u, got.size()) << ::testing::PrintToString(got);
  EXPECT_EQ(got[0], "1=12;2=DEED;") << "the column's generator";
  EXPECT_EQ(0u, got[2].find("1=601;2=<null>;3=")) << "a new document under a new id";
  EXPECT_EQ(kDeed, inflated(stored_doc(got[2])));
  EXPECT_EQ(std::vector<std::string>(got.begin() + 3, got.end()),
            (std::vector<std::string>{"1=601;2=90;3=<null>;4=<null>;5=Ann;", "1=601;2=91;3=12;4=<null>;5=<null>;",
                                      "row 1: 1=601;"}))
      << "its index values, then the row refers to it";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The rows state 4 sees, with their states and documents, by the ids of an edit.
const std::string kStateFourDeeds =
    "SELECT [OBJECTID],[VYR_STATE_ID],[DEED] FROM (SELECT /* Wendal NORMAL_FILTER */ b.OBJECTID,0 VYR_STATE_ID,b.DE"
    "ED FROM  gisdb.EDITOR1.DEEDS b  LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.EDITOR1.d12 WHER"
    "E VYR_STATE_ID = 0 AND DELETED_AT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_"
    "name = ? AND  l.lineage_id <= ?) ) d ON b.OBJECTID = d.VYR_DELETES_ROW_ID WHERE d.VYR_STATE_ID IS NULL UNION A"
    "LL SELECT a.OBJECTID,a.VYR_STATE_ID,a.DEED FROM  gisdb.EDITOR1.a12 a  LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VY"
    "R_STATE_ID FROM gisdb.EDITOR1.d12 WHERE VYR_STATE_ID > 0 AND DELETED_AT IN (SELECT l.lineage_id FROM gisdb.vyr"
    ".VYR_state_lineages l WHERE l.lineage_name = ? AND  l.lineage_id <= ?) ) d ON (a.OBJECTID = d.VYR_DELETES_ROW_"
    "ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID) WHERE a.VYR_STATE_ID IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_stat"
    "e_lineages l WHERE l.lineage_name = ? AND  l.lineage_id <= ?) AND d.VYR_STATE_ID IS NULL ) V__12 WHERE [OBJECT"
    "ID] IN (?) ORDER BY [OBJECTID]";

// DEEDS registered multiversioned (flag 8): adds a12, deletes d12.
void versioned_deeds_registration(mssbed::Bed& bed) {
  bed.registration("DEEDS", {"12", "DEEDS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "8203", "1700000000",
                             "DEFAULTS", "1", nullptr});
}

// In state 4: a base row's document is the base's too, so the row's copy in the state gets
// a new document under a new id and the base's stays as it was; a row the state wrote
// itself, whose document no other row refers to, has its document changed in place.
MSS_BED_SCRIPT(XmlDocsRoad, DocumentsInAVersionsStateAreCopiedOnWrite, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.lineage_stamps(-1);
  bed.lineage_stamps(4);
  bed.default_version();
  mssbed::state_4(bed);
  bed.table_stamps();
  versioned_deeds_registration(bed);
  bed.table_exists("DEEDS");
  mssbed::state_4(bed);
  mssbed::state_4_lineage(bed);
  deeds_columns(bed);
  deeds_xml_columns(bed, "128");
  deed_column_info(bed, "128");
  // State 4's lineage where it stands, then row 2's id.
  bed.odbc.expect(kStateFourDeeds.c_str());
  bed.odbc.binds({"4", "4", "4", "4", "4", "4", "2"});
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  bed.odbc.column("DEED", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({"2", "0", "501"});
  bed.odbc.expect(kDocInsert);
  bed.odbc.binds(doc_row("601", kPlot));
  bed.odbc.expect(kIdxInsert);
  index_values(bed, "601", kPlot);
  deed_ids(bed, "601", "20");
  bed.name_case_probe();
  // Marked: the area fits no number.
  bed.odbc.expect("UPDATE [gisdb].[EDITOR1].[vyr_xml_doc3] SET doc_property = ? WHERE vyr_xml_id = ?");
  bed.odbc.binds({"1", "601"});
  // The base row copied into the state with the new document's id, its old version
  // deleted there; the shared document 501 is not touched.
  bed.odbc.expect(
      "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[DEED],VYR_STATE_ID) SELECT [OBJECTID],?,? FROM "
      "[gisdb].[EDITOR1].[DEEDS] WHERE [OBJECTID] = ?");
  bed.odbc.binds({"601", "4", "2"});
  bed.odbc.row_count(1);
  bed.odbc.expect("INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)");
  bed.odbc.binds({"2", "0", "4"});
  // The table marked modified in state 4.
  bed.odbc.expect("SELECT registration_id FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id IN (?)");
  bed.odbc.binds({"4"});
  bed.odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.expect("{ call gisdb.vyr.VYR_mvmodified_table_insert (?, ?) }");
  bed.odbc.binds({"12", "4"});
  // Row 3 is the state's own and no other row refers to its document 44: changed in place
  // under its id.
  mssbed::state_4(bed);
  mssbed::state_4_lineage(bed);
  deed_column_info(bed, "128");
  bed.odbc.expect(kStateFourDeeds.c_str());
  bed.odbc.binds({"4", "4", "4", "4", "4", "4", "3"});
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  bed.odbc.column("DEED", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({"3", "4", "44"});
  bed.odbc.expect(
      "SELECT [OBJECTID],0 as VYR_STATE_ID FROM gisdb.EDITOR1.DEEDS WHERE [DEED] = ? UNION ALL        SELECT "
      "[OBJECTID],VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] WHERE [DEED] = ?");
  bed.odbc.binds({"44", "44"});
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  bed.odbc.row({"3", "4"});
  bed.odbc.expect(
      "UPDATE [gisdb].[EDITOR1].[vyr_xml_doc3] SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id IN "
      "(?)");
  bed.odbc.binds({stored_form(kDeed), "<null>", " ; Ann ; 12", "44"});
  bed.odbc.expect(kIdxUpdateInsert);
  index_values(bed, "44", kDeed);
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[vyr_xml_idx3] WHERE vyr_xml_id IN (?)");
  bed.odbc.binds({"44"});
  // The row keeps its document's id, and is no kept copy any more.
  bed.odbc.expect("UPDATE [gisdb].[EDITOR1].[a12] SET [DEED] = ? WHERE [OBJECTID] = ? AND VYR_STATE_ID = ?");
  bed.odbc.binds({"44", "3", "4"});
  bed.odbc.row_count(1);
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  bed.odbc.binds({"3", "4"});
  deed_ids_returned(bed, "602", "19");
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlDocsRoad), DocumentsInAVersionsStateAreCopiedOnWrite) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, stream, 4, 0, 0)) << stream_error(c, stream);
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_set_row_by_ids(c, stream, u"DEEDS", {2}, {u"DEED"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_bytes(bytes_of(kPlot)), vc::EditValue::of(2)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const std::vector<std::string> sent = mssbed::bound_values();
  auto at = std::find(sent.begin(), sent.end(), "1=4;2=4;3=4;4=4;5=4;6=4;7=2;");
  ASSERT_NE(at, sent.end()) << "the state's rows read with its lineage: " << ::testing::PrintToString(sent);
  const std::vector<std::string> got(at + 1, sent.end());
  ASSERT_EQ(9u, got.size()) << ::testing::PrintToString(got);
  EXPECT_EQ(got[0], "1=12;2=DEED;") << "row 2 of the base shares document 501 with the base: a new one";
  EXPECT_EQ(0u, got[2].find("1=601;2=<null>;3=")) << got[2];
  EXPECT_EQ(kPlot, inflated(stored_doc(got[2])));
  EXPECT_EQ(std::vector<std::string>(got.begin() + 3, got.end()),
            (std::vector<std::string>{
                "1=601;2=90;3=<null>;4=<null>;5=Bo;",  // its index value
                "1=1;2=601;",                          // marked: the area fits no number
                "1=601;2=4;3=2;",                      // the copy in state 4 refers to it
                "1=2;2=0;3=4;",                        // the base version deleted at state 4
                "1=4;", "1=12;2=4;",                   // the table marked modified in state 4
            }));
  for (const std::string& line : got) EXPECT_EQ(std::string::npos, line.find("501")) << "501 stays the base's";

  ASSERT_EQ(0, vc::stream_set_row_by_ids(c, stream, u"DEEDS", {3}, {u"DEED"}, &cols)) << stream_error(c, stream);
  const size_t before = mssbed::bound_values().size();
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_bytes(bytes_of(kDeed)), vc::EditValue::of(3)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const std::vector<std::string> all = mssbed::bound_values();
  const std::vector<std::string> own(all.begin() + long(before), all.end());
  ASSERT_EQ(11u, own.size()) << ::testing::PrintToString(own);
  EXPECT_EQ(own[3], "1=4;2=4;3=4;4=4;5=4;6=4;7=3;");
  EXPECT_EQ(std::vector<std::string>(own.begin() + 4, own.begin() + 10),
            (std::vector<std::string>{
                "1=44;2=44;",                           // who else refers to 44: only row 3 of state 4
                "1=44;2=3;3=4;",                        // the row keeps its document's id
                "1=3;2=4;",                             // and is no kept copy any more
                "1=44;",                                // the index values deleted
                "1=44;2=90;3=<null>;4=<null>;5=Ann;",   // and written again
                "1=44;2=91;3=12;4=<null>;5=<null>;",
            }));
  EXPECT_NE(std::string::npos, own[10].find(";2=<null>;3= ; Ann ; 12;4=44;")) << "the document rewritten under 44";
  EXPECT_EQ(kDeed, inflated(own[10].substr(2, own[10].find(";2=<null>;3=") - 2)));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// PLOTS of EDITOR1: registration 14 whose XML column is of the DBMS's own type (flag
// 0x400000), its documents in the row itself.
const std::string kPlan = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plan>caf\xC3\xA9</plan>";

MSS_BED_SCRIPT(XmlDocsRoad, DocumentsOfANativeXmlColumnGoInTheRow, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.tree_stamp();
  bed.default_version();
  bed.table_stamps();
  bed.registration("PLOTS", {"14", "PLOTS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "4194307", "1700000000",
                             "DEFAULTS", "1", nullptr});
  bed.table_exists("PLOTS");
  bed.name_case_probe();
  bed.column_registry("PLOTS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                {"PLAN", "10", "0", nullptr, "4", nullptr, nullptr}});
  bed.catalog_columns("PLOTS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"PLAN", "xml", "1", "-1", "0", "0", nullptr}});
  bed.odbc.expect("INSERT INTO [GISDB].[EDITOR1].[PLOTS] ([OBJECTID], [PLAN]) VALUES (?, ?)");
  // The document as text in the row, its declared encoding blanked; then the buffer's
  // rows, one without a document.
  bed.odbc.binds({"1", "<?xml version=\"1.0\"                 ?><plan>caf\xC3\xA9</plan>"});
  bed.odbc.binds({"2", "<plan>two</plan>"});
  bed.odbc.binds({"3", "<null>"});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlDocsRoad), DocumentsOfANativeXmlColumnGoInTheRow) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"PLOTS", {u"OBJECTID", u"PLAN"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size());
  EXPECT_EQ(DB_CT_XML, cols.defs[1].type);
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(1), vc::EditValue::of_bytes(bytes_of(kPlan))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs,
                                {{vc::EditValue::of(2), vc::EditValue::of_bytes(bytes_of("<plan>two</plan>"))},
                                 {vc::EditValue::of(3), vc::EditValue::null_value()}}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
  // The document as UTF-16 text in the row (the driver logs it as UTF-8), its declared
  // encoding blanked: no document id, no document table, no generator.
  const std::vector<std::string> sent = mssbed::bound_values();
  auto at = std::find(sent.begin(), sent.end(), "1=PLOTS;2=EDITOR1;");
  ASSERT_NE(at, sent.end()) << ::testing::PrintToString(sent);
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 4),
            (std::vector<std::string>{"1=1;2=<?xml version=\"1.0\"                 ?><plan>caf\xC3\xA9</plan>;",
                                      "1=2;2=<plan>two</plan>;", "1=3;2=<null>;"}));
}

// PLOTS as the first native test has it: its registration and its columns, PLAN
// registered without a size.
void plots_table(mssbed::Bed& bed) {
  bed.registration("PLOTS", {"14", "PLOTS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "4194307", "1700000000",
                             "DEFAULTS", "1", nullptr});
  bed.table_exists("PLOTS");
  bed.column_registry("PLOTS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                {"PLAN", "10", "0", nullptr, "4", nullptr, nullptr}});
  bed.catalog_columns("PLOTS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"PLAN", "xml", "1", "-1", "0", "0", nullptr}});
}

const std::string kPlanText = "<?xml version=\"1.0\"                 ?><plan>caf\xC3\xA9</plan>";

// A row of PLOTS updated by its id: the new document goes in the row as UTF-16 text, its
// declared encoding blanked, and a query reads it back from the row.
MSS_BED_SCRIPT(XmlDocsRoad, ANativeXmlColumnIsUpdatedByIdAndReadBack, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.tree_stamp();
  bed.default_version();
  bed.table_stamps();
  plots_table(bed);
  bed.odbc.expect("UPDATE [gisdb].[EDITOR1].[PLOTS] SET [PLAN] = ? WHERE [OBJECTID] = ?");
  bed.odbc.binds({kPlanText, "7"});
  bed.odbc.row_count(1);
  bed.name_case_probe();
  bed.odbc.expect("select  OBJECTID,  PLAN  from  PLOTS  ");
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("PLAN", -152, 0, 0, true);  // xml
  bed.odbc.row({"7", kPlanText.c_str()});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlDocsRoad), ANativeXmlColumnIsUpdatedByIdAndReadBack) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"PLOTS", {u"PLAN"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size()) << "the row-id column travels last";
  EXPECT_EQ(DB_CT_XML, cols.defs[0].type);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_bytes(bytes_of(kPlan)), vc::EditValue::of(7)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const std::vector<std::string> sent = mssbed::bound_values();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "1=" + kPlanText + ";2=7;"), sent.end())
      << "the text in the row, by the row's id: " << ::testing::PrintToString(sent);

  const VYRWCHAR* tables[] = {u"PLOTS"};
  const VYRWCHAR* names[] = {u"OBJECTID", u"PLAN"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = names;
  vyr::client::ColumnInfo info;
  ASSERT_EQ(0, vyr::client::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info)) << stream_error(c, stream);
  ASSERT_EQ(2u, info.defs.size());
  EXPECT_EQ(DB_CT_XML, info.defs[1].type);
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream)) << stream_error(c, stream);
  std::string got;
  BufferedRows r(c, info.defs);
  for (int guard = 0; guard < 10; ++guard) {
    vyr::client::FetchedBuffer fetched;
    ASSERT_EQ(0, r.fetch(c, stream, &fetched)) << stream_error(c, stream);
    ASSERT_EQ(0, fetched.error) << stream_error(c, stream);
    while (r.next_row()) {
      got += std::to_string(*static_cast<int32_t*>(r.values[0])) + "=";
      if (r.ind[1] == SB_IND_NULL) {
        got += "NULL\n";
        continue;
      }
      const auto* data = static_cast<const uint8_t*>(r.values[1]);
      int32_t length = 0;
      bool plain = false;
      if (!vyr::core::xml_doc_header_read(data, r.lengths[1], &length, &plain) || !plain) {
        got += "bad header\n";
        continue;
      }
      got += std::string(data + vyr::core::kXmlDocHeaderSize, data + r.lengths[1]) + "\n";
    }
    if (fetched.last) break;
  }
  EXPECT_EQ(got, "7=" + kPlanText + "\n") << "a plain document in UTF-8, its declaration naming none";
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// Rows deleted by their ids in state 4: the state's own row leaves its adds and takes its
// document along when no other row refers to it; a row of an ancestor state only gets a
// deletes row, and its document stays with that older version.
MSS_BED_SCRIPT(XmlDocsRoad, DocumentsOfRowsDeletedInAStateGoWhenNoRowKeepsThem, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.lineage_stamps(-1);
  bed.lineage_stamps(4);
  bed.default_version();
  mssbed::state_4(bed);
  bed.table_stamps();
  versioned_deeds_registration(bed);
  bed.table_exists("DEEDS");
  mssbed::state_4(bed);
  mssbed::state_4_lineage(bed);
  deeds_xml_column_list(bed);
  // Row 3 is the state's own, its document 44 no other row's; row 5 is ancestor state
  // 1's, with document 45.
  const std::string rows = kStateFourDeeds.substr(0, kStateFourDeeds.rfind(" WHERE [OBJECTID] IN (?)"));
  bed.odbc.expect((rows + " WHERE [OBJECTID] IN (3,5)").c_str());
  bed.odbc.binds({"4", "4", "4", "4", "4", "4"});
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  bed.odbc.column("DEED", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({"3", "4", "44"});
  bed.odbc.row({"5", "1", "45"});
  // Who refers to 44: row 3 of state 4 alone.
  bed.odbc.expect(
      "SELECT [OBJECTID],0 as VYR_STATE_ID FROM [gisdb].[EDITOR1].[DEEDS] WHERE [DEED] = ? UNION ALL        SELECT "
      "[OBJECTID],VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] WHERE [DEED] = ?");
  bed.odbc.binds({"44", "44"});
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  bed.odbc.row({"3", "4"});
  // Row 5 gets a deletes row and keeps its document with its older version; row 3 leaves
  // the adds, then its document goes (100 markers, the unused ones NULL).
  bed.odbc.expect("INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)");
  bed.odbc.binds({"5", "1", "4"});
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE ([OBJECTID] = 3 AND VYR_STATE_ID = 4)");
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND ((VYR_DELETES_ROW_ID = 3 AND DELETED_AT = 4))");
  bed.odbc.row_count(1);
  std::string doc_delete = "DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id IN (";
  for (int i = 0; i < 100; ++i) doc_delete += i ? ",?" : "?";
  bed.odbc.expect((doc_delete + ")").c_str());
  std::vector<std::string> doc_ids(100, "<null>");
  doc_ids[0] = "44";
  bed.odbc.binds(doc_ids);
  // The table is marked modified in the state.
  bed.odbc.expect("SELECT registration_id FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id IN (?)");
  bed.odbc.binds({"4"});
  bed.odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.expect("{ call gisdb.vyr.VYR_mvmodified_table_insert (?, ?) }");
  bed.odbc.binds({"12", "4"});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlDocsRoad), DocumentsOfRowsDeletedInAStateGoWhenNoRowKeepsThem) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, stream, 4, 0, 0)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_delete_by_ids(c, stream, u"DEEDS", {3, 5})) << stream_error(c, stream);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
  const std::vector<std::string> sent = mssbed::bound_values();
  auto at = std::find(sent.begin(), sent.end(), "1=4;2=4;3=4;4=4;5=4;6=4;");
  ASSERT_NE(at, sent.end()) << "the state's rows read with its lineage: " << ::testing::PrintToString(sent);
  ASSERT_GE(sent.end() - at, 4);
  EXPECT_EQ(at[1], "1=44;2=44;") << "who else refers to row 3's document";
  EXPECT_EQ(at[2], "1=5;2=1;3=4;") << "row 5 of state 1 deleted at state 4";
  std::string ids = "1=44;";
  for (int i = 2; i <= 100; ++i) ids += std::to_string(i) + "=<null>;";
  EXPECT_EQ(at[3], ids) << "document 44 deleted, document 45 kept";
}

// Request 258: "path:type" of the document's tags the index names, or "code N".
std::string doc_tags(Client& c, const std::string& doc, const DB_XMLINDEX_INFO& index) {
  if (CH_write_command(c.channel(), SVR_REQ_XML_DOC_GET_TAGS) != 0 ||
      CH_write_xmldoc(c.channel(), doc.data(), int32_t(doc.size())) != 0 || CH_write_xml_index(c.channel(), &index) != 0)
    return "write";
  int32_t rc = 0, count = 0;
  if (CH_read_long(c.channel(), &rc) != 0) return "read";
  if (rc != 0) return "code " + std::to_string(rc);
  if (CH_read_long(c.channel(), &count) != 0) return "count";
  DB_XMLINDEX_TAG* tags = nullptr;
  if (count > 0 && CH_read_xml_tag_array(c.channel(), count, &tags) != 0) return "tags";
  std::string out;
  for (int32_t i = 0; i < count; ++i)
    out += (out.empty() ? "" : ",") + vyr::core::narrow(tags[i].tag_name) + ":" + std::to_string(tags[i].data_type);
  std::free(tags);
  return out;
}

// The database compares names without case (its probe of an upper-case name succeeds):
// the index's tags find the document's whatever their case.
MSS_BED_SCRIPT(XmlDocsRoad, DocumentTagsFollowTheDatabasesNameRule, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.name_case_probe();
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlDocsRoad), DocumentTagsFollowTheDatabasesNameRule) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  DB_XMLINDEX_TAG tags[1] = {};
  const std::u16string owner = u"/DEED/OWNER";
  std::copy(owner.begin(), owner.end(), tags[0].tag_name);
  tags[0].data_type = DB_XML_TAG_STRING;
  DB_XMLINDEX_INFO index{};
  index.tag_count = 1;
  index.tags = tags;
  DB_XMLINDEX_INFO none{};
  EXPECT_EQ("/deed/owner:3,/deed/area:2", doc_tags(c, kDeed, none)) << "every tag without an index";
  EXPECT_EQ("/deed/owner:3", doc_tags(c, kDeed, index));
  EXPECT_EQ("code " + std::to_string(QO_XML_PARSE_ERROR), doc_tags(c, "<deed><owner></deed>", none));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace mss_xml_docs_road

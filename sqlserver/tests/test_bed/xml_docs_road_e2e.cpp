// XML schema collections through the SQL Server build's server over the scripted driver:
// a collection made, replaced, described (its namespaces, as SQL Server's catalogue lists
// them) and dropped, and the refusals for one that is not there. It stays a road case:
// PostgreSQL keeps no schemas (its schema exports answer "not supported"), Oracle
// registers a schema under its location and describes it by its own text, and the
// Oracle bed scripts no schema's whole life yet; the refusals every back-end shares are
// the shared suite's
// (`XmlColumns.SchemaRequestsAnswerNotSupportedAndTheSessionGoesOn`). The documents of
// rows, their tags and the versioned documents are the shared suite's (`XmlColumns`).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <vyr/backend/xml.h>
#include <vyr/chan/xml_archive_codecs.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"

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

}  // namespace mss_xml_docs_road

// XML schema collections over the scripted driver: three documents make one CREATE and
// two ALTER ... ADD (a failing second keeps the first), a quote of a document doubled
// in its literal, the replacement of a missing collection, the namespaces of one, the
// names refused and SQL Azure.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "xml/mss_xml_schemas.h"

namespace {

using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssXmlSchemas = Scripted;

std::string xs_schema(const char* ns, const char* note = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                     "targetNamespace=\"") +
         ns + "\"><xsd:annotation><xsd:documentation>" + note +
         "</xsd:documentation></xsd:annotation><xsd:element name=\"deed\" type=\"xsd:string\"/></xsd:schema>";
}

// What the statement carries of a document: its declaration's encoding blanked.
std::string xs_literal(const std::string& doc) {
  std::string s = doc;
  const size_t at = s.find("encoding=\"UTF-8\"");
  s.replace(at, 16, std::string(16, ' '));
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

TEST_F(MssXmlSchemas, DocumentsMakeOneCreateAndAddsAfterIt) {
  open_ready();
  const std::vector<std::string> docs = {xs_schema("urn:deeds", "the owner's copy"), xs_schema("urn:plots"),
                                         xs_schema("urn:roads")};
  odbc_.expect(("CREATE XML SCHEMA COLLECTION [gis].[deeds] AS N'" + xs_literal(docs[0]) + "'").c_str());
  odbc_.expect(("ALTER XML SCHEMA COLLECTION [gis].[deeds] ADD N'" + xs_literal(docs[1]) + "'").c_str());
  odbc_.expect(("ALTER XML SCHEMA COLLECTION [gis].[deeds] ADD N'" + xs_literal(docs[2]) + "'").c_str());
  EXPECT_EQ(mss::db_xmlschema_create_documents(inst_, u"gis.deeds", docs), 0);
  EXPECT_EQ(odbc_.faults(), "");

  // A failing second document ends it: the first stays, the third is not tried.
  close();
  odbc_.reset();
  open_ready();
  odbc_.expect(("CREATE XML SCHEMA COLLECTION [gis].[deeds] AS N'" + xs_literal(docs[0]) + "'").c_str());
  odbc_.expect(("ALTER XML SCHEMA COLLECTION [gis].[deeds] ADD N'" + xs_literal(docs[1]) + "'").c_str());
  odbc_.fail("42000", 2378, "Expected XML schema document");
  EXPECT_NE(mss::db_xmlschema_create_documents(inst_, u"gis.deeds", docs), 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 2378);
}

TEST_F(MssXmlSchemas, ReplacingDescribingAndDropping) {
  open_ready();
  const std::string doc = xs_schema("urn:deeds");
  // A collection that is not there is not replaced and nothing is made.
  odbc_.expect("DROP XML SCHEMA COLLECTION [deeds]");
  odbc_.fail("42S02", 3701, "Cannot drop the XML schema collection 'deeds', because it does not exist");
  EXPECT_EQ(DB_xmlschema_update(inst_, u"deeds", doc.data(), int32_t(doc.size()), nullptr, 0, 0), QO_XML_SCHEMA_NOEXIST);
  // Two namespaces: one line each.
  const std::string join =
      " FROM sys.xml_schema_collections c INNER JOIN sys.xml_schema_namespaces n ON c.xml_collection_id = "
      "n.xml_collection_id WHERE c.name = ? AND SCHEMA_NAME(c.schema_id) = ?";
  odbc_.expect(("SELECT count(*)" + join).c_str());
  odbc_.binds({"deeds", "gis"});
  odbc_.column("count", SQL_INTEGER, 10, 0, false);
  odbc_.row({"2"});
  odbc_.expect(("SELECT n.name" + join).c_str());
  odbc_.binds({"deeds", "gis"});
  odbc_.column("name", SQL_WVARCHAR, 1000, 0, false);
  odbc_.row({"urn:deeds"});
  odbc_.row({"urn:plots"});
  char* text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(DB_xmlschema_get_info(inst_, u"gis.deeds", &text, &length), 0);
  EXPECT_EQ(std::string(text, size_t(length)), "urn:deeds\nurn:plots\n");
  std::free(text);
  EXPECT_NE(odbc_.params_log().find("1=deeds;2=gis;"), std::string::npos) << "the names are bound values";
  // No namespace: no such collection.
  odbc_.expect(("SELECT count(*)" + join).c_str());
  odbc_.binds({"none", "gis"});
  odbc_.column("count", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  EXPECT_EQ(DB_xmlschema_get_info(inst_, u"gis.none", &text, &length), QO_XML_SCHEMA_NOEXIST);
  // A name with a bracket stays one identifier.
  odbc_.expect("DROP XML SCHEMA COLLECTION [gis].[odd]]name]");
  EXPECT_EQ(DB_xmlschema_delete(inst_, u"gis.odd]name", 0), 0);
}

TEST_F(MssXmlSchemas, NamesRefusedAndSqlAzure) {
  open_ready();
  const std::string doc = xs_schema("urn:deeds");
  const std::u16string too_long(1002, u'n');
  EXPECT_EQ(DB_xmlschema_create(inst_, u"", doc.data(), int32_t(doc.size())), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_xmlschema_create(inst_, too_long.c_str(), doc.data(), int32_t(doc.size())), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_xmlschema_create(inst_, u"deeds", nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_xmlschema_delete(inst_, nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_xmlschema_update(inst_, u"deeds", nullptr, 0, nullptr, 0, 0), QO_INVALID_PARAM_VALUE)
      << "nothing is dropped for a replacement without a document";
  char* text = nullptr;
  int32_t length = 0;
  EXPECT_EQ(DB_xmlschema_get_info(inst_, too_long.c_str(), &text, &length), QO_INVALID_PARAM_VALUE);
  inst_->azure = 1;
  EXPECT_EQ(DB_xmlschema_create(inst_, u"deeds", doc.data(), int32_t(doc.size())), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DB_xmlschema_delete(inst_, u"deeds", 0), QO_XML_SCHEMA_NOEXIST);
  EXPECT_EQ(DB_xmlschema_get_info(inst_, u"deeds", &text, &length), QO_XML_SCHEMA_NOEXIST);
  inst_->azure = 0;
}

}  // namespace

// SQL Server's script of the server suite's XML schema case
// (`XmlColumns.SchemasAreMadeReplacedDescribedAndDropped`): a schema is an XML schema
// collection of its name, replaced by dropping and making it again, described by the
// namespaces SQL Server's catalogue lists for it; the names bound where it is looked up
// are the collection's and its schema's.
#include <string>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"

// A namespace of its own: the road files share a translation unit.
namespace mss_xml_docs_road {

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

MSS_BED_SCRIPT(XmlColumns, SchemasAreMadeReplacedDescribedAndDropped, [](mssbed::Bed& bed) {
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

}  // namespace mss_xml_docs_road

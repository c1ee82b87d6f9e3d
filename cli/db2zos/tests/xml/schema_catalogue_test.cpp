// A schema described on z/OS: its namespaces read from SYSIBM's schema repository, the
// name and the connected user bound, never written into the text.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kCatalogue =
    "SELECT O.XSRObjectSchema, O.XSRObjectName, STR.String AS TargetNameSpace, STR1.String AS SchemaLocation, "
    "O.Decomposition, O.Status FROM SYSIBM.XSROBJECTS O, SYSIBM.SYSXMLSTRINGS STR, SYSIBM.SYSXMLSTRINGS STR1, "
    "SYSIBM.XSROBJECTCOMPONENTS C WHERE O.XSRObjectID = C.XSRComponentID AND O.TargetNameSpace = STR.StringID AND "
    "O.SchemaLocation = STR1.StringID AND O.OBJECTTYPE='S' AND O.XSRObjectName = ? AND O.CREATEDBY = ?";

class Db2ZosXmlSchemas : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  static void columns() {
    for (const char* c : {"XSROBJECTSCHEMA", "XSROBJECTNAME", "TARGETNAMESPACE", "SCHEMALOCATION"})
      scripted_db2().column(c, SQL_VARCHAR, 1001, 0, true);
    scripted_db2().column("DECOMPOSITION", SQL_CHAR, 1, 0, false);
    scripted_db2().column("STATUS", SQL_CHAR, 1, 0, false);
  }
};

TEST_F(Db2ZosXmlSchemas, ASchemaIsDescribedFromSysibmByBoundNames) {
  auto& o = scripted_db2();
  o.expect(kCatalogue);
  o.on_connection(primary_);
  o.binds({"DEEDS", "GIS"});
  columns();
  o.row({"GIS", "DEEDS", "urn:deeds", "deeds", "N", "C"});
  o.row({"GIS", "DEEDS", "urn:parts", "parts", "N", "C"});
  char* text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(DB_xmlschema_get_info(inst_, u"deeds", &text, &length), 0);
  EXPECT_EQ(std::string(text, size_t(length)), "urn:deeds\nurn:parts\n");
  std::free(text);

  // A name with a quote is bound as it is: the text stays the same.
  o.expect(kCatalogue);
  o.binds({"O'PLANS", "GIS"});
  columns();
  text = nullptr;
  EXPECT_EQ(DB_xmlschema_get_info(inst_, u"o'plans", &text, &length), QO_XML_SCHEMA_NOEXIST);
  EXPECT_EQ(text, nullptr);
}

}  // namespace

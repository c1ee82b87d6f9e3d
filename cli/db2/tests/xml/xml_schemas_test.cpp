// XML schemas on DB2: registered and completed through the schema repository's procedures
// on the autonomous connection (every name and the document bound), granted to PUBLIC,
// a name the repository holds refused; evolved; described by its namespaces; dropped by
// a checked name, a third name part refused rather than dropping another object.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// The fifth argument is a literal NULL, so only four values are bound: schema, name, location and
// document, in that order.
constexpr const char* kRegister = "CALL SYSPROC.XSR_REGISTER (?, ?, ?, ?, NULL)";
constexpr const char* kComplete = "CALL SYSPROC.XSR_COMPLETE (?, ?, NULL, ?)";
// Held as a std::string so the same bytes serve as the expected bind and as the buffer and length
// handed to the calls.
const std::string kDocument = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:deeds\"/>";

class Db2XmlSchemas : public db2test::Db2OpenTest {
 protected:
  // The connected user is GIS, so a name given without a qualifier is bound with GIS as its
  // schema, or as its owner in the catalogue query.
  void SetUp() override { open_as("GIS", u"gis"); }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  // Scripts the two calls in the order they must arrive. The grant is left to each test, because a
  // refused registration or completion never gets that far.
  void expect_registration(const char* schema, const char* name, const char* location) {
    o().expect(kRegister);
    o().on_connection(autonomous_);
    o().binds({schema, name, location, kDocument});
    o().expect(kComplete);
    o().on_connection(autonomous_);
    o().binds({schema, name, "0"});
  }
  // Passes the length in bytes without the terminator and hands back the return code for the test
  // to judge.
  int create(const char16_t* name) {
    return DB_xmlschema_create(inst_, name, kDocument.data(), int32_t(kDocument.size()));
  }
};

TEST_F(Db2XmlSchemas, ASchemaIsRegisteredCompletedAndGranted) {
  expect_registration("GIS", "DEEDS", "deeds");
  // The grant runs on the primary connection, which can count on the new object only once the
  // autonomous connection has committed it.
  o().expect("GRANT USAGE ON XSROBJECT GIS.DEEDS TO PUBLIC");
  o().on_connection(primary_);
  // Marks the end of the transaction log, so the commit found below must come from this create and
  // not from the set-up.
  const size_t mark = o().transactions().size();
  ASSERT_EQ(create(u"deeds"), 0);
  EXPECT_NE(o().transactions().substr(mark).find("commit " + std::to_string(autonomous_)), std::string::npos);

  // Named with its schema; then one the repository holds already.
  expect_registration("EDITOR1", "DEEDS", "deeds");
  // The qualifier replaces GIS as the schema, while the location stays the bare name in the
  // caller's spelling: editor1.deeds gives EDITOR1, DEEDS and deeds.
  o().expect("GRANT USAGE ON XSROBJECT EDITOR1.DEEDS TO PUBLIC");
  ASSERT_EQ(create(u"editor1.deeds"), 0);
  // Only the first call is scripted: after -601 neither the completion nor the grant may be sent.
  o().expect(kRegister);
  o().binds({"GIS", "DEEDS", "deeds", kDocument});
  o().fail("42710", -601, "SQL0601N  The name of the object to be created is identical to the existing name");
  EXPECT_EQ(create(u"deeds"), QO_XML_SCHEMA_EXISTS);

  // A completion the repository refuses rolls the registration back.
  o().expect(kRegister);
  o().binds({"GIS", "PLANS", "plans", kDocument});
  o().expect(kComplete);
  o().binds({"GIS", "PLANS", "0"});
  o().fail("225DE", -16193, "SQL16193N  The XML schema is not valid");
  const size_t before = o().transactions().size();
  EXPECT_NE(create(u"plans"), 0);
  // Searching backwards from position 0 is a starts-with test: the rollback must be the first
  // thing logged after the mark, with no commit ahead of it.
  EXPECT_EQ(o().transactions().substr(before).rfind("rollback " + std::to_string(autonomous_), 0), 0u);

  // Names that are no names, or too long, reach nothing.
  const std::string sent = o().statements();
  EXPECT_EQ(create(u"de;eds"), QO_INVALID_NAME);
  // The length is judged before anything is sent: 129 characters get their own code, distinct from
  // the one for a forbidden character or a third name part.
  EXPECT_EQ(create(std::u16string(129, u'a').c_str()), QO_XML_SCHEMA_URL_TOO_LONG);
  EXPECT_EQ(create(u"a.b.c"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_xmlschema_create(inst_, u"deeds", nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(o().statements(), sent);
}

TEST_F(Db2XmlSchemas, AnUpdateEvolvesTheSchemaToTheNewDocuments) {
  // Both runs send the same statements; only the last argument differs, bound as 0 for no options
  // and as 1 for 0x100.
  for (int32_t options : {0, 0x100}) {
    SCOPED_TRACE(options);
    // The new document is first registered as a schema of its own, under the old name with _NEW
    // added, and that name also serves as the location. XSR_UPDATE then takes the old pair of
    // names followed by the new one.
    expect_registration("GIS", "DEEDS_NEW", "DEEDS_NEW");
    o().expect("GRANT USAGE ON XSROBJECT GIS.DEEDS_NEW TO PUBLIC");
    o().expect("CALL SYSPROC.XSR_UPDATE (?, ?, ?, ?, ?)");
    o().on_connection(autonomous_);
    o().binds({"GIS", "DEEDS", "GIS", "DEEDS_NEW", options ? "1" : "0"});
    EXPECT_EQ(DB_xmlschema_update(inst_, u"deeds", kDocument.data(), int32_t(kDocument.size()), nullptr, 0, options),
              0);
  }
}

TEST_F(Db2XmlSchemas, ASchemaIsDescribedByItsNamespaces) {
  o().expect("SELECT O.ObjectSchema, O.ObjectName, C.TargetNameSpace, C.SchemaLocation, O.Decomposition, O.Status "
             "FROM SYSCAT.XSROBJECTS O, SYSCAT.XSROBJECTCOMPONENTS C WHERE O.ObjectID = C.ObjectID AND "
             "O.OBJECTTYPE='S' AND O.ObjectName = ? AND O.OWNER = ?");
  o().on_connection(primary_);
  o().binds({"DEEDS", "GIS"});
  for (const char* c : {"OBJECTSCHEMA", "OBJECTNAME", "TARGETNAMESPACE", "SCHEMALOCATION"})
    o().column(c, SQL_VARCHAR, 1001, 0, true);
  o().column("DECOMPOSITION", SQL_CHAR, 1, 0, false);
  o().column("STATUS", SQL_CHAR, 1, 0, false);
  // One row comes back per component of the schema, so two documents under DEEDS give two rows
  // that differ in namespace and location.
  o().row({"GIS", "DEEDS", "urn:deeds", "deeds", "N", "C"});
  o().row({"GIS", "DEEDS", "urn:parts", "parts", "N", "C"});
  char* text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(DB_xmlschema_get_info(inst_, u"deeds", &text, &length), 0);
  // Each namespace is followed by a newline, the last one included, and the length counts them
  // all. The caller releases the buffer with free.
  EXPECT_EQ(std::string(text, size_t(length)), "urn:deeds\nurn:parts\n");
  std::free(text);

  o().expect("SELECT O.ObjectSchema, O.ObjectName, C.TargetNameSpace, C.SchemaLocation, O.Decomposition, O.Status "
             "FROM SYSCAT.XSROBJECTS O, SYSCAT.XSROBJECTCOMPONENTS C WHERE O.ObjectID = C.ObjectID AND "
             "O.OBJECTTYPE='S' AND O.ObjectName = ? AND O.OWNER = ?");
  o().binds({"PLANS", "GIS"});
  for (const char* c : {"OBJECTSCHEMA", "OBJECTNAME", "TARGETNAMESPACE", "SCHEMALOCATION"})
    o().column(c, SQL_VARCHAR, 1001, 0, true);
  EXPECT_EQ(DB_xmlschema_get_info(inst_, u"plans", &text, &length), QO_XML_SCHEMA_NOEXIST);
  // The pointer still holds the buffer freed above, so the call itself must clear it when no row
  // is found.
  EXPECT_EQ(text, nullptr);

  // A name qualified as the create takes it is read by the object's own name.
  o().expect("SELECT O.ObjectSchema, O.ObjectName, C.TargetNameSpace, C.SchemaLocation, O.Decomposition, O.Status "
             "FROM SYSCAT.XSROBJECTS O, SYSCAT.XSROBJECTCOMPONENTS C WHERE O.ObjectID = C.ObjectID AND "
             "O.OBJECTTYPE='S' AND O.ObjectName = ? AND O.OWNER = ?");
  // The qualifier archive is not bound: the owner asked for is still the connected user GIS.
  o().binds({"DEEDS", "GIS"});
  for (const char* c : {"OBJECTSCHEMA", "OBJECTNAME", "TARGETNAMESPACE", "SCHEMALOCATION"})
    o().column(c, SQL_VARCHAR, 1001, 0, true);
  o().column("DECOMPOSITION", SQL_CHAR, 1, 0, false);
  o().column("STATUS", SQL_CHAR, 1, 0, false);
  o().row({"GIS", "DEEDS", "urn:deeds", "deeds", "N", "C"});
  ASSERT_EQ(DB_xmlschema_get_info(inst_, u"archive.deeds", &text, &length), 0);
  EXPECT_EQ(std::string(text, size_t(length)), "urn:deeds\n");
  std::free(text);
  EXPECT_EQ(DB_xmlschema_get_info(inst_, u"a.b.deeds", &text, &length), QO_INVALID_PARAM_VALUE);
}

TEST_F(Db2XmlSchemas, ADropNamesOneCheckedObject) {
  // A non-zero answer beside a statement means the server refuses it; beside a null statement the
  // name is refused before anything is sent.
  struct Case {
    const char16_t* name;
    const char* sql;  // null: nothing sent
    int answer;
  } cases[] = {
      {u"deeds", "DROP XSROBJECT DEEDS", 0},
      {u"editor1.deeds", "DROP XSROBJECT EDITOR1.DEEDS", 0},
      {u"gone", "DROP XSROBJECT GONE", QO_XML_SCHEMA_NOEXIST},
      {u"a.b.c", nullptr, QO_INVALID_PARAM_VALUE},
      {u"", nullptr, QO_INVALID_POINTER},
      {u"d\"x", nullptr, QO_INVALID_NAME},
  };
  for (const Case& c : cases) {
    if (c.sql) {
      o().expect(c.sql);
      // SQL0204 is the server's word for an undefined object, and the caller must see it as a
      // schema that does not exist.
      if (c.answer) o().fail("42704", -204, "SQL0204N  undefined name");
    }
    EXPECT_EQ(DB_xmlschema_delete(inst_, c.name, 0), c.answer);
  }
  // A drop already refuses a bare name of 128 characters.
  EXPECT_EQ(DB_xmlschema_delete(inst_, std::u16string(128, u'a').c_str(), 0), QO_XML_SCHEMA_URL_TOO_LONG);
  // The same 128 characters as a qualifier get the general parameter error instead, so the two
  // parts of a name are checked separately.
  EXPECT_EQ(DB_xmlschema_delete(inst_, (std::u16string(128, u'a') + u".b").c_str(), 0), QO_INVALID_PARAM_VALUE);
}

}  // namespace

// XML schemas over the scripted client: registration with the URL and document bound, the
// URL's 767-character bound, evolution in its plain and style-sheet forms followed by the
// purge of hidden copies (each id bound), description and deletion with their options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using namespace testing;

// The handler inside the block catches an Oracle error and hands it back through :sql_code and
// :error_string, so the statement itself succeeds even when registration fails. A caller has to
// read those two binds to learn the outcome; kPurge and the evolve and delete blocks work the same
// way.
const char* kRegister =
    "DECLARE SchemaURL       VARCHAR2(767); SchemaDoc       CLOB; BEGIN DBMS_XMLSCHEMA.registerSchema(schemaurl => "
    ":SchemaURL, schemadoc => :SchemaDoc, local     => TRUE, genTypes  => FALSE, genBean   => FALSE, genTables => "
    "TRUE, force     => FALSE, options =>  0 ); EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";
// Owner and URL are compared exactly here, unlike the description query below, which ignores case.
const char* kPurgeIds =
    "SELECT SCHEMA_ID FROM ALL_XML_SCHEMAS WHERE OWNER = :owner AND SCHEMA_URL = :url AND HIDDEN = 'YES' AND BINARY = "
    "'YES'";
const char* kPurge =
    "DECLARE BEGIN DBMS_XMLSCHEMA.PURGESCHEMA(:schema_id); EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
    ":error_string := SQLERRM; END;";

// Formats the expected bind of a long text, whose length is two bytes a character: "<s/>" has 4
// characters and gives "8/8=<s/>". v.size() counts bytes, so the doubling holds for ASCII text
// such as these documents.
std::string lng(const char* name, const std::string& v) {
  return std::string(name) + " 8/" + std::to_string(v.size() * 2) + "=" + v;
}

class OraXmlSchemaTest : public OraXmlTest {
 protected:
  // Scripts the search for hidden copies that follows a successful evolution or deletion. The
  // caller must script one kPurge for each id passed, in the same order; an empty list means no
  // purge follows.
  void purge_ids(const std::string& url, const std::vector<const char*>& ids) {
    script.expect(kPurgeIds);
    script.binds({join({wide(":owner", "SCOTT"), wide(":url", url)})});
    script.column("SCHEMA_ID", SQLT_CHR, 64);
    for (const char* id : ids) script.row({id});
  }
};

// The URL and document are bound as they are, a quote in the URL included; 767
// characters register and 768 are refused before the DBMS is asked.
TEST_F(OraXmlSchemaTest, RegisterBindsUrlAndDocument) {
  const std::string doc = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>";
  const std::string url = "http://example.org/o'brien.xsd";
  script.expect(kRegister);
  // The quote in o'brien is expected single, not doubled, because the URL travels as a bind value
  // and not as part of the block's text.
  script.binds({join({str(":SchemaURL", url), lng(":SchemaDoc", doc), kResult})});
  EXPECT_EQ(DB_xmlschema_create(&inst, vyr::core::widen(url).c_str(), doc.data(), int32_t(doc.size())), 0);
  next();

  const std::string at_bound(767, 'u');
  script.expect(kRegister);
  script.binds({join({str(":SchemaURL", at_bound), lng(":SchemaDoc", doc), kResult})});
  EXPECT_EQ(DB_xmlschema_create(&inst, vyr::core::widen(at_bound).c_str(), doc.data(), int32_t(doc.size())), 0);
  EXPECT_EQ(DB_xmlschema_create(&inst, vyr::core::widen(at_bound + "u").c_str(), doc.data(), int32_t(doc.size())),
            QO_XML_SCHEMA_URL_TOO_LONG);
  next();

  script.expect(kRegister);
  script.binds({join({str(":SchemaURL", "s.xsd"), lng(":SchemaDoc", doc), kResult})});
  // The failure is delivered through the block's output binds and not with script.fail, since the
  // handler has already caught the exception.
  script.output(":SQL_CODE", "-31000");
  script.output(":ERROR_STRING", "ORA-31000: not an XML schema document");
  EXPECT_EQ(DB_xmlschema_create(&inst, u"s.xsd", doc.data(), int32_t(doc.size())), QO_DB_IO_ERROR);
  // SQLCODE is kept with its minus sign.
  EXPECT_EQ(inst.common.xerr.dbms_code, -31000);
  // The message names the procedure that failed, not Oracle's own text from :ERROR_STRING.
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "Error executing stored procedure VYR.DBMS_XMLSCHEMA.registerSchema");
  next();
}

// Evolution: an empty style sheet takes the plain form; afterwards every hidden binary
// copy is purged by its bound id, a purge with nothing to do (100) counting as done.
TEST_F(OraXmlSchemaTest, EvolveThenPurge) {
  const std::string doc = "<s/>", sheet = "<xsl/>";
  const std::string plain =
      "DECLARE SchemaURL       VARCHAR2(767); NewSchemaDoc    CLOB; xmlDoc          XMLType; BEGIN SchemaURL     := "
      ":SchemaURL; NewSchemaDoc  := :NewSchemaDoc; xmlDoc        := XMLType(NewSchemaDoc);DBMS_XMLSCHEMA.copyEvolve( "
      "schemaurls => xdb$string_list_t(SchemaURL), newschemas => XMLSequenceType(xmlDoc), options => 0); EXCEPTION "
      "WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  script.expect(plain.c_str());
  script.binds({join({str(":SchemaURL", "s.xsd"), lng(":NewSchemaDoc", doc), kResult})});
  // The first id holds a quote and a semicolon to show that ids are passed as data: it must arrive
  // whole in one bind, with the text of kPurge unchanged.
  purge_ids("s.xsd", {"1F2A'; DROP USER X", "2B"});
  script.expect(kPurge);
  script.binds({join({str(":schema_id", "1F2A'; DROP USER X"), kResult})});
  script.expect(kPurge);
  script.binds({join({str(":schema_id", "2B"), kResult})});
  // 100 is the SQLCODE of NO_DATA_FOUND. Unlike the -31000 of a failed registration, it must not
  // turn the result into an error.
  script.output(":SQL_CODE", "100");
  // The style sheet pointer isn't null here; its length of 0 is what selects the plain form.
  EXPECT_EQ(DB_xmlschema_update(&inst, u"s.xsd", doc.data(), int32_t(doc.size()), sheet.data(), 0, 0), 0);
  next();

  // Compared with the plain form, the sheet gets its own CLOB, XMLType and transforms argument.
  // The options differ as well: the last argument was 0 there and stayed a literal 0, while 0x200
  // here becomes COPYEVOLVE_BINARY_XML.
  const std::string styled =
      "DECLARE SchemaURL       VARCHAR2(767); NewSchemaDoc    CLOB; xmlDoc          XMLType; StyleSheetDoc   CLOB ; "
      "StyleSheet      XMLType; BEGIN SchemaURL     := :SchemaURL; NewSchemaDoc  := :NewSchemaDoc; StyleSheetDoc  := "
      ":StyleSheetDoc; xmlDoc        := XMLType(NewSchemaDoc);StyleSheet    := XMLType(StyleSheetDoc);"
      "DBMS_XMLSCHEMA.copyEvolve( schemaurls => xdb$string_list_t(SchemaURL), newschemas => XMLSequenceType(xmlDoc), "
      "transforms => XMLSequenceType(StyleSheet), options => DBMS_XMLSCHEMA.COPYEVOLVE_BINARY_XML); EXCEPTION WHEN "
      "OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  script.expect(styled.c_str());
  script.binds({join({str(":SchemaURL", "s.xsd"), lng(":NewSchemaDoc", doc), lng(":StyleSheetDoc", sheet), kResult})});
  purge_ids("s.xsd", {});
  EXPECT_EQ(DB_xmlschema_update(&inst, u"s.xsd", doc.data(), int32_t(doc.size()), sheet.data(), int32_t(sheet.size()),
                                0x200),
            0);
  next();

  // Nothing is scripted for this call, so a missing document has to be refused before a statement
  // is sent.
  EXPECT_EQ(DB_xmlschema_update(&inst, u"s.xsd", nullptr, 0, nullptr, 0, 0), QO_XML_SCHEMA_NO_DOCUMENT);
  next();
}

// Deletion takes the first option set; a refusal is the package's answer and nothing
// is purged. Description finds only the current user's schema.
TEST_F(OraXmlSchemaTest, DeleteAndDescribe) {
  // The bits are tested in the order 0x1000, 0x2000, 0x4000. The first case sets two of them,
  // 0x5000 in total, and restrict wins over cascade force; with none set, plain cascade is used.
  struct Case {
    uint32_t options;
    const char* option;
  } cases[] = {{0x1000 | 0x4000, "DBMS_XMLSCHEMA.DELETE_RESTRICT"},
               {0x2000, "DBMS_XMLSCHEMA.DELETE_INVALIDATE"},
               {0x4000, "DBMS_XMLSCHEMA.DELETE_CASCADE_FORCE"},
               {0, "DBMS_XMLSCHEMA.DELETE_CASCADE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // The option is a package constant, so it is written into the text of the block, while the URL
    // stays a bind.
    const std::string block = std::string("DECLARE BEGIN DBMS_XMLSCHEMA.DELETESCHEMA(:SchemaURL, ") + c.option +
                              "); EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
    script.expect(block.c_str());
    script.binds({join({str(":SchemaURL", "s.xsd"), kResult})});
    // True for the first case alone. No search for hidden copies is scripted here, because a
    // refused deletion must leave them in place.
    if (c.options & 0x1000) {
      script.output(":SQL_CODE", "-31088");
      script.output(":ERROR_STRING", "ORA-31088: object depends on the schema");
      EXPECT_EQ(DB_xmlschema_delete(&inst, u"s.xsd", c.options), QO_DB_IO_ERROR);
    } else {
      purge_ids("s.xsd", {});
      EXPECT_EQ(DB_xmlschema_delete(&inst, u"s.xsd", c.options), 0);
    }
    next();
  }

  // Both sides are upper-cased, so the URL and owner match whatever their case. The URL is bound
  // before the owner, the reverse of kPurgeIds.
  const char* describe =
      "SELECT owner, schema_url, local, hier_type, binary, hidden FROM ALL_XML_SCHEMAS WHERE UPPER(schema_url) = "
      "UPPER(:url) AND UPPER(owner) = UPPER(:owner)";
  for (bool found : {true, false}) {
    script.expect(describe);
    script.binds({join({wide(":url", "s.xsd"), wide(":owner", "SCOTT")})});
    for (const char* name : {"OWNER", "SCHEMA_URL", "LOCAL", "HIER_TYPE", "BINARY", "HIDDEN"})
      script.column(name, SQLT_CHR, 64);
    if (found) script.row({"SCOTT", "s.xsd", "YES", "CONTENTS", "NO", "NO"});
    // Both outputs start with junk values so that the checks below prove the call resets them,
    // whether the schema is found or not. The pointer is a mere marker and must not be read
    // through.
    char* doc = reinterpret_cast<char*>(1);
    int32_t length = 5;
    EXPECT_EQ(DB_xmlschema_get_info(&inst, u"s.xsd", &doc, &length), found ? 0 : QO_XML_SCHEMA_NOEXIST);
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(length, 0);
    next();
  }
}

}  // namespace
}  // namespace vyr::ora

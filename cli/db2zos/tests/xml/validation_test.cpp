// Schema validation on z/OS: the validation triggers set the new document to
// XMLPARSE(DOCUMENT SYSFUN.DSN_XMLVALIDATE(...)) with the schema's name as a literal, a
// quote in a delimited name doubled so the name cannot end the literal.
#include <string>

#include <gtest/gtest.h>

#include "vyr/core/wstring.h"
#include "xml/db2_xml_validation.h"

namespace {

TEST(Db2ZosXmlValidation, TheSchemaNameGoesInAsALiteral) {
  struct Case {
    const char16_t* schema;
    const char* expression;
  } cases[] = {
      {u"DEEDS", "XMLPARSE (DOCUMENT SYSFUN.DSN_XMLVALIDATE(N.DOC, 'DEEDS'))"},
      {u"\"O'NEIL\"", "XMLPARSE (DOCUMENT SYSFUN.DSN_XMLVALIDATE(N.DOC, '\"O''NEIL\"'))"},
  };
  for (const Case& c : cases) {
    const std::string e = vyr::core::narrow(vyr::db2::db_xml_validated_document(u"DOC", c.schema));
    EXPECT_EQ(e, c.expression);
  }
}

}  // namespace

// DB2 for z/OS validates through SYSFUN.DSN_XMLVALIDATE, which takes the schema's name as
// a string: the name goes in as a literal, its quotes doubled.
#include "xml/db2_xml_validation.h"

namespace vyr::db2 {

std::u16string db_xml_validated_document(const std::u16string& column, const std::u16string& schema) {
  std::u16string literal;
  for (char16_t c : schema) literal += c == u'\'' ? std::u16string(u"''") : std::u16string(1, c);
  return u"XMLPARSE (DOCUMENT SYSFUN.DSN_XMLVALIDATE(N." + column + u", '" + literal + u"'))";
}

}  // namespace vyr::db2

/*
 * Builds the XMLVALIDATE expression over row N, splicing both names in verbatim.
 */
#include "xml/db2_xml_validation.h"

namespace vyr::db2 {

std::u16string db_xml_validated_document(const std::u16string& column, const std::u16string& schema) {
  return u"XMLVALIDATE(N." + column + u" ACCORDING TO XMLSCHEMA ID " + schema + u")";
}

}  // namespace vyr::db2

// DB2's schema repository names a native column's schema by SYSCAT.XSROBJECTS's
// OBJECTNAME of the first document's schema id.
#pragma once

namespace vyr::db2 {

// "<select> <table><join> <column><tail>"
constexpr const char16_t* kXmlSchemaNameSelect = u"SELECT DISTINCT(CAT.OBJECTNAME) FROM ";
constexpr const char16_t* kXmlSchemaNameJoin = u", SYSCAT.XSROBJECTS AS CAT WHERE XMLXSROBJECTID(";
constexpr const char16_t* kXmlSchemaNameTail = u") = CAT.OBJECTID ";
// Of several schemas, the one fetched last (else the first).
constexpr bool kXmlSchemaNameLastRow = false;

}  // namespace vyr::db2

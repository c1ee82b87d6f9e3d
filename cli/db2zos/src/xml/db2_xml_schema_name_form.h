// DB2 for z/OS's schema repository names a native column's schema by SYSIBM.XSROBJECTS's
// XSROBJECTNAME of the documents' schema ids; of several, the one fetched last.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kXmlSchemaNameSelect = u"SELECT DISTINCT(CAT.XSROBJECTNAME) FROM ";
constexpr const char16_t* kXmlSchemaNameJoin = u", SYSIBM.XSROBJECTS AS CAT WHERE XMLXSROBJECTID(";
constexpr const char16_t* kXmlSchemaNameTail = u") = CAT.XSROBJECTID ";
constexpr bool kXmlSchemaNameLastRow = true;

}  // namespace vyr::db2

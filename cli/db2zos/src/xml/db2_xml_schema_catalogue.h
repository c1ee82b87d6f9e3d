// DB2 for z/OS's schema repository is SYSIBM's: the namespace and location are strings of
// SYSIBM.SYSXMLSTRINGS, the owner its creator. Name and creator are bound in that order.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kXmlSchemaCatalogueQuery =
    u"SELECT O.XSRObjectSchema, O.XSRObjectName, STR.String AS TargetNameSpace, STR1.String AS SchemaLocation, "
    u"O.Decomposition, O.Status FROM SYSIBM.XSROBJECTS O, SYSIBM.SYSXMLSTRINGS STR, SYSIBM.SYSXMLSTRINGS STR1, "
    u"SYSIBM.XSROBJECTCOMPONENTS C WHERE O.XSRObjectID = C.XSRComponentID AND O.TargetNameSpace = STR.StringID AND "
    u"O.SchemaLocation = STR1.StringID AND O.OBJECTTYPE='S' AND O.XSRObjectName = ? AND O.CREATEDBY = ?";

}  // namespace vyr::db2

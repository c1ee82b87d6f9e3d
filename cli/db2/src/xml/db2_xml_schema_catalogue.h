// A registered XML schema's rows of the schema repository, by its name and owner (bound
// in that order); the third column is the target namespace.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kXmlSchemaCatalogueQuery =
    u"SELECT O.ObjectSchema, O.ObjectName, C.TargetNameSpace, C.SchemaLocation, O.Decomposition, O.Status FROM "
    u"SYSCAT.XSROBJECTS O, SYSCAT.XSROBJECTCOMPONENTS C WHERE O.ObjectID = C.ObjectID AND O.OBJECTTYPE='S' AND "
    u"O.ObjectName = ? AND O.OWNER = ?";

}  // namespace vyr::db2

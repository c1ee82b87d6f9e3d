// Attribute numbers of the Informix driver that ODBC does not define, declared here so
// that no vendor header is needed.
#pragma once

#include <sql.h>

namespace vyr::odbc::informix {

// Set to 1 on a statement before it runs an array of parameter sets.
constexpr SQLINTEGER kStmtAttrParamArrayRun = 2255;

}  // namespace vyr::odbc::informix

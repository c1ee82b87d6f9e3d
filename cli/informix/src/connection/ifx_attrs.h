// Attribute numbers and SQL types of the Informix driver that ODBC does not define, declared beside the
// profile so that no vendor header is needed.
#pragma once

#include <sql.h>

namespace vyr::informix::driver {

// Set to 1 on a statement before it runs an array of parameter sets.
constexpr SQLINTEGER kStmtAttrParamArrayRun = 2255;
// Set to 1 on a statement whose result columns hand smart large objects over as their
// bytes rather than their pointers.
constexpr SQLINTEGER kStmtAttrLoAutomatic = 2262;
// The SQL type the driver describes a character large object as.
constexpr SQLSMALLINT kSqlClob = -103;

}  // namespace vyr::informix::driver

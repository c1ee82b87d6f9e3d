// DB2 for z/OS numbers the user-defined type's name attribute 1250.
#pragma once

#include <sql.h>

namespace vyr::db2::driver {

constexpr SQLUSMALLINT kColUdtTypeName = 1250;  // the type name of a user-defined type

}  // namespace vyr::db2::driver

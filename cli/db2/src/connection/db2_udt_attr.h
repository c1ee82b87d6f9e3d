// The column attribute that names a user-defined type, which DB2 CLI numbers per
// platform: the z/OS build has its own copy of this header.
#pragma once

#include <sql.h>

namespace vyr::db2::driver {

constexpr SQLUSMALLINT kColUdtTypeName = 1252;  // the type name of a user-defined type

}  // namespace vyr::db2::driver

// Connection attributes and values that the SQL Server ODBC drivers add to ODBC 3, as
// numbers: the project includes no driver's own header. The driver manager passes them
// through to the driver unchanged.
#pragma once

#include <sql.h>

namespace vyr::sqlserver::driver {

// Keep cursors open across a commit or rollback (value 1: on).
constexpr SQLINTEGER kAttrPreserveCursors = 1204;
constexpr SQLULEN kPreserveCursorsOn = 1;
// The current password when the connect string carries a new one.
constexpr SQLINTEGER kAttrOldPassword = 1226;
// The SNAPSHOT isolation level, a value of SQL_ATTR_TXN_ISOLATION.
constexpr SQLULEN kTxnSnapshot = 0x20;

// SQL types the SQL Server drivers describe beyond ODBC's: user-defined types
// (geometry, geography), XML, and TIME with fraction digits.
constexpr SQLSMALLINT kSqlUdt = -151;
constexpr SQLSMALLINT kSqlXml = -152;
constexpr SQLSMALLINT kSqlTime2 = -154;
// The column attribute that names a user-defined type ("geometry", "geography").
constexpr SQLUSMALLINT kColUdtTypeName = 1205;

}  // namespace vyr::sqlserver::driver

// DB2 CLI's own numbers beyond ODBC's: the statement, column and connection attributes
// and the SQL type the back-end reads or sets.
#pragma once

#include <sql.h>

namespace vyr::db2::driver {

constexpr SQLSMALLINT kSqlXml = -370;            // an XML column or parameter
constexpr SQLSMALLINT kSqlBlob = -98;            // a BLOB column or parameter
constexpr SQLUSMALLINT kColUdtTypeName = 1252;   // the type name of a user-defined type (1250 on z/OS)
constexpr SQLINTEGER kAttrDeferredPrepare = 1277;  // statement attribute: prepare deferred to execute

}  // namespace vyr::db2::driver

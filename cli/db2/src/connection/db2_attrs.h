// DB2 CLI's own numbers beyond ODBC's: the statement, column and connection attributes
// and the SQL type the back-end reads or sets.
#pragma once

#include <sql.h>

#include "connection/db2_udt_attr.h"

namespace vyr::db2::driver {

constexpr SQLSMALLINT kSqlXml = -370;            // an XML column or parameter
constexpr SQLSMALLINT kSqlBlob = -98;            // a BLOB column or parameter
constexpr SQLSMALLINT kSqlClob = -99;            // a CLOB column or parameter
constexpr SQLSMALLINT kSqlDbclob = -350;         // a DBCLOB column or parameter
constexpr SQLINTEGER kAttrDeferredPrepare = 1277;  // statement attribute: prepare deferred to execute

}  // namespace vyr::db2::driver

// The values of DB2's own XML columns in inserts and one-row updates. No document table
// is involved: the client's document, checked to be one, is bound to the column's marker
// as DB2's CLI takes XML, a binary large object of the document's bytes that DB2 parses
// with the encoding the document declares.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "connection/db2_instance.h"
#include "vyr/types.h"

namespace vyr::db2 {

// DB2's SQL type of an XML value.
constexpr SQLSMALLINT kEditSqlXml = -370;

struct Db2NativeXmlBind {
  SQLSMALLINT c_type;
  SQLSMALLINT sql_type;
  SQLULEN size;
  SQLLEN length;
  SQLPOINTER data;
};

// The caller's document record kept for the row's bind, the indicator its length; an empty
// value is NULL. -65 for a record with a length and no bytes; -340 for bytes that are no
// well-formed document (the parser's message in the instance's extended error), so DB2
// never sees them.
int db_edit_copy_native_xml(DB_INSTANCE* inst, const void* value, const DB_BLOB_VALUE** kept, SQLLEN* indicator);

// How the kept document binds: binary bytes as XML, their length as column size and
// buffer length (a size of 1 for NULL).
Db2NativeXmlBind db_edit_native_xml_bind(const DB_BLOB_VALUE* kept, SQLLEN indicator);

}  // namespace vyr::db2

// The values of DB2's own XML columns in inserts and one-row updates. No document table
// is involved: the client's document bytes are copied into the column's buffer and bound
// to its marker as DB2's CLI takes XML, binary bytes that DB2 itself parses with the
// encoding the document declares (a document that is not well formed is DB2's refusal).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <vector>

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

// The caller's document record copied into `buffer` (which only grows), the indicator its
// length; a record without bytes (a length of 0 or below) is NULL. -65 for a record with a
// length and no bytes, -12 when the buffer cannot grow.
int db_edit_copy_native_xml(const void* value, std::vector<unsigned char>* buffer, SQLLEN* indicator);

// How the copied document binds: binary bytes as XML, their length as column size and
// buffer length (a size of 1 for NULL).
Db2NativeXmlBind db_edit_native_xml_bind(std::vector<unsigned char>& buffer, SQLLEN indicator);

}  // namespace vyr::db2

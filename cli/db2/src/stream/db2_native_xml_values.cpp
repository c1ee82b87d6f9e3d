/*
 * A document is first copied into a buffer the caller owns, then described for binding by a
 * pointer into that same buffer, so the buffer must not be resized while the bind is in use.
 */
#include "stream/db2_native_xml_values.h"

#include <cstring>
#include <new>

#include "vyr/errors.h"

namespace vyr::db2 {

int db_edit_copy_native_xml(const void* value, std::vector<unsigned char>* buffer, SQLLEN* indicator) {
  const auto* v = static_cast<const DB_BLOB_VALUE*>(value);
  *indicator = SQL_NULL_DATA;
  if (!v || v->length <= 0) return 0;
  if (!v->data) return QO_INVALID_POINTER;
  try {
    // The buffer is never shrunk: a 20-byte document after a 500-byte one leaves 480 old bytes
    // behind it, and only the indicator gives the real length.
    if (buffer->size() < size_t(v->length)) buffer->resize(size_t(v->length));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  std::memcpy(buffer->data(), v->data, size_t(v->length));
  *indicator = v->length;
  return 0;
}

Db2NativeXmlBind db_edit_native_xml_bind(std::vector<unsigned char>& buffer, SQLLEN indicator) {
  const bool null = indicator == SQL_NULL_DATA || indicator <= 0;
  const SQLLEN length = null ? 0 : indicator;
  return {SQL_C_BINARY, kEditSqlXml, SQLULEN(length > 0 ? length : 1), length, null ? nullptr : buffer.data()};
}

}  // namespace vyr::db2

#include "stream/db2_native_xml_values.h"

#include "vyr/common/xml_stored_doc.h"
#include "vyr/errors.h"

namespace vyr::db2 {

int db_edit_copy_native_xml(DB_INSTANCE* inst, const void* value, const DB_BLOB_VALUE** kept, SQLLEN* indicator) {
  const auto* v = static_cast<const DB_BLOB_VALUE*>(value);
  *kept = nullptr;
  *indicator = SQL_NULL_DATA;
  if (v->length > 0 && !v->data) return QO_INVALID_POINTER;
  if (v->length <= 0) return 0;
  // Only the parse's verdict is wanted: no index, every value dropped with the record.
  DbXmlParsedDoc parsed;
  if (int rc = db_xml_parse_for_storage(inst, v->data, v->length, nullptr, 0, &parsed)) return rc;
  *kept = v;
  *indicator = v->length;
  return 0;
}

Db2NativeXmlBind db_edit_native_xml_bind(const DB_BLOB_VALUE* kept, SQLLEN indicator) {
  const bool null = !kept || indicator == SQL_NULL_DATA;
  const SQLLEN length = null ? 0 : kept->length;
  return {SQL_C_BINARY, kEditSqlXml, SQLULEN(length > 0 ? length : 1), length, null ? nullptr : kept->data};
}

}  // namespace vyr::db2

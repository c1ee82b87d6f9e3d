// XML schemas: PostgreSQL registers none, so every schema call answers "not supported"
// with its outputs cleared.
#include "vyr/errors.h"
#include "xml/pg_xml.h"

extern "C" int DB_xmlschema_create(DB_INSTANCE*, const VYRWCHAR*, const char*, int32_t) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

extern "C" int DB_xmlschema_update(DB_INSTANCE*, const VYRWCHAR*, const char*, int32_t, const char*, int32_t,
                                   int32_t) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

extern "C" int DB_xmlschema_get_info(DB_INSTANCE*, const VYRWCHAR*, char** document, int32_t* length) {
  if (document) *document = nullptr;
  if (length) *length = 0;
  return QO_FUNCTION_NOT_SUPPORTED;
}

extern "C" int DB_xmlschema_delete(DB_INSTANCE*, const VYRWCHAR*, uint32_t) { return QO_FUNCTION_NOT_SUPPORTED; }

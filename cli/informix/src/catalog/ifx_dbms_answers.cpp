// The DBMS services Informix answers as the rest of its family does: no paging of a
// client's query, one database per instance, no binary layers to convert, and the
// expressions behind the shape pseudo-columns.
#include "catalog/ifx_describe.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/lists.h"
#include "vyr/cli/catalog/shape_attr_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

// Informix pages no query for the client.
int DB_connection_get_pagination_support(DB_INSTANCE*, int32_t* value) {
  if (value) *value = 0;
  return QO_OPERATION_NOT_AVAILABLE;
}

int DB_connection_get_pagination_clause(DB_INSTANCE*, const VYRWCHAR*, VYRWCHAR* out, int32_t) {
  if (out) out[0] = 0;
  return QO_OPERATION_NOT_AVAILABLE;
}

int DB_connection_is_dbms_ver_supported(DB_INSTANCE*) { return 0; }

// An instance works in the one database it opened.
int DB_database_use(DB_INSTANCE*, const VYRWCHAR*) { return 0; }

int DB_database_list(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  return vyr::cli::db_wide_list_answer({vyr::core::wstr(inst->current_database)}, count, names);
}

// Informix keeps no binary layers to convert.
int DB_convert_binary_layer(DB_INSTANCE*, const QO_LAYER*, int32_t, int32_t*, const DB_REGINFO*, int32_t*,
                            int32_t*) {
  return 0;
}
int DB_convert_binary_table(DB_INSTANCE*, void*, int32_t, const DB_REGINFO*) { return 0; }

// The spatial extension's functions are called by their own names, without a schema.
int DB_dbms_shape_attr_name_resolve(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    int32_t attribute, VYRWCHAR* out) {
  const vyr::cli::ShapeAttrPolicy policy{vyr::informix::db_shape_attr_functions(), u""};
  return vyr::cli::db_shape_attr_name_resolve(policy, inst, inst ? inst->current_user : nullptr, table, column,
                                              attribute, out);
}

}  // extern "C"

// A back-end whose instance works in the one database it opened: the database switch
// does nothing, every server version it connects to is supported, it keeps no binary
// layers to convert, and it keeps no registries of other instances for a table to
// conflict with.
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_connection_is_dbms_ver_supported(DB_INSTANCE*) { return 0; }

VYR_EXPORT int DB_database_use(DB_INSTANCE*, const VYRWCHAR*) { return 0; }

VYR_EXPORT int DB_convert_binary_layer(DB_INSTANCE*, const QO_LAYER*, int32_t, int32_t*, const DB_REGINFO*, int32_t*,
                                       int32_t*) {
  return 0;
}
VYR_EXPORT int DB_convert_binary_table(DB_INSTANCE*, void*, int32_t, const DB_REGINFO*) { return 0; }

// No other instance's registry can hold the table: there is no conflict, and nothing is
// asked of the DBMS.
VYR_EXPORT int DB_sp_check_table_registry_conflicts(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table) {
  if (!inst || !owner || !table) return QO_INVALID_POINTER;
  return 0;
}

}  // extern "C"

// A registered table's column registry rows made, repaired and listed on Informix from
// the catalogue's description of the table: the CLI family's bodies with Informix's
// column registry (registry/ifx_column_registry.h).
#include "connection/ifx_instance.h"
#include "registry/ifx_column_registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/column_registry.h"

using vyr::informix::column_registry_policy;

extern "C" {

// Works from the column definitions the caller has already read. The policy's commit entry ends
// the work on the primary connection, or leaves it pending while the user's transaction is open.
int DB_registered_column_metadata_create(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns,
                                         int16_t count) {
  return vyr::cli::db_registered_column_metadata_create(column_registry_policy(), inst, reg, columns, count);
}

// Handles one column per call, under the same commit rule as the create.
int DB_registered_column_metadata_update(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* column) {
  return vyr::cli::db_registered_column_metadata_update(column_registry_policy(), inst, reg, column);
}

// The target is given by its view name, not by a registration, unlike the two calls above.
int DB_registered_column_metadata_view(DB_INSTANCE* inst, const VYRWCHAR* view, const DB_COLUMN_REGINFO* columns,
                                       int16_t count) {
  return vyr::cli::db_registered_column_metadata_view(column_registry_policy(), inst, view, columns, count);
}

// The results come back through list and count; the table is given by name alone.
int DB_registered_columns_get_list(DB_INSTANCE* inst, const VYRWCHAR* table, DB_COLUMN_REGINFO** list,
                                   int16_t* count) {
  return vyr::cli::db_registered_columns_get_list(column_registry_policy(), inst, table, list, count);
}

// The entries carry their own database, owner, table and column names, so no registration is
// passed; count is 32 bits wide here, against 16 in DB_column_registry_def_insert.
int DB_column_registry_def_direct_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int32_t count) {
  return vyr::cli::db_column_registry_def_direct_insert(column_registry_policy(), inst, entries, count);
}

}  // extern "C"

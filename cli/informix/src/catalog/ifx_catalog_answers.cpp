// The catalogue services Informix answers from what the instance knows: the admin
// database, the properties a client sets, and those it has nothing to do for (the engine's
// tables sit under the one admin owner of each database, no password rule of its own, no
// statistics step of its own for the engine's tables).
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/instance_property.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

int DB_instance_get_admin_database(DB_INSTANCE* inst, VYRWCHAR* database) {
  if (!inst || !database) return QO_INVALID_POINTER;
  vyr::core::wcopy(database, vyr::odbc::kCliNameLen, vyr::core::wstr(inst->admin_database));
  return 0;
}

int DB_instance_set_property(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* value) {
  return vyr::cli::db_instance_set_property(inst ? &inst->common : nullptr, name, value);
}

int DB_check_user_schema(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_set_schema_name(DB_INSTANCE* inst, const VYRWCHAR*) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_check_password(const char*) { return 0; }
// The statistics of the engine's tables are updated where they are made and filled.
int DB_instance_update_system_table_stats(DB_INSTANCE* inst, const VYRWCHAR*) { return inst ? 0 : QO_INVALID_POINTER; }

// mvtables_modified is read by everyone and written by the engine's procedures alone: no
// write privilege, and no right to pass one on, goes to PUBLIC.
int DB_instance_modified_table_grant(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

}  // extern "C"

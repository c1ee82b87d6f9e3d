// A registered table switched to multiversioned and back on DB2, through the CLI builds'
// one switch with DB2's delta tables, grants, statistics and modified records.
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "registry/db2_side_tables.h"
#include "tables/db2_dbms_stats.h"
#include "tables/db2_table_grants.h"
#include "versioning/db2_delta_tables.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/multiversion_switch.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

const vyr::cli::MultiversionSteps kSteps{
    [](DB_INSTANCE*, const DB_REGINFO& reg, char16_t letter) { return db_delta_table_name(reg, letter); },
    S_create_adds_table,
    S_create_deletes_table,
    db_table_grant_access,
    S_grant_all_privileges_to_vyr,
    [](DB_INSTANCE* inst, const DB_REGINFO& reg) { return db_table_analyze(inst, reg.owner, reg.table_name); },
    db_registered_table_clear_modified,
};

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_registered_table_multiversion(DB_INSTANCE* inst, DB_REGINFO* registration, int32_t on, int32_t options) {
  using namespace vyr::db2;
  if (!inst || !registration) return QO_INVALID_POINTER;
  if (!registration->owner[0] || !registration->table_name[0] || !registration->rowid_column[0])
    return QO_INVALID_NAME;
  // A raster column's tables and trigger belong to raster columns, which this build does
  // not offer yet: nothing is made or dropped for such a table.
  if (registration->object_flags & DB_REG_RASTER) return QO_OPERATION_NOT_AVAILABLE;
  try {
    return vyr::cli::db_registered_table_multiversion(inst, registration, on != 0, options, kSteps);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The DB2 build keeps no registries of other instances to hold a table against: there
// is no conflict to report, and nothing is asked of the DBMS.
int DB_sp_check_table_registry_conflicts(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table) {
  if (!inst || !owner || !table) return QO_INVALID_POINTER;
  return 0;
}

}  // extern "C"

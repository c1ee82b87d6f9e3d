// A registered table switched to multiversioned and back on DB2, through the CLI builds'
// one switch with DB2's delta tables, grants, statistics and modified records. A raster
// column's user trigger goes while the table is versioned (its side tables opened to the
// admin user) and comes back after.
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "raster_store/db2_raster_columns.h"
#include "connection/db2_instance.h"
#include "registry/db2_side_tables.h"
#include "tables/db2_dbms_stats.h"
#include "tables/db2_table_grants.h"
#include "versioning/db2_delta_tables.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_versioning.h"
#include "vyr/cli/versioning/multiversion_switch.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// A raster column's trigger, side-table grants and statistics while the table is
// versioned: the CLI family's one body with DB2's names and statements.
const vyr::cli::RasterVersioningPolicy kRasterVersioning{
    [](DB_INSTANCE*, const QO_RASTERCOLUMN& column, vyr::cli::RasterSideTable which) {
      return db_raster_side_table(column, which);
    },
    S_grant_all_privileges_to_vyr,
    [](DB_INSTANCE* inst, const DB_REGINFO& reg, const QO_RASTERCOLUMN& column, vyr::cli::RasterSideTable which) {
      return db_table_analyze(inst, reg.owner, db_raster_side_table_bare(column.rastercolumn_id, which).c_str());
    },
};

const vyr::cli::MultiversionSteps kSteps{
    [](DB_INSTANCE*, const DB_REGINFO& reg, char16_t letter) { return db_delta_table_name(reg, letter); },
    S_create_adds_table,
    S_create_deletes_table,
    db_table_grant_access,
    S_grant_all_privileges_to_vyr,
    [](DB_INSTANCE* inst, const DB_REGINFO& reg) { return db_table_analyze(inst, reg.owner, reg.table_name); },
    db_registered_table_clear_modified,
    [](DB_INSTANCE* inst, const DB_REGINFO& reg, bool* undo_deltas) {
      return vyr::cli::db_rastercolumn_versioning_on(kRasterVersioning, inst, reg, undo_deltas);
    },
    vyr::cli::db_rastercolumn_versioning_off,
};

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_registered_table_multiversion(DB_INSTANCE* inst, DB_REGINFO* registration, int32_t on, int32_t options) {
  using namespace vyr::db2;
  if (!inst || !registration) return QO_INVALID_POINTER;
  if (!registration->owner[0] || !registration->table_name[0] || !registration->rowid_column[0])
    return QO_INVALID_NAME;
  try {
    return vyr::cli::db_registered_table_multiversion(inst, registration, on != 0, options, kSteps);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

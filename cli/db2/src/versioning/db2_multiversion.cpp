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
#include "vyr/cli/versioning/multiversion_switch.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// On: the raster column's user trigger goes (the versioned edits keep its rows), and its
// side tables are opened to the admin user and get fresh statistics; a column that cannot
// be read undoes the delta tables, the last statistics update is the answer.
int raster_on(DB_INSTANCE* inst, const DB_REGINFO& reg, bool* undo_deltas) {
  QO_RASTERCOLUMN column{};
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, reg.table_name, nullptr, reg.owner, &column)) {
    *undo_deltas = true;
    return rc;
  }
  if (DB_rastercolumn_drop_user_trigger(inst, column.rastercolumn_id) != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to drop raster column trigger.\n");
  int last = 0;
  using vyr::cli::RasterSideTable;
  for (RasterSideTable which :
       {RasterSideTable::raster, RasterSideTable::band, RasterSideTable::block, RasterSideTable::aux}) {
    const Text table = db_raster_side_table(column, which);
    if (S_grant_all_privileges_to_vyr(inst, table) != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to grant all rights for user VYR on %U.\n",
                       table.c_str());
    const Text bare = db_raster_side_table_bare(column.rastercolumn_id, which);
    last = db_table_analyze(inst, reg.owner, bare.c_str());
    if (last != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to ANALYZE table %U.\n", table.c_str());
  }
  return last;
}

// Off: the raster column's user trigger comes back with its unversioned edits.
int raster_off(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  QO_RASTERCOLUMN column{};
  int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, reg.table_name, nullptr, reg.owner, &column);
  if (rc == 0) rc = DB_rastercolumn_create_user_trigger(inst, &column);
  return rc;
}

const vyr::cli::MultiversionSteps kSteps{
    [](DB_INSTANCE*, const DB_REGINFO& reg, char16_t letter) { return db_delta_table_name(reg, letter); },
    S_create_adds_table,
    S_create_deletes_table,
    db_table_grant_access,
    S_grant_all_privileges_to_vyr,
    [](DB_INSTANCE* inst, const DB_REGINFO& reg) { return db_table_analyze(inst, reg.owner, reg.table_name); },
    db_registered_table_clear_modified,
    raster_on,
    raster_off,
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

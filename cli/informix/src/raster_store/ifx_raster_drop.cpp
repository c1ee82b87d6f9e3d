// A raster column's side tables, or the views over a base column's, dropped on Informix
// in the business table's database and owner (one that is not there is gone); a view
// column's side views made, the tables emptied, and privileges granted and revoked on the
// business table and the side tables together; the column's part of the multiversion
// switch.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "raster_store/ifx_raster_columns.h"
#include "tables/ifx_dbms_stats.h"
#include "tables/ifx_registered_tables.h"
#include "tables/ifx_table_metadata.h"
#include "versioning/ifx_multiversion_rasters.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_column_drop.h"
#include "vyr/cli/raster_store/raster_column_objects.h"
#include "vyr/cli/raster_store/raster_versioning.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::informix {

using Text = std::u16string;

Text db_raster_side_table(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, vyr::cli::RasterSideTable which) {
  using Side = vyr::cli::RasterSideTable;
  const Text database = c.database_name[0] ? vyr::core::wstr(c.database_name) : vyr::core::wstr(inst->current_database);
  const Text owner = c.owner[0] ? vyr::core::wstr(c.owner) : vyr::core::wstr(inst->current_user);
  if (!db_plain_name(database) || !db_plain_name(owner) || c.rastercolumn_id <= 0) return Text();
  const char16_t* stem = which == Side::raster ? u"vyr_ras_"
                         : which == Side::band ? u"vyr_bnd_"
                         : which == Side::aux  ? u"vyr_aux_"
                                               : u"vyr_blk_";
  return database + u":" + owner + u"." + stem + vyr::core::widen(std::to_string(c.rastercolumn_id));
}

namespace {

const vyr::cli::RasterSidePolicy kRasterDropPolicy{
    db_raster_side_table,
    [](DB_INSTANCE* inst, const Text& sql) {
      const int rc = db_execute_ddlsql(inst, sql, true, kCommitAfter);
      return rc == kNoRowTouched ? 0 : rc;
    },
    [](DB_INSTANCE* inst) { vyr_xerr_clear(&inst->common.xerr); },
};

// Informix drops the column from the business table and the adds table alike.
const vyr::cli::RasterColumnRemovalPolicy kRemovalPolicy{
    [](DB_INSTANCE*, const QO_RASTERCOLUMN& c) {
      return vyr::core::wstr(c.database_name) + u":" + vyr::core::wstr(c.owner) + u"." + vyr::core::wstr(c.table_name);
    },
    [](DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, const DB_REGINFO& g) {
      return db_make_delta_table_name(inst, u'a', g.registration_id, g.database_name, c.owner);
    },
    vyr::cli::db_rastercolumn_drop_column};

// A view column's side views, the tables' emptying and the column's privileges: the
// CLI family's bodies with Informix's names and statements. The business table is named
// by owner as the side tables' grants are copied from it.
const vyr::cli::RasterObjectsPolicy kRasterObjectsPolicy{
    &kRasterDropPolicy,
    [](DB_INSTANCE*, const QO_RASTERCOLUMN& c) {
      const Text owner = vyr::core::wstr(c.owner), table = vyr::core::wstr(c.table_name);
      return db_plain_name(owner) && db_plain_name(table) ? owner + u"." + table : Text();
    },
    [](DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, const DB_REGINFO& g) {
      return db_make_delta_table_name(inst, u'a', g.registration_id, g.database_name, c.owner);
    },
    [](DB_INSTANCE* inst, const Text& business, const Text& object) {
      return db_table_copy_privileges(inst, business, object, true);
    },
    [](DB_INSTANCE* inst, const Text& sql) {
      const int rc = db_execute_ddlsql(inst, sql, true, kKeepOpen);
      return rc == kNoRowTouched ? 0 : rc;
    },
    [](DB_INSTANCE* inst) { return ifx_primary_calls().commit(inst); },
    db_table_grant_access,
    db_table_revoke_mask,
};

// A raster column's trigger, side-table grants and statistics while its table is
// versioned: the CLI family's one body with Informix's names and statements.
constexpr int16_t kStatsLow = 8;
const vyr::cli::RasterVersioningPolicy kRasterVersioning{
    db_raster_side_table,
    S_grant_all_privileges_to_vyr,
    [](DB_INSTANCE* inst, const DB_REGINFO&, const QO_RASTERCOLUMN& column, vyr::cli::RasterSideTable which) {
      return db_update_statistics(inst, true, db_raster_side_table(inst, column, which), kStatsLow, u"");
    },
};
const MultiversionRasterSteps kMultiversionSteps{
    [](DB_INSTANCE* inst, const DB_REGINFO& reg, bool* undo_deltas) {
      return vyr::cli::db_rastercolumn_versioning_on(kRasterVersioning, inst, reg, undo_deltas);
    },
    vyr::cli::db_rastercolumn_versioning_off,
};
const MultiversionRasterRegistration kMultiversionRegistration(&kMultiversionSteps);

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_rastercolumn_set_null(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const DB_REGINFO* registration) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_set_null error %d\n", [&] {
    return vyr::cli::db_rastercolumn_set_null(vyr::informix::kRemovalPolicy, inst, *column, registration);
  });
}

int DB_rastercolumn_drop_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_drop_tables error %d\n", [&] {
    return vyr::cli::db_rastercolumn_drop_objects(vyr::informix::kRasterDropPolicy, inst, *column, u"DROP TABLE ");
  });
}

int DB_rastercolumn_drop_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_drop_views error %d\n", [&] {
    return vyr::cli::db_rastercolumn_drop_objects(vyr::informix::kRasterDropPolicy, inst, *column, u"DROP VIEW ");
  });
}

}  // extern "C"

extern "C" {

int DB_rastercolumn_create_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_create_views error %d\n", [&] {
    return vyr::cli::db_rastercolumn_create_views(vyr::informix::kRasterObjectsPolicy, inst, *column);
  });
}

int DB_rastercolumn_truncate_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const DB_REGINFO* registration) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_truncate_tables error %d\n", [&] {
    return vyr::cli::db_rastercolumn_truncate_tables(vyr::informix::kRasterObjectsPolicy, inst, *column, registration);
  });
}

int DB_rastercolumn_grant_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                 int32_t with_grant_option, const VYRWCHAR* grantee) {
  if (!inst || !grantee) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_grant_access error %d\n", [&] {
    return vyr::cli::db_rastercolumn_grant_access(vyr::informix::kRasterObjectsPolicy, inst, rastercolumn_id,
                                                  privileges, with_grant_option != 0, grantee);
  });
}

int DB_rastercolumn_revoke_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                  const VYRWCHAR* grantee) {
  if (!inst || !grantee) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_revoke_access error %d\n", [&] {
    return vyr::cli::db_rastercolumn_revoke_access(vyr::informix::kRasterObjectsPolicy, inst, rastercolumn_id,
                                                   privileges, grantee);
  });
}

}  // extern "C"

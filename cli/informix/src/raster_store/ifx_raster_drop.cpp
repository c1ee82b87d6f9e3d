// A raster column's side tables, or the views over a base column's, dropped on Informix
// in the business table's database and owner; one that is not there is gone.
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "raster_store/ifx_raster_columns.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_column_drop.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// "<database>:<owner>.vyr_<stem>_<n>"; empty when a part is no plain name.
Text raster_drop_side(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, vyr::cli::RasterSideTable which) {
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

const vyr::cli::RasterSidePolicy kRasterDropPolicy{
    raster_drop_side,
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

// A raster column added to its Informix business table and to the table's adds table:
// the column a nullable INTEGER with its index, its trigger procedure and triggers made
// with it. Every name pasted into the statements is a plain name.
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "raster_store/ifx_raster_columns.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_column_alter.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Informix's codes for a column that is not there and one that is there already.
constexpr int32_t kRasterNoSuchColumn = -217;
constexpr int32_t kRasterColumnExists = -328;

Text raster_alter_owner(DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) {
  return c.owner[0] ? vyr::core::wstr(c.owner) : vyr::core::wstr(inst->current_user);
}

bool raster_alter_failed_with(DB_INSTANCE* inst, int32_t native, const char16_t* sqlstate) {
  const DB_XERR& x = inst->common.xerr;
  return x.dbms_code == native || vyr::core::wstr(x.text) == sqlstate;
}

const vyr::cli::RasterAlterPolicy kRasterAlterPolicy{
    [](DB_INSTANCE* inst, const QO_RASTERCOLUMN& c, const DB_REGINFO&) {
      for (const Text& name : {raster_alter_owner(inst, c), vyr::core::wstr(c.table_name), vyr::core::wstr(c.column_name)})
        if (!db_plain_name(name)) return int(QO_INVALID_PARAM_VALUE);
      return c.rastercolumn_id > 0 ? 0 : int(QO_INVALID_PARAM_VALUE);
    },
    [](DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) { return raster_alter_owner(inst, c) + u"." + vyr::core::wstr(c.table_name); },
    [](DB_INSTANCE* inst, const QO_RASTERCOLUMN&, const DB_REGINFO& g) {
      return db_make_delta_table_name(inst, u'a', g.registration_id, g.database_name, g.owner);
    },
    [](DB_INSTANCE* inst, const Text& sql, int32_t* held) {
      vyr_xerr_clear(&inst->common.xerr);
      const int rc = ifx_primary_calls().fetch_int(inst, sql, held);
      if (rc != 0 && (rc == QO_COLUMN_NOEXIST || raster_alter_failed_with(inst, kRasterNoSuchColumn, u"42S22"))) {
        vyr_xerr_clear(&inst->common.xerr);  // the column is not there yet
        *held = 0;
        return 0;
      }
      return rc == QO_NO_MORE_ROWS ? 0 : rc;
    },
    [](DB_INSTANCE* inst, const Text& sql, bool exists_ok) {
      vyr_xerr_clear(&inst->common.xerr);
      const int rc = db_execute_ddlsql(inst, sql, true, kCommitAfter);
      if (rc == 0 || rc == kNoRowTouched) return 0;
      if (exists_ok && raster_alter_failed_with(inst, kRasterColumnExists, u"42S21")) {
        vyr_xerr_clear(&inst->common.xerr);
        return 0;
      }
      return rc;
    },
    nullptr,
    [](DB_INSTANCE* inst, const QO_RASTERCOLUMN& c) { return DB_rastercolumn_create_user_trigger(inst, &c); },
};

}  // namespace

}  // namespace vyr::informix

extern "C" int DB_rastercolumn_alter_user_table(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column,
                                                const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  return vyr::informix::db_raster_guarded(inst, "DB_rastercolumn_alter_user_table error %d\n", [&] {
    return vyr::cli::db_rastercolumn_alter_user_table(vyr::informix::kRasterAlterPolicy, inst, *column, *registration);
  });
}

/*
 * Removes what a raster column added to the database: the four side objects in one call, and the
 * column in the business and adds tables in another. The policies supply the names and run the
 * statements, and an error that is not tolerated ends the call.
 */
#include "vyr/cli/raster_store/raster_column_drop.h"

#include "vyr/backend/tables.h"
#include "vyr/errors.h"

namespace vyr::cli {

// The name is appended directly to kind, so kind must end in a space, as in "DROP TABLE ".
int db_rastercolumn_drop_objects(const RasterSidePolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& c,
                                 const char16_t* kind) {
  using Side = RasterSideTable;
  for (Side s : {Side::raster, Side::band, Side::block, Side::aux}) {
    const std::u16string name = p.side(inst, c, s);
    if (name.empty()) return QO_INVALID_PARAM_VALUE;
    const int rc = p.ddl(inst, kind + name);
    // A missing object counts as dropped, so a partly finished drop can be repeated. The error is
    // cleared because the call may still succeed.
    if (rc == QO_TABLE_NOEXIST) {
      p.clear_error(inst);
      continue;
    }
    if (rc != 0) return rc;
  }
  return 0;
}

int db_rastercolumn_set_null(const RasterColumnRemovalPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column,
                             const DB_REGINFO* registration) {
  // A null registration counts as not versioned. The empty name then tells
  // db_rastercolumn_drop_column that there is no second table.
  const std::u16string adds = registration && (registration->object_flags & DB_REG_MULTIVERSION)
                                  ? p.adds_table(inst, column, *registration)
                                  : std::u16string();
  return p.remove_column(inst, p.business_table(inst, column), adds, column.column_name);
}

int db_rastercolumn_drop_column(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                                const VYRWCHAR* column) {
  if (int rc = DB_table_drop_column(inst, business.c_str(), column)) return rc;
  return adds.empty() ? 0 : DB_table_drop_column(inst, adds.c_str(), column);
}

}  // namespace vyr::cli

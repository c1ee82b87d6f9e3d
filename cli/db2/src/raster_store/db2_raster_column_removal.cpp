// DB2 drops the raster column (a file of its own: the z/OS build drops no column).
#include "raster_store/db2_raster_column_removal.h"

#include "vyr/backend/tables.h"

namespace vyr::db2 {

int db_rastercolumn_remove_column(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                                  const VYRWCHAR* column) {
  if (int rc = DB_table_drop_column(inst, business.c_str(), column)) return rc;
  return adds.empty() ? 0 : DB_table_drop_column(inst, adds.c_str(), column);
}

}  // namespace vyr::db2

// DB2 drops the raster column (a file of its own: the z/OS build drops no column).
#include "raster_store/db2_raster_column_removal.h"

#include "vyr/cli/raster_store/raster_column_drop.h"

namespace vyr::db2 {

int db_rastercolumn_remove_column(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                                  const VYRWCHAR* column) {
  return vyr::cli::db_rastercolumn_drop_column(inst, business, adds, column);
}

}  // namespace vyr::db2

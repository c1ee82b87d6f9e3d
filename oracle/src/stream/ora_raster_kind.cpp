/*
 * Only the ST_Raster storage kind changes what this code answers: the raster id is then read from
 * inside the column's value, and the registration's rasters count as kept there.
 */
#include "stream/ora_raster_kind.h"

#include <string>

#include "vyr/backend/raster_storage.h"
#include "vyr/errors.h"

namespace vyr::ora {

std::u16string db_raster_id_expression(const QO_RASTERCOLUMN& column, const char16_t* alias) {
  using Text = std::u16string;
  if (db_raster_storage_kind(column) != kRasterStRaster) return column.column_name;
  // With alias a and column RAST this gives a.RAST.raster_id; a null or empty alias leaves out the
  // prefix and its dot.
  return (alias && alias[0] ? Text(alias) + u"." : Text()) + Text(column.column_name) + u".raster_id";
}

int db_raster_kept_in_values(DB_INSTANCE* inst, const DB_REGINFO& r, bool* yes, std::u16string* column) {
  *yes = false;
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = std::u16string(r.owner) + u"." + r.table_name;
  QO_RASTERCOLUMN c{};
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, r.owner, &c)) return rc;
  *yes = db_raster_storage_kind(c) == kRasterStRaster;
  if (column) *column = c.column_name;
  return 0;
}

}  // namespace vyr::ora

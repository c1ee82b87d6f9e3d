/*
 * Builds the name of one of a raster column's side tables from a prefix chosen by kind and the
 * column's id, adding the owner's schema when the column has one.
 */
#include "catalog/db2_raster_side_names.h"

#include "vyr/core/wstring.h"

namespace vyr::db2 {

using vyr::cli::RasterSideTable;

std::u16string db_raster_side_table_bare(int32_t rastercolumn_id, RasterSideTable which) {
  const char16_t* prefix = which == RasterSideTable::raster ? u"VYR_RAS_"
                           : which == RasterSideTable::band ? u"VYR_BND_"
                           : which == RasterSideTable::aux  ? u"VYR_AUX_"
                                                            : u"VYR_BLK_";
  // Id 12 and the band kind give VYR_BND_12, which an owner GIS turns into GIS.VYR_BND_12.
  return prefix + vyr::core::widen(std::to_string(rastercolumn_id));
}

std::u16string db_raster_side_table(const QO_RASTERCOLUMN& column, RasterSideTable which) {
  const std::u16string owner = vyr::core::wstr(column.owner);
  const std::u16string bare = db_raster_side_table_bare(column.rastercolumn_id, which);
  return owner.empty() ? bare : owner + u"." + bare;
}

}  // namespace vyr::db2

// The columns a raster column's catalogue row is read with, in the order the readers
// take them: the raster-columns table (alias a) joined to the spatial references.
#pragma once

namespace vyr::common {

inline constexpr char16_t kRasterColumnSelectList[] =
    u"rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
    u"minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
    u"srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol";

}  // namespace vyr::common

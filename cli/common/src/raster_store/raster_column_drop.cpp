#include "vyr/cli/raster_store/raster_column_drop.h"

#include "vyr/errors.h"

namespace vyr::cli {

int db_rastercolumn_drop_objects(const RasterSidePolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& c,
                                 const char16_t* kind) {
  using Side = RasterSideTable;
  for (Side s : {Side::raster, Side::band, Side::block, Side::aux}) {
    const std::u16string name = p.side(inst, c, s);
    if (name.empty()) return QO_INVALID_PARAM_VALUE;
    const int rc = p.ddl(inst, kind + name);
    if (rc == QO_TABLE_NOEXIST) {
      p.clear_error(inst);
      continue;
    }
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace vyr::cli

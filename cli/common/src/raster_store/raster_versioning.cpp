#include "vyr/cli/raster_store/raster_versioning.h"

#include "vyr/backend/raster_storage.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"

namespace vyr::cli {

int db_rastercolumn_versioning_on(const RasterVersioningPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& reg,
                                  bool* undo_deltas) {
  QO_RASTERCOLUMN column{};
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, reg.table_name, nullptr, reg.owner, &column)) {
    *undo_deltas = true;
    return rc;
  }
  VyrErrlog* log = ::common_state(inst)->log;
  if (DB_rastercolumn_drop_user_trigger(inst, column.rastercolumn_id) != 0)
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to drop raster column trigger.\n");
  int last = 0;
  for (RasterSideTable which :
       {RasterSideTable::raster, RasterSideTable::band, RasterSideTable::block, RasterSideTable::aux}) {
    const std::u16string table = p.side(inst, column, which);
    if (p.grant_all_to_admin(inst, table) != 0)
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to grant all rights for user VYR on %U.\n", table.c_str());
    last = p.analyze(inst, reg, column, which);
    if (last != 0) MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to ANALYZE table %U.\n", table.c_str());
  }
  return last;
}

int db_rastercolumn_versioning_off(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  QO_RASTERCOLUMN column{};
  int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, reg.table_name, nullptr, reg.owner, &column);
  if (rc == 0) rc = DB_rastercolumn_create_user_trigger(inst, &column);
  return rc;
}

}  // namespace vyr::cli

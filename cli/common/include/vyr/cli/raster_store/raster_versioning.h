// A registered table's raster column while the table is multiversioned: its user trigger
// goes (the versioned edits keep the raster ids honest), its side tables are opened to the
// admin user and get fresh statistics; switched back, the trigger comes back. The side
// tables' names and the grant and statistics statements are the build's.
#pragma once

#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct RasterVersioningPolicy {
  std::u16string (*side)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, RasterSideTable which);
  int (*grant_all_to_admin)(DB_INSTANCE* inst, const std::u16string& table);
  int (*analyze)(DB_INSTANCE* inst, const DB_REGINFO& registration, const QO_RASTERCOLUMN& column,
                 RasterSideTable which);
};

// On: a column that cannot be read sets *undo_deltas (the delta tables go again) and is
// the answer; a trigger or grant that fails is logged; the last statistics update is the
// answer.
int db_rastercolumn_versioning_on(const RasterVersioningPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& registration,
                                  bool* undo_deltas);
// Off: the raster column's user trigger made again.
int db_rastercolumn_versioning_off(DB_INSTANCE* inst, const DB_REGINFO& registration);

}  // namespace vyr::cli

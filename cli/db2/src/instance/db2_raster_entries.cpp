// The raster entries DB2 answers without work: its raster tables are the column owner's,
// so the engine's user is granted nothing of its own on them, and it keeps no vendor
// raster type whose pyramid would follow a row.
#include "vyr/backend/admin_entries.h"

extern "C" {

int DB_rastercolumn_grant_vyr_privileges(DB_INSTANCE*, const QO_RASTERCOLUMN*) { return 0; }

int DB_geor_update_pyramid(DB_STREAM*, const DB_REGINFO*, void* const*, const QO_RASTERCOLUMN*, const QO_RASTERATTRIBUTE*,
                           int32_t) {
  return 0;
}

}  // extern "C"

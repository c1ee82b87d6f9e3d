// The engine's privileges on a raster column: Oracle's raster columns need none beyond
// the grants of their tables.
#include "vyr/backend/admin_entries.h"

extern "C" int DB_rastercolumn_grant_vyr_privileges(DB_INSTANCE*, const QO_RASTERCOLUMN*) { return 0; }

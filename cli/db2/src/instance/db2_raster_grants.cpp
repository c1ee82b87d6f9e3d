// DB2's raster tables are the column owner's: the engine's user is granted nothing of its
// own on them.
#include "vyr/backend/admin_entries.h"

extern "C" int DB_rastercolumn_grant_vyr_privileges(DB_INSTANCE*, const QO_RASTERCOLUMN*) { return 0; }

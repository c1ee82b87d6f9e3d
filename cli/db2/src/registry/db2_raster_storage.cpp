// DB2 keeps one storage of raster columns: there is nothing to migrate them to.
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" int DB_rastercolumn_migrate_storage(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

// A layer on DB2 has no trigger of the engine's to upgrade: the Spatial Extender keeps the
// shapes in the business table.
#include "vyr/backend_api.h"

extern "C" {

int DB_layer_upgrade_user_triggers(DB_INSTANCE*) { return 0; }

}  // extern "C"

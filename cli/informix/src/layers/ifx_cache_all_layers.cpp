// Every layer the user may read into the connection's cache, through Informix's layer
// listing (vyr/cli/layers/cache_all_layers.h).
#include "vyr/backend_api.h"
#include "vyr/cli/layers/cache_all_layers.h"

extern "C" int DB_cache_all_layers(DB_INSTANCE* inst) { return vyr::cli::db_cache_all_layers(inst); }

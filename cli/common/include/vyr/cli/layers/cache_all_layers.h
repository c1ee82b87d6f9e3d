// DB_cache_all_layers on a CLI back-end: every layer the user may read goes into the
// connection's layer cache through the build's layer listing (DB_layer_first and
// DB_layer_next), whose privileges the cache's checks take while it is open.
#pragma once

#include "vyr/backend_api.h"

namespace vyr::cli {

// 0 (also for a connection without a layer cache); the listing's failure or the cache's
// (-12). A layer the user holds nothing on stays out.
int db_cache_all_layers(DB_INSTANCE* inst);

}  // namespace vyr::cli

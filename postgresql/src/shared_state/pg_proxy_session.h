// Proxy sessions of the PostgreSQL back-end: the primary connection works as another
// role (SET ROLE) under a connection id and process row of its own.
#pragma once

#include "connection/pg_instance.h"

namespace vyr::pg {

// Ends a proxy session left open at close (its process row removed) and frees the state.
void db_proxy_release(DB_INSTANCE* inst);

}  // namespace vyr::pg

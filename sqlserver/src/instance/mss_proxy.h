// The proxy sessions of an instance (the users it has acted as and their ids), the
// limits an open takes from DBTUNE, and the release of its resources at close.
#pragma once

#include <string>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// The id of a proxy user this connection has acted as (names compared by the case
// rule); -1 when it has not.
int32_t db_proxy_cache_find(const DB_INSTANCE* inst, const std::u16string& user);
// Ends every proxy user's resources: the primary session is restored and the users
// forgotten.
int db_proxy_sessions_remove(DB_INSTANCE* inst);
// Forgets the proxy users at close.
void db_proxy_cache_free(DB_INSTANCE* inst);
// The close's release: the unit of work committed (its failure returned), the proxy
// users, the common caches and the string pool, then every connection and the
// environment.
int db_instance_release_resources(DB_INSTANCE* inst);
// The open's limits from DEFAULTS: NUM_DEFAULT_CURSORS (negative or none: 32,767;
// isolation model 1: 0), CROSS_DB_QUERY_FILTER above 0 and PERMISSION_CACHE_THRESHOLD
// (250 without DBTUNE). Read only when the database has the engine's tables.
void db_instance_load_defaults(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver

// Proxy sessions: sessions of other database users begun through the connection's own
// session, so that an application server connected as one user can act for its end
// users. The service context points to one session at a time; switching makes a proxy
// session (new or kept from before) the one in effect, restoring makes the own session
// the one again.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/ora_instance.h"
#include "statement/ora_identifiers.h"

namespace vyr::ora {

// "SELECT USER FROM DUAL" into the instance's current user, double-quoted where it needs
// quoting: 0; -1 for a name of 30 characters that needs quoting; -51.
int32_t db_instance_reread_user(DB_INSTANCE* inst);
// A new connection id for a proxy session, from the shared state; a failure is logged
// with the extended error and returned.
int32_t db_proxy_vyr_id_get(DB_INSTANCE* inst);
// Ends and frees every proxy session (at disconnect).
void db_proxy_sessions_end(DB_INSTANCE* inst);

}  // namespace vyr::ora

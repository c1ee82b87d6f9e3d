// Removal of the rows of connections that are gone, told from live ones by their user
// locks.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

std::u16string db_dead_connections_block(const std::u16string& admin);
std::u16string db_disconnect_cleanup_block(const std::u16string& admin);
// Every other connection whose lock is free is logged off, then the lock rows of
// connections without a process row go. Nothing without the engine's tables or on a
// read-only database.
int32_t DBS_dead_connections_purge(DB_INSTANCE* inst);
// At disconnect: a direct connection's own row goes (a listener's server keeps its
// own); the user's other connections whose lock is free are logged off.
int32_t DBS_disconnect_cleanup(DB_INSTANCE* inst);

}  // namespace vyr::ora

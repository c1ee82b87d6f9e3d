// The blocks that remove the rows of connections that are gone, told from live ones by
// their user locks; the store runs them (OraSharedStateStore::dead_connections_purge,
// disconnect_cleanup).
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

std::u16string db_dead_connections_block(const std::u16string& admin);
std::u16string db_disconnect_cleanup_block(const std::u16string& admin);

}  // namespace vyr::ora

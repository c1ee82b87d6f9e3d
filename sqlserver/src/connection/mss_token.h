// The unguessable part of the names of tables other sessions can see (global temporary
// tables, work tables on Azure).
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// The instance's source when it has one (tests), else the system's random source.
uint64_t db_unguessable_token(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver

// Whether the connection may execute the built-in packages the shared state relies on
// (pipes, user locks, the instance number).
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"

namespace vyr::ora {

// 0 when every member may be executed; -904 without EXECUTE, -903 when the admin user
// holds it only through a role (its test procedure does not compile), both with the
// package's name in *package; -51 for another failure.
int32_t DBS_system_privileges_check(DB_INSTANCE* inst, int32_t pid, std::string* package);

}  // namespace vyr::ora

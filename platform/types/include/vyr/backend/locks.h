// Back-end calls the server's lock requests need beyond the shared-state manager.
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_REGINFO;

extern "C" {

// Privilege bits of the session's current user on a registered table (2 SELECT,
// 4 UPDATE, 8 INSERT, 16 DELETE) into *bits; -220 when the registration or its table
// is gone.
VYR_EXPORT int DB_registration_get_permissions(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                               int32_t* bits);

}  // extern "C"

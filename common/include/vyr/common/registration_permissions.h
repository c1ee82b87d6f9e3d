// DB_registration_get_permissions: the checks and the answer's form are the same on
// every back-end; how the current user's privileges on the table are read is its own.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"

namespace vyr::common {

// Reads the bits (2 select, 4 update, 8 insert, 16 delete) into *bits.
using RegistrationPermissionsRead = int (*)(DB_INSTANCE* instance, const DB_REGINFO& registration, int32_t* bits);

// *bits is 0 before anything can fail and again on a failure the read raised as an
// exception; the instance's error is cleared before the read.
int db_registration_export_get_permissions(DB_INSTANCE* instance, const DB_REGINFO* registration, int32_t* bits,
                                           RegistrationPermissionsRead read);

}  // namespace vyr::common

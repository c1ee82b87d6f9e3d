// The current user's privileges on a registered table, which the server's state-row,
// save and lock requests check first: the table's own privileges for the connected user
// (the table named with its registration's database).
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/registration_permissions_read.h"
#include "vyr/common/registration_permissions.h"
#include "vyr/reginfo.h"

namespace {

int read_permissions(DB_INSTANCE* inst, const DB_REGINFO& registration, int32_t* bits) {
  return vyr::cli::db_registration_table_permissions(inst, registration, true, bits);
}

}  // namespace

extern "C" int DB_registration_get_permissions(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t* bits) {
  return vyr::common::db_registration_export_get_permissions(inst, registration, bits, read_permissions);
}

// The current user's privileges on a registered table, which the server's table-lock,
// UUID and state-row requests check first: the table's own privileges for the connected
// user (its groups, roles and DBADM counted), as a table's permissions request reads them.
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/registration_permissions_read.h"
#include "vyr/common/registration_permissions.h"
#include "vyr/reginfo.h"

namespace {

int read_permissions(DB_INSTANCE* inst, const DB_REGINFO& registration, int32_t* bits) {
  return vyr::cli::db_registration_table_permissions(inst, registration, false, bits);
}

}  // namespace

extern "C" int DB_registration_get_permissions(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t* bits) {
  return vyr::common::db_registration_export_get_permissions(inst, registration, bits, read_permissions);
}

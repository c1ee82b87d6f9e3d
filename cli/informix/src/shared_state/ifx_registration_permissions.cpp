// The current user's privileges on a registered table, which the server's state-row,
// save and lock requests check first: the table's own privileges for the connected user.
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/common/registration_permissions.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

int read_permissions(DB_INSTANCE* inst, const DB_REGINFO& registration, int32_t* bits) {
  VYRWCHAR table[DB_REGINFO_NAME_LEN * 3 + DB_REGINFO_TABLE_LEN + 3] = {};
  if (int rc = DB_table_make_name(registration.database_name[0] ? registration.database_name : nullptr,
                                  registration.owner, registration.table_name, table))
    return rc;
  const int rc = DB_table_get_permissions(inst, nullptr, table, bits);
  // The registration outlived its table.
  if (rc == QO_TABLE_NOEXIST) return QO_TABLE_NOREGISTERED;
  if (rc != 0) *bits = 0;
  return rc;
}

}  // namespace

extern "C" int DB_registration_get_permissions(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t* bits) {
  return vyr::common::db_registration_export_get_permissions(inst, registration, bits, read_permissions);
}

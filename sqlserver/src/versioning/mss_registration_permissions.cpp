// The current user's privileges on a registered table, which the server's table-lock,
// UUID and state-row requests check first: the table's own privileges for the connected
// user, as a table's permissions request reads them.
#include <new>

#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "schema/mss_privileges.h"
#include "vyr/backend_api.h"
#include "vyr/common/registration_permissions.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

using namespace vyr::sqlserver;

namespace {

int read_permissions(DB_INSTANCE* inst, const DB_REGINFO& registration, int32_t* bits) {
  const std::u16string table = db_make_table_name(registration.database_name, vyr::core::wstr(registration.owner),
                                                  vyr::core::wstr(registration.table_name));
  const std::u16string user = db_current_user_name(inst);
  int rc = db_table_get_grantee_privileges(inst, user.c_str(), table.c_str(), bits, false);
  // The registration outlived its table.
  if (rc == QO_TABLE_NOEXIST) return QO_TABLE_NOREGISTERED;
  if (rc != 0) *bits = 0;
  return rc;
}

}  // namespace

extern "C" int DB_registration_get_permissions(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                               int32_t* bits) {
  return vyr::common::db_registration_export_get_permissions(inst, registration, bits, read_permissions);
}

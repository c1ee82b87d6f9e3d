#include "vyr/cli/shared_state/registration_permissions_read.h"

#include "vyr/errors.h"

namespace vyr::cli {

int db_registration_table_permissions(DB_INSTANCE* inst, const DB_REGINFO& registration, bool with_database,
                                      int32_t* bits) {
  VYRWCHAR table[DB_REGINFO_NAME_LEN * 3 + DB_REGINFO_TABLE_LEN + 3] = {};
  const VYRWCHAR* database = with_database && registration.database_name[0] ? registration.database_name : nullptr;
  if (int rc = DB_table_make_name(database, registration.owner, registration.table_name, table)) return rc;
  const int rc = DB_table_get_permissions(inst, nullptr, table, bits);
  // The registration outlived its table.
  if (rc == QO_TABLE_NOEXIST) return QO_TABLE_NOREGISTERED;
  if (rc != 0) *bits = 0;
  return rc;
}

}  // namespace vyr::cli

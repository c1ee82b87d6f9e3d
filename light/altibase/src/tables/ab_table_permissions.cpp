// A table's rights as the caller asks them, for the session's user or a user named.
#include "catalog/ab_privileges.h"

#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/light/light_privileges.h"

extern "C" {

int DB_table_get_permissions(DB_INSTANCE* inst, const VYRWCHAR* /*user*/, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  int rc = vyr::altibase::db_get_access_info_table(inst, nullptr, table, mask);
  vyr::altibase::db_get_access_info_clear(inst);
  return rc;
}

int DB_table_get_user_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !table || !mask) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  int rc = vyr::altibase::db_get_access_info_tableEx(inst, table, user, mask);
  vyr::altibase::db_get_access_info_clear(inst);
  return rc;
}

}  // extern "C"

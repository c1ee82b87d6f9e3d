// What a grantee may do with a table: its own grants, PUBLIC's and its roles', a DBA's
// all, read as a user's permissions are.
#include "connection/ifx_instance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_table_get_grantee_permissions(DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table,
                                     int32_t* mask) {
  if (!inst || !grantee || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  vyr_xerr_clear(&inst->common.xerr);
  // An empty grantee would read the connected user's permissions: refused.
  if (!grantee[0]) return QO_INVALID_PARAM_VALUE;
  return DB_table_get_user_permissions(inst, grantee, table, mask);
}

}  // extern "C"

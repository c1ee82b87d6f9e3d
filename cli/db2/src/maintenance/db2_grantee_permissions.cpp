// What a grantee may do with a table, its groups, roles and DBADM counted.
#include <new>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_grants.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_table_get_grantee_permissions(DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table,
                                     int32_t* mask) {
  using namespace vyr::db2;
  if (!inst || !grantee || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  db_instance_xerr_clear(inst);
  try {
    return db_table_get_grantee_permissions(inst, grantee, table, mask, true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

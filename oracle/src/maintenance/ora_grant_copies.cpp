// A grantee's own privileges on a table, and a grantor's grants on one table re-issued
// on others.
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_table_grants.h"
#include "tables/ora_table_privileges.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/errors.h"

using namespace vyr::ora;

extern "C" {

// The grantee's own privileges, PUBLIC's included; not the current user's, which a
// revoke that keeps SELECT by them would read wrongly.
int DB_table_get_grantee_permissions(DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table,
                                     int32_t* mask) {
  if (!inst || !grantee || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  try {
    return db_table_read_user_privileges(inst, grantee, table, u"ALL_TAB_PRIVS", u"TABLE_SCHEMA", true, mask);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_duplicate_privileges(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t count,
                                  const VYRWCHAR* const* targets) {
  if (!inst || !owner || !table || (count > 0 && !targets)) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    for (int32_t i = 0; i < count; ++i) {
      if (!targets[i]) return QO_INVALID_POINTER;
      if (int rc = db_table_copy_grants_of(inst, owner, table, targets[i])) return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

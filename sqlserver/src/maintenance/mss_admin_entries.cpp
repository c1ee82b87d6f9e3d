// Entries of an administration program that SQL Server answers itself: the admin schema
// and the privileges. The rest of them are written once (common/exports/admin_entries).
#include <string>
#include <vector>

#include "catalog/mss_names.h"
#include "connection/mss_instance.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_describe.h"
#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace mss = vyr::sqlserver;

extern "C" {

int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  vyr::core::wcopy(name, MSS_NAME_LEN, mss::db_admin_owner(inst));
  return 0;
}

int DB_table_get_grantee_permissions(DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table,
                                     int32_t* mask) {
  try {
    return mss::db_table_get_grantee_privileges(inst, grantee, table, mask, true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_duplicate_privileges(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t count,
                                  const VYRWCHAR* const* targets) {
  if (!inst || !owner || !table || (count > 0 && !targets)) return QO_INVALID_POINTER;
  try {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < count; ++i) names.emplace_back(vyr::core::wstr(targets[i]));
    return mss::db_table_copy_grants(inst, owner, table, names, false, 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The name as given: the engine's tables are told by their own names.
int DB_table_is_support_table(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR*) {
  CommonStreamState* st = common_state(stream);
  if (!st || !st->instance || !table) return 0;
  return mss::db_is_support_table_name(st->instance, vyr::core::wstr(table));
}

}  // extern "C"

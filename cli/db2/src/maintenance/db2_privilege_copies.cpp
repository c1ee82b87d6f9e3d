// A table's grants re-issued on several tables in turn, the first failure ending the run.
#include <new>
#include <string>

#include "catalog/db2_names.h"

#include "tables/db2_table_maintenance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" int DB_table_duplicate_privileges(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                             int32_t count, const VYRWCHAR* const* targets) {
  if (!inst || !table || (count > 0 && !targets)) return QO_INVALID_POINTER;
  try {
    // A bare table name is the given owner's, not the connected user's.
    std::u16string source = vyr::core::wstr(table);
    if (owner && owner[0] && !vyr::db2::db_has_period_outside_quotes(source))
      source = vyr::core::wstr(owner) + u"." + source;
    for (int32_t i = 0; i < count; ++i) {
      if (!targets[i]) return QO_INVALID_POINTER;
      if (int rc = vyr::db2::db_table_copy_privileges(inst, source.c_str(), targets[i], false)) return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

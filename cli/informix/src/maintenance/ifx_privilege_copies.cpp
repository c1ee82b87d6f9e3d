// A table's grants issued again on other tables: every target name is checked before the
// first grant, and the first target whose grants fail ends the copy with its failure.
#include <new>
#include <string>
#include <vector>

#include "tables/ifx_registered_tables.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" int DB_table_duplicate_privileges(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                             int32_t count, const VYRWCHAR* const* targets) {
  using namespace vyr::informix;
  if (!inst || !table || (count > 0 && !targets)) return QO_INVALID_POINTER;
  try {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < count; ++i) {
      if (!targets[i]) return QO_INVALID_POINTER;
      names.emplace_back(vyr::core::wstr(targets[i]));
      if (!db_ddl_table_name_ok(names.back())) return QO_INVALID_NAME;
    }
    const std::u16string bare = vyr::core::wstr(table);
    const std::u16string source = owner && owner[0] ? vyr::core::wstr(owner) + u"." + bare : bare;
    for (const std::u16string& target : names)
      if (int rc = db_table_copy_privileges(inst, source, target, false)) return rc;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Dropping a view by name.
#include <string>

#include "catalog/ora_ddl_names.h"
#include "statement/ora_vya.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/errors.h"

extern "C" {

int DB_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view) {
  if (!inst || !view) return QO_INVALID_POINTER;
  std::u16string name(view);
  for (char16_t& c : name)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  if (int rc = vyr::ora::db_ddl_name_check(name)) return rc;
  const int ora =
      vyr::ora::db_execute_immediate(inst, (u"drop view " + name).c_str(), 0, vyr::ora::kExecEndsTransaction);
  switch (ora) {
    case 0: return 0;
    case 942: return QO_VIEW_NOEXIST;
    case 1403: return QO_ROW_NOEXIST;
    case 1031: return QO_NO_PERMISSIONS;
    default: return QO_DB_IO_ERROR;
  }
}

}  // extern "C"

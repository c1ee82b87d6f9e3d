// Dropping a view by name.
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_vya.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/errors.h"

extern "C" {

int DB_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view) {
  if (!inst || !view) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // Unquoted parts fold to upper case, quoted ones keep theirs: a quoted mixed-case name
  // never names another view.
  vyr::ora::OraTableName parts;
  if (int rc = vyr::ora::db_parse_table_name(view, inst->current_user, &parts)) return rc;
  const bool qualified = vyr::ora::db_last_dot_outside_quotes(view) != std::u16string_view::npos;
  const std::u16string name = qualified ? parts.owner + u"." + parts.table : parts.table;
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

#include "tables/ifx_xml_column_drop.h"

#include <string>

#include "catalog/ifx_names.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

int S_xmlcolumn_delete_native(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column, const DB_REGINFO& reg) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  int rc = DB_table_drop_column(inst, table.c_str(), column.column_name);
  const DB_XERR first = inst->common.xerr;
  const bool failed = rc != 0;
  if (reg.object_flags & DB_REG_MULTIVERSION) {
    // The adds table by its owner's name as the drop checks it: "<owner>.a<n>".
    const std::u16string adds = db_make_registration_object_name(u"a", reg.registration_id, nullptr, reg.owner);
    const int adds_rc = DB_table_drop_column(inst, adds.c_str(), column.column_name);
    if (adds_rc != 0) rc = adds_rc;
  }
  // The failure first met is the one the caller reads.
  if (failed) inst->common.xerr = first;
  return rc;
}

}  // namespace vyr::informix

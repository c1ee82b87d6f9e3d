// An XML column's catalogue row rewritten (its index, minimum id, keyword and flags), and
// one XML column of a registered table deleted: its objects first, then the column of
// the business table (and of the adds table of a multiversioned one).
#include "xml/ifx_xml_column_admin.h"

#include <new>
#include <string>

#include "shared_state/ifx_routine_calls.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ifx_xml_tables.h"

using namespace vyr::informix;

extern "C" {

int DB_xmlcolumn_update(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const int rc = db_xml_procedure(
        inst, u"vyr_xmlcols_upd", u"(?,?,?,?,?)",
        {routine_int(column->column_id), routine_int(column->index_id, column->index_id <= 0),
         routine_int(column->minimum_id), routine_wide(vyr::core::wstr(column->config_keyword)),
         routine_int(column->xflags)});
    // The cached entry is the old row: the next read takes the catalogue's.
    if (rc == 0) db_xml_cache_drop(inst, column->column_id);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlcolumn_alter(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) { return DB_xmlcolumn_update(inst, column); }

int DB_xmlcolumn_delete(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const DB_REGINFO& reg = *registration;
    int first = db_xml_remove_column(inst, reg, column->column_id, std::u16string());
    DB_XERR kept = inst->common.xerr;
    // The id column goes last: its key to the document table is gone by now.
    const std::u16string business = db_xml_business_table(reg);
    int rc = DB_table_drop_column(inst, business.c_str(), column->column_name);
    if (rc && !first) first = rc, kept = inst->common.xerr;
    if (db_xml_multiversioned(reg)) {
      // The adds table by the name the table maintenance parses (its owner unquoted).
      DB_REGINFO adds_reg = reg;
      const std::u16string bare = u"a" + db_xml_number(reg.registration_id);
      vyr::core::wcopy(adds_reg.table_name, DB_REGINFO_TABLE_LEN, bare.c_str());
      const std::u16string adds = db_xml_business_table(adds_reg);
      rc = DB_table_drop_column(inst, adds.c_str(), column->column_name);
      if (rc && !first) first = rc, kept = inst->common.xerr;
    }
    db_xml_cache_drop(inst, column->column_id);
    if (first) inst->common.xerr = kept;
    return first;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

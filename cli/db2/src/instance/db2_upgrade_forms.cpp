#include "instance/db2_upgrade_forms.h"

#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/core/errlog.h"

namespace vyr::db2 {

// DB2 keeps an altered table in reorg-pending state until it is reorganised.
int db_upgraded_table_reorganise(DB_INSTANCE* inst, const char16_t* bare, const char* failure) {
  const int rc = db_execute_ddlsql(
      inst, u"CALL SYSPROC.ADMIN_CMD('REORG TABLE " + db_make_vyr_object_name(bare) + u"')", true, 1);
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failure, rc);
  return rc;
}

// The size and storage kind from the DBMS's catalogue (XML type, or a text column); rows
// whose column is gone stay.
std::u16string db_column_registry_upgrade_sql(const std::u16string& table) {
  const std::u16string column =
      u"FROM SYSCAT.COLUMNS c WHERE c.tabschema = cr.owner AND c.tabname = cr.table_name AND c.colname = "
      u"cr.column_name";
  return u"UPDATE " + table + u" cr SET column_size = (SELECT CASE WHEN c.typename = 'XML' THEN 60000 ELSE 0 END " +
         column +
         u"), object_flags = (SELECT CASE WHEN c.typename = 'XML' THEN BITOR(cr.object_flags, 128) ELSE "
         u"BITOR(cr.object_flags, 64) END " +
         column + u") WHERE cr.vyr_type = 10 AND EXISTS (SELECT 1 " + column + u")";
}

}  // namespace vyr::db2

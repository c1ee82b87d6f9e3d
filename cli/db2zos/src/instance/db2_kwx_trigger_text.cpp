// On DB2 for z/OS the trigger hands the change to the installation's VYR.VYR_UPDT_LMOD
// with the table's name; the trigger and its table named in the admin schema.
#include "instance/db2_kwx_trigger_text.h"

#include "catalog/db2_names.h"

namespace vyr::db2 {

int db_kwx_trigger_text(const vyr::cli::KwxItemTable& t, const std::u16string& trigger,
                        const vyr::cli::KwxTriggerEvent& e, std::u16string* text) {
  const std::u16string admin = kAdminSchema, table(t.table);
  *text = u"CREATE TRIGGER " + admin + u"." + trigger + u" AFTER " + std::u16string(e.event) + u" ON " + admin + u"." +
          table + u" REFERENCING " + std::u16string(e.referencing) +
          u" AS N FOR EACH ROW MODE DB2SQL WHEN (N.TYPE NOT IN (" + vyr::cli::db_kwx_item_types(t, u",  ") +
          u")) BEGIN ATOMIC CALL " + admin + u".VYR_UPDT_LMOD('" + table + u"'); END ";
  return 0;
}

}  // namespace vyr::db2

// The multiversioned view's edit objects on DB2 for z/OS: z/OS has no INSTEAD OF
// triggers, so the view's inserts, updates and deletes were served by procedures. z/OS
// builds no such view any more, so a procedure already gone is no failure; any other
// failure ends the run.
#include "registry/db2_mv_edit_drop.h"

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::db2 {

int db_mv_view_drop_edit_object(DB_INSTANCE* inst, const std::u16string& owner, int32_t registration_id, int kind,
                                const char* what) {
  std::u16string trigger;
  if (!db_make_mv_trigger_name(registration_id, kind, &trigger)) return QO_INVALID_PARAM_VALUE;
  const int rc = db_execute_ddlsql(inst, u"DROP PROCEDURE " + owner + u"." + trigger + u"PROC", true, kDropCommitted);
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to drop INSTEAD OF %s procedure %U.%U\n", what,
                     owner.c_str(), trigger.c_str());
  return rc;
}

}  // namespace vyr::db2

// The multiversioned view's INSTEAD OF triggers, one dropped at a time. DB2 drops a
// view's INSTEAD OF triggers with the view, so a trigger already gone is no failure; any
// other failure ends the run.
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
  const int rc = db_execute_ddlsql(inst, u"DROP TRIGGER " + owner + u"." + trigger, true, kDropCommitted);
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to drop INSTEAD OF %s trigger %U.%U\n", what,
                     owner.c_str(), trigger.c_str());
    return rc;
  }
  return 0;
}

}  // namespace vyr::db2

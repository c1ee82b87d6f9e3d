// The explain snapshot switch, DB2's statements over the family's one switch.
#include "statement/db2_analyze.h"

#include "connection/db2_errors.h"
#include "vyr/cli/connection/plan_trace.h"

namespace vyr::db2 {

int db_analyze_sql(DB_INSTANCE* inst, bool on) {
  static const vyr::cli::PlanTraceTexts kTexts{u"SET CURRENT EXPLAIN SNAPSHOT YES", u"SET CURRENT EXPLAIN SNAPSHOT NO",
                                               db_instance_set_cursor_xerr};
  return vyr::cli::db_analyze_sql(inst, on, kTexts);
}

}  // namespace vyr::db2

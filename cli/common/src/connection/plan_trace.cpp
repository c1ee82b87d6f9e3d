// The plan trace switch.
#include "vyr/cli/connection/plan_trace.h"

#include <cstdint>

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

int db_analyze_sql(DB_INSTANCE* inst, bool on, const PlanTraceTexts& texts) {
  if (!inst) return QO_INVALID_POINTER;
  VYR_ERRLOG* log = common_state(inst)->log;
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr, on ? texts.on : texts.off, vyr::common::CursorRole::kPrimary);
  int32_t rows = 0;
  if (rc == 0) rc = st.executeCount(&rows);
  if (rc != 0) {
    texts.set_xerr(inst, st.lastError());
    MUB_print_vyrerr(log, VYR_LOG_ERROR, " error in db_analyze_sql(%d).\n", rc);
    return QO_DB_IO_ERROR;
  }
  // A switch the operator asked for: an information line, not an error.
  MUB_print_vyrerr(log, VYR_LOG_INFO, on ? "SQL Trace Facility On...\n" : "SQL Trace Facility Off...\n");
  return 0;
}

}  // namespace vyr::cli

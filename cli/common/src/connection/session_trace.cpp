#include "vyr/cli/connection/session_trace.h"

#include "vyr/common/session_trace.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::cli {

bool db_trace_table_make(DB_INSTANCE* inst, TraceTables& tables, std::u16string_view ddl, const std::u16string& name) {
  CommonInstanceState* st = common_state(inst);
  int rc = tables.create(ddl);
  if (rc == QO_OBJECT_EXISTS) {
    if (tables.empty(ddl, name) == 0) return true;
    MUB_print_vyrerr(st->log, VYR_LOG_ERROR,
                     "db_session_trace_init:Error truncating table %U (%d)Error: << %U >>\nWendal Session Trace "
                     "Aborted\n\n",
                     name.c_str(), st->xerr.dbms_code, st->xerr.message);
    return false;
  }
  if (rc == 0) return true;
  MUB_print_vyrerr(st->log, VYR_LOG_ERROR,
                   "db_session_trace_init:Error creating table %U (%d)Error: << %U >>\nWendal Session Trace Aborted\n\n",
                   name.c_str(), st->xerr.dbms_code, st->xerr.message);
  return false;
}

int db_session_trace_command_run(TraceCommands& commands, std::u16string* text) {
  if (!text) return 0;
  std::u16string tag;
  switch (db_session_trace_parse(*text, VYR_TRACE_MATCH_CONTAINED, &tag)) {
    case VYR_TRACE_ON:
      commands.start(tag);
      break;
    case VYR_TRACE_OFF:
      if (int rc = commands.stop()) return rc;
      break;
    default:
      return 0;
  }
  *text = std::u16string(commands.replacement());
  return 0;
}

}  // namespace vyr::cli

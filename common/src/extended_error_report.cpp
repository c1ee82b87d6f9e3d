/*
 * Writes the extended error held by an instance to its log and, when a report file is given, to
 * that file too. An empty message ends the work early, and the second text is optional.
 */
#include "vyr/common/extended_error_report.h"

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"

namespace vyr::common {

void db_print_extended_error(DB_INSTANCE* inst, FILE* report) {
  if (!inst) return;
  CommonInstanceState* state = ::common_state(inst);
  const DB_XERR& x = state->xerr;
  if (!x.message[0]) return;
  MUB_print_vyrerr(state->log, VYR_LOG_ERROR, "EXTENDED ERROR:\n  %U\n", x.message);
  if (x.text[0]) MUB_print_vyrerr(state->log, VYR_LOG_ERROR, "  %U\n", x.text);
  if (!report) return;
  std::fprintf(report, "EXTENDED ERROR:\n  %s\n", vyr::core::narrow(vyr::core::wstr(x.message)).c_str());
  if (x.text[0]) std::fprintf(report, "  %s\n", vyr::core::narrow(vyr::core::wstr(x.text)).c_str());
}

}  // namespace vyr::common

// The report text of a failure.
#include "connection/db2_error_report.h"

#include <string>

#include "connection/db2_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

// For a code other than QO_DB_IO_ERROR the text stays empty: the report is then the prefix, a
// blank and a newline, or nothing without a prefix, and the second log entry is skipped.
int db_error_report_compose(DB_INSTANCE* inst, int32_t code, const char16_t* prefix, const char16_t* context,
                            std::u16string* report) {
  if (!inst || !prefix || !context || !report) return QO_INVALID_POINTER;
  const char* meaning = vyr_error_text(code);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error: %s (%d).\n%U\n", meaning ? meaning : "", code, context);
  std::u16string text;
  if (code == QO_DB_IO_ERROR) {
    // A copy: the account must not change while it is read.
    const DB_XERR x = inst->common.xerr;
    // With DBMS code -204 and message M the text is "DBMS error code: -204", then " M", each on
    // its own line; empty parts add no line.
    text = vyr::core::widen("DBMS error code: " + std::to_string(x.dbms_code) + "\n");
    if (x.message[0]) text += u" " + vyr::core::wstr(x.message) + u"\n";
    if (x.text[0]) text += u" " + vyr::core::wstr(x.text) + u"\n";
  }
  *report = prefix[0] ? std::u16string(prefix) + u" " + text + u"\n" : text;
  if (!text.empty()) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%U\n", report->c_str());
  return 0;
}

}  // namespace vyr::db2

// Whether both connections still answer: one select of a number on each.
#include <string>

#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

// The probe of one connection: 1 the primary, 2 the secondary. Any failure is the
// instance's extended error and -51.
int S_test_connection(DB_INSTANCE* inst, int number) {
  vyr::odbc::CliCursor cursor;
  const std::u16string sql =
      u"SELECT " + vyr::core::widen(std::to_string(number)) + u" FROM sysmaster:informix.sysdual";
  int rc = cursor.prepare(inst, nullptr, sql,
                          number == 1 ? vyr::odbc::kCursorPrimary : vyr::odbc::kCursorAutonomous);
  // The execution reads the one row.
  if (rc == 0) rc = cursor.executeQuery();
  int32_t answer = 0;
  int ind = 0;
  if (rc == 0) rc = cursor.getInt(1, &ind, &answer);
  if (rc == 0) return 0;
  vyr::informix::db_cli_set_instance_xerr(inst, cursor.lastError());
  return QO_DB_IO_ERROR;
}

}  // namespace

extern "C" {

int DB_instance_test_server(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    int rc = S_test_connection(inst, 1);
    if (rc == 0) rc = S_test_connection(inst, 2);
    if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d) testing server status.\n", rc);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

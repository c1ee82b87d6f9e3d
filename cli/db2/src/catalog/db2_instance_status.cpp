// The instance's STATUS row of SERVER_CONFIG, read and written.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

// Reported with success when the row is absent and when its value is NULL.
constexpr int32_t kStatusMissing = 1;
// Reported beside the error code QO_DB_CONNECTION_LOST, so a caller that reads the status alone
// still sees the loss.
constexpr int32_t kStatusConnectionLost = 3;

// The failure as the extended error, logged under the export's name: -409 for a lost
// connection, else -51.
int status_failure(DB_INSTANCE* inst, const vyr::odbc::CliCursor& st, const char* function) {
  const vyr::common::CursorError& e = st.lastError();
  vyr::db2::db_instance_set_cursor_xerr(inst, e);
  const std::u16string state = vyr::core::widen(e.sqlstate);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: %d, %U\n%s: %U\n", function, e.native, state.c_str(),
                   function, e.message.c_str());
  // The loss is recognised by the SQLSTATE or by the cursor's own code; one of the two is enough.
  return vyr::db2::db_sqlstate_is_connection_lost(e.sqlstate) || e.code == QO_DB_CONNECTION_LOST
             ? QO_DB_CONNECTION_LOST
             : QO_DB_IO_ERROR;
}

}  // namespace

extern "C" {

int DB_instance_get_status(DB_INSTANCE* inst, int32_t* status) {
  if (!inst || !status) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *status = 0;
  const std::u16string table = vyr::db2::db_make_system_table_name(inst, vyr::db2::SystemTable::kServerConfig);
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr, u"SELECT num_prop_value FROM  " + table + u" WHERE prop_name = 'STATUS'");
  // A missing table goes back to the caller as it is, with *status 0, nothing logged and no
  // extended error set here.
  if (rc == QO_TABLE_NOEXIST) return rc;
  if (rc == 0) rc = st.execute();
  // No STATUS row is an answer and not a failure, so this test stands before the error path.
  if (rc == QO_NO_MORE_ROWS) {
    *status = kStatusMissing;
    return 0;
  }
  int ind = 0;
  int32_t value = 0;
  if (rc == 0) rc = st.getInt(1, &ind, &value);
  if (rc != 0) {
    rc = status_failure(inst, st, "DB_instance_get_status");
    if (rc == QO_DB_CONNECTION_LOST) *status = kStatusConnectionLost;
    return rc;
  }
  *status = ind == vyr::common::kCursorNull ? kStatusMissing : value;
  return 0;
}

// The row is written and committed; a row that is not there, or a commit that fails, is
// a failure.
int DB_instance_set_status(DB_INSTANCE* inst, int32_t status) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = vyr::db2::db_make_system_table_name(inst, vyr::db2::SystemTable::kServerConfig);
  vyr::odbc::CliCursor st;
  // One four-byte integer marker, bound below as parameter 1.
  const vyr::common::CursorParam param[] = {{DB_CT_INTEGER, 4}};
  int rc = st.prepareWithParams(inst, nullptr,
                                u"UPDATE " + table + u" SET num_prop_value = ?  WHERE prop_name = 'STATUS'", param);
  // The writer turns the missing table into a release error, where the reader passes
  // QO_TABLE_NOEXIST on.
  if (rc == QO_TABLE_NOEXIST) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_instance_set_status()\nSERVER_CONFIG table does not exist.\n");
    return QO_RELEASE_TABLE_INVALID;
  }
  if (rc == 0) rc = st.setInt(1, 0, status);
  if (rc == 0) rc = st.execute();
  // An UPDATE that matches no row leaves rc at 0 here, so it has to be asked for separately;
  // otherwise a lost status would be reported as written.
  if (rc == 0 && st.touchedNoRow()) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_set_status: %d, %U\nDB_instance_set_status: %U\n",
                     110, u"02000", u"no STATUS row");
    db_xerr_set_a(&inst->common.xerr, QO_DB_IO_ERROR, 110, "no STATUS row in SERVER_CONFIG");
    return QO_DB_IO_ERROR;
  }
  // The helper is called for its log line and extended error. Its result is dropped, so a lost
  // connection also comes back as QO_DB_IO_ERROR from this function.
  if (rc != 0) {
    status_failure(inst, st, "DB_instance_set_status");
    return QO_DB_IO_ERROR;
  }
  // The cursor is closed before the unit of work is committed.
  st.close();
  // Inside the client's transaction its commit writes the row.
  if (inst->user_transaction) return 0;
  return vyr::db2::db_commit_ddlsql(inst);
}

}  // extern "C"

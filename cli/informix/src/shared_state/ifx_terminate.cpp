// Ending another engine connection's Informix session: only a caller the DBMS lets run
// onmode -z may, the session is the one the target's process row and the DBMS both name
// (session id and client process together), and the target's locks and process row go
// only once the DBMS has confirmed the end.
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/session_end.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

namespace {

// The DBMS refuses its administration function to this user.
constexpr int32_t kNoAdminPrivilege = -387;

void log_failure(DB_INSTANCE* inst, const char* format, int rc, const vyr::common::CursorError& error) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, format, rc, error.native, error.sqlstate, error.message.c_str());
}

// The Informix session id the target's process row keeps; -1015 without a row.
int read_session_id(DB_INSTANCE* inst, int32_t vyr_id, int32_t* spid) {
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_INTEGER, 4}};
  int rc = st.prepareWithParams(
      inst, nullptr, u"SELECT SPID FROM " + db_make_system_table_name(inst, u"process_information") + u" WHERE VYR_ID = ?",
      params);
  if (rc == 0) rc = st.setInt(1, 0, vyr_id);
  if (rc == 0) rc = st.executeQuery();
  int ind = 0;
  if (rc == 0) rc = st.getInt(1, &ind, spid);
  if (rc == QO_NO_MORE_ROWS) return QO_TYPE_MISSING;
  if (rc != 0) db_cli_set_instance_xerr(inst, st.lastError());
  return rc;
}

// The session as the DBMS lists it now: the same session id for the same client process;
// the fetch's -4 when it is gone.
int read_live_session(DB_INSTANCE* inst, int32_t pid, int32_t spid, int32_t* sid) {
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}};
  int rc = st.prepareWithParams(inst, nullptr,
                                u"SELECT sid from sysmaster:informix.syssessions where pid = ? and sid = ? ", params);
  if (rc == 0) rc = st.setInt(1, 0, pid);
  if (rc == 0) rc = st.setInt(2, 0, spid);
  if (rc == 0) rc = st.executeQuery();
  int ind = 0;
  if (rc == 0) rc = st.getInt(1, &ind, sid);
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, st.lastError());
    log_failure(inst, "DB_connection_terminate_process: ret(%d) %d, %s, %U\n", rc, st.lastError());
  }
  return rc;
}

// onmode -z through the administration function on the secondary connection. The
// function answers a negative number for a command it did not carry out: that is no end.
int S_terminate_session_process(DB_INSTANCE* inst, int32_t sid) {
  vyr::odbc::CliCursor st;
  const std::string text = "EXECUTE FUNCTION sysadmin:ADMIN ('onmode', 'z','" + std::to_string(sid) + "')";
  SQLINTEGER answer = 0;
  SQLLEN ind = 0;
  SQLRETURN r = st.allocateOn(inst, inst->autonomous);
  if (SQL_SUCCEEDED(r)) r = st.prepareStatementText(std::u16string(text.begin(), text.end()));
  if (SQL_SUCCEEDED(r)) r = st.bindColumnTo(1, SQL_C_SLONG, &answer, sizeof answer, &ind);
  if (SQL_SUCCEEDED(r)) r = st.executeBound();
  if (SQL_SUCCEEDED(r)) r = st.fetchRow();
  if (!SQL_SUCCEEDED(r)) {
    vyr::common::CursorError record;
    if (st.statement())
      vyr::odbc::cli_read_error(SQL_HANDLE_STMT, st.statement(), inst->autonomous, &raw_statement_rules(), &record);
    if (record.code == 0) record.code = QO_DB_IO_ERROR;
    db_cli_set_instance_xerr(inst, record);
    log_failure(inst, "S_terminate_session_process: ret(%d) %d, %s, %U\n", record.code, record);
    return record.code;
  }
  st.close();
  if (ind != SQL_NULL_DATA && answer < 0) {
    vyr::common::CursorError refused;
    refused.code = QO_DB_IO_ERROR;
    refused.native = answer;
    refused.message = u"onmode -z was not carried out";
    db_cli_set_instance_xerr(inst, refused);
    (void)vyr::odbc::cli_end_transaction(inst->autonomous, false);
    return QO_DB_IO_ERROR;
  }
  if (!SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->autonomous, true))) return QO_DB_IO_ERROR;
  return 0;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_connection_user_has_terminate_priv(DB_INSTANCE* inst, const VYRWCHAR*, int32_t* rights) {
  if (!inst || !rights) return QO_INVALID_POINTER;
  *rights = 0;
  // Preparing the call is enough: the DBMS checks the privilege at prepare time.
  vyr::odbc::CliCursor st;
  const int rc = st.prepare(inst, nullptr, u"EXECUTE FUNCTION sysadmin:ADMIN ('onmode', 'z','-1')");
  if (rc == 0) {
    *rights = 2;
    return 0;
  }
  if (st.lastError().native == vyr::informix::kNoAdminPrivilege) return 0;
  vyr::informix::db_cli_set_instance_xerr(inst, st.lastError());
  vyr::informix::log_failure(inst, "DB_connection_user_has_terminate_priv: result(%d) %d, %s, %U\n", rc,
                             st.lastError());
  return rc;
}

int DB_connection_terminate_process(DB_INSTANCE* inst, int32_t connection_id, int32_t pid) {
  if (!inst) return QO_INVALID_POINTER;
  // Asked first: a caller the DBMS would refuse ends nothing and removes nothing.
  int32_t rights = 0;
  if (int rc = DB_connection_user_has_terminate_priv(inst, nullptr, &rights)) return rc;
  if (rights != 2) return QO_NO_PERMISSIONS;
  int32_t spid = 0;
  if (int rc = vyr::informix::read_session_id(inst, connection_id, &spid)) return rc;
  int32_t sid = 0;
  if (int rc = vyr::informix::read_live_session(inst, pid, spid, &sid)) return rc;
  // No session to end, so no end to confirm: the target's rows stay.
  if (sid <= 0) return QO_NO_MORE_ROWS;
  // The session is gone once the DBMS says so: what it held goes too.
  return vyr::cli::db_connection_session_end(inst, connection_id, sid, [inst](int32_t session) {
    return vyr::informix::S_terminate_session_process(inst, session);
  });
}

}  // extern "C"

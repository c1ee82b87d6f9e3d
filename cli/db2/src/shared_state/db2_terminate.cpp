// Ending another engine connection's DB2 application: only the admin or the owner of the
// target's process row may, and a target whose application is gone still loses its
// stale locks and process row.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/session_end.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

// The target's application id and owner from its process row; -1015 without a row.
int read_process_row(DB_INSTANCE* inst, int32_t connection_id, VYRWCHAR* app_id, VYRWCHAR* owner) {
  vyr::odbc::CliCursor st;
  const std::u16string table = db_make_system_table_name(inst, SystemTable::kProcessInformation);
  const vyr::common::CursorParam params[] = {{DB_CT_INTEGER, 4}};
  int rc = st.prepareWithParams(inst, nullptr, u"SELECT APP_ID, OWNER FROM " + table + u" WHERE VYR_ID = ?", params);
  if (rc == 0) rc = st.setInt(1, 0, connection_id);
  if (rc == 0) rc = st.execute();
  int ind = 0;
  if (rc == 0) rc = st.getWString(1, &ind, app_id, 65);
  if (rc == 0) rc = st.getWString(2, &ind, owner, kUserLen);
  st.close();
  return rc == QO_NO_MORE_ROWS ? QO_TYPE_MISSING : rc;
}

// The DB2 application of the client process with that application id; 0 when it is gone.
int read_application(DB_INSTANCE* inst, int32_t pid, const VYRWCHAR* app_id, int32_t* handle) {
  *handle = 0;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_INTEGER, 4}, {DB_CT_NSTRING, 64}};
  int rc = st.prepareWithParams(inst, nullptr,
                                u"SELECT APPLICATION_HANDLE FROM TABLE(MON_GET_CONNECTION(NULL,-1)) WHERE CLIENT_PID = ? "
                                u"AND APPLICATION_ID = ?",
                                params);
  if (rc == 0) rc = st.setInt(1, 0, pid);
  if (rc == 0) rc = st.setWString(2, 0, app_id);
  if (rc == 0) rc = st.execute();
  int ind = 0;
  if (rc == 0) rc = st.getInt(1, &ind, handle);
  st.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// FORCE APPLICATION on the autonomous connection, whose cursor commits it on its own.
int S_terminate_session_process(DB_INSTANCE* inst, int32_t handle) {
  vyr::odbc::CliCursor st;
  const std::string text = "CALL SYSPROC.ADMIN_CMD('FORCE APPLICATION (" + std::to_string(handle) + ")')";
  int rc = st.prepare(inst, nullptr, std::u16string(text.begin(), text.end()), vyr::common::CursorRole::kAutonomous);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  st.close();
  return rc;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

// Every user may ask; the termination itself holds each to the targets it may end.
int DB_connection_user_has_terminate_priv(DB_INSTANCE* inst, const VYRWCHAR*, int32_t* rights) {
  if (!inst || !rights) return QO_INVALID_POINTER;
  *rights = 2;
  return 0;
}

int DB_connection_terminate_process(DB_INSTANCE* inst, int32_t connection_id, int32_t pid) {
  if (!inst) return QO_INVALID_POINTER;
  VYRWCHAR app_id[65] = {}, owner[vyr::db2::kUserLen] = {};
  if (int rc = vyr::db2::read_process_row(inst, connection_id, app_id, owner)) return rc;
  const bool admin = DB_instance_user_is_vyr_admin(inst, inst->login_user) != 0;
  if (!admin && vyr::db2::db_compare_names(owner, inst->current_user) != 0) return QO_NO_PERMISSIONS;
  int32_t handle = 0;
  if (int rc = vyr::db2::read_application(inst, pid, app_id, &handle)) return rc;
  // A target already gone keeps no locks nor process row either.
  if (handle <= 0) return vyr::cli::db_connection_session_end(inst, connection_id, handle, nullptr);
  return vyr::cli::db_connection_session_end(inst, connection_id, handle, [inst](int32_t application) {
    return vyr::db2::S_terminate_session_process(inst, application);
  });
}

}  // extern "C"

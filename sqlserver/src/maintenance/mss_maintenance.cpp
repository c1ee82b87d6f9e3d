// Maintenance of a connection from outside: who may end connections and administer
// the instance, and ending one connection with its rows in the shared-state tables.
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kMayTerminate = 2;

bool same_name(const VYRWCHAR* a, std::u16string_view b) {
  return a && vyr::core::wequal_nocase(vyr::core::wstr(a), b);
}

// The connection's locks of every kind and its process row; each removal's result is
// not the caller's concern.
void remove_rows(DB_INSTANCE* inst, int32_t vyr_id) {
  db_shared_state_store().layer_locks_delete_user(inst, vyr_id);
  db_shared_state_store().state_locks_delete_user(inst, vyr_id);
  db_shared_state_store().table_locks_delete_user(inst, vyr_id);
  db_shared_state_store().object_locks_delete_user(inst, vyr_id);
  db_shared_state_store().pinfo_delete(inst, vyr_id);
}

int fetch_ints(DB_INSTANCE* inst, const std::u16string& sql, std::vector<int32_t>* out) {
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, sql, kCursorAutocommit);
  for (; rc == 0; rc = cursor.fetch()) {
    int null = 0;
    int32_t v = 0;
    if ((rc = cursor.getInt(1, &null, &v)) != 0) return rc;
    out->push_back(v);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_instance_user_is_vyr_admin(DB_INSTANCE* inst, const VYRWCHAR* user) {
  if (!inst) return 0;
  if (same_name(user, vyr::core::wstr(inst->user_at_connect))) return inst->administrator ? 1 : 0;
  if (user && user[0] && (same_name(user, db_admin_owner(inst)) || same_name(user, u"dbo"))) return 1;
  if (!inst->single_database) return 0;
  int32_t member = 0;
  return db_fetch_int(inst, u"SELECT IS_MEMBER('db_owner')", &member) == 0 && member == 1 ? 1 : 0;
}

int DB_connection_user_has_terminate_priv(DB_INSTANCE* inst, const VYRWCHAR* user, int32_t* rights) {
  if (!inst || !user || !rights) return QO_INVALID_POINTER;
  *rights = 0;
  if (db_compare_names(inst, user, u"dbo") == 0) {
    *rights = kMayTerminate;
    return 0;
  }
  int32_t answer = 0;
  const std::u16string owner = db_admin_owner(inst);
  if (db_compare_names(inst, user, owner.c_str()) != 0) {
    if (!inst->single_database) return 0;
    if (int rc = db_fetch_int(inst, u"SELECT IS_MEMBER('db_owner')", &answer)) return rc;
    if (answer == 0) return 0;
  }
  if (db_fetch_int(inst, u"SELECT IS_SRVROLEMEMBER('sysadmin')", &answer) == 0 && answer == 1) {
    *rights = kMayTerminate;
    return 0;
  }
  if (int rc = db_fetch_int(inst, u"SELECT IS_SRVROLEMEMBER('processadmin')", &answer)) return rc;
  if (answer == 1) *rights = kMayTerminate;
  return 0;
}

// Ends the DBMS session recorded for the connection, then removes its rows and those of
// its proxy sessions. Only the recorded session is killed: a program name is no
// identity (other clients of the same program, on any host, share it).
int DB_connection_terminate_process(DB_INSTANCE* inst, int32_t connection_id, int32_t) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string pinfo = db_make_systab_name(inst, u"VYR_process_information");
  int32_t spid = 0;
  int rc = db_fetch_int(
      inst, u"SELECT spid FROM " + pinfo + u" WHERE vyr_id = " + vyr::common::db_decimal(connection_id), &spid);
  if (rc != 0) return rc;
  {
    vyr::odbc::CliCursor kill;
    rc = kill.prepareAndExecute(inst, nullptr, u"KILL " + vyr::common::db_decimal(spid), kCursorAutocommit);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_connection_terminate_process()::\n\t Error (%d) Terminate process with vyr_id = %d and spid = "
                     "%d\n",
                     rc, connection_id, spid);
    return rc;
  }
  remove_rows(inst, connection_id);
  std::vector<int32_t> proxies;
  rc = fetch_ints(inst, u"SELECT vyr_id FROM " + pinfo + u" WHERE spid = " + vyr::common::db_decimal(spid), &proxies);
  for (int32_t id : proxies) remove_rows(inst, id);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_connection_terminate_process()::\n\t Error (%d) Terminate proxy sessions with vyr_id = %d and "
                     "spid = %d\n",
                     rc, connection_id, spid);
  const int committed = db_trans_commit(inst);
  return rc != 0 ? rc : committed;
}

}  // extern "C"

// Ending another client's connection: its DBMS sessions are found through the process
// rows' audit session ids and killed, then its locks and process row go. Only the
// connection and its proxy children are touched, only rows with a known audit session,
// and the rows of a session go only once it is killed or found gone, so a live
// connection never loses its locks.
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/ora_object_names.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

constexpr int32_t kTerminateRelease = 100000;
constexpr int32_t kOraNoSuchSession = 30;    // the session is gone already
constexpr int32_t kOraMarkedForKill = 31;    // the kill is taken, the session ends later

struct TerminateSession {
  int32_t sid = 0, serial = 0, vyr_id = 0, instance = 0;
};

// A row of cluster_database = TRUE: 1; none: 0; a failure: -51.
int32_t cluster_database(DB_INSTANCE* inst, bool* cluster) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, u"SELECT 1 FROM v$parameter WHERE name = 'cluster_database' AND value = 'TRUE'");
  if (rc == 0) rc = c.execute();
  if (rc == 0) {
    *cluster = true;
    return 0;
  }
  *cluster = false;
  return rc == QO_NO_MORE_ROWS ? 0 : QO_DB_IO_ERROR;
}

std::u16string sessions_sql(const Name& pinfo, bool cluster) {
  const std::u16string rows = u"(SELECT audsid, vyr_id FROM " + pinfo +
                              u" WHERE audsid != 0 AND (vyr_id = :vyr_id OR parent_vyr_id = :vyr_id)) pinfo";
  if (cluster)
    return u"SELECT ses.sid, ses.serial#, pinfo.vyr_id, ses.inst_id FROM gv$session ses," + rows +
           u" WHERE ses.audsid = pinfo.audsid AND ses.username IS NOT NULL";
  return u"SELECT ses.sid, ses.serial#, pinfo.vyr_id FROM v$session ses," + rows + u" WHERE ses.audsid = pinfo.audsid";
}

int32_t sessions_of(DB_INSTANCE* inst, const Name& pinfo, bool cluster, int32_t vyr_id,
                    std::vector<TerminateSession>* out) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, sessions_sql(pinfo, cluster));
  if (rc == 0) rc = c.setInt(1, 0, vyr_id);
  for (rc = rc == 0 ? c.execute() : rc; rc == 0; rc = c.fetch()) {
    TerminateSession s;
    int ind = 0;
    rc = c.getInt(1, &ind, &s.sid);
    if (rc == 0) rc = c.getInt(2, &ind, &s.serial);
    if (rc == 0) rc = c.getInt(3, &ind, &s.vyr_id);
    if (rc == 0 && cluster) rc = c.getInt(4, &ind, &s.instance);
    if (rc != 0) break;
    out->push_back(s);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : QO_DB_IO_ERROR;
}

// 0 when the session is ended or no longer there, else Oracle's code.
int32_t kill_session(DB_INSTANCE* inst, const TerminateSession& s, bool cluster) {
  std::string text = "ALTER SYSTEM KILL SESSION '" + std::to_string(s.sid) + "," + std::to_string(s.serial);
  if (cluster) text += ",@" + std::to_string(s.instance);
  text += "'";
  const int32_t ora = db_execute_immediate(inst, vyr::core::widen(text).c_str(), 0, kExecPlain);
  if (ora == kOraNoSuchSession || ora == kOraMarkedForKill) return 0;
  return ora;
}

// Every lock of the connection, then its process row (deleted directly when the package
// refuses).
void remove_connection_rows(DB_INSTANCE* inst, const Name& pinfo, int32_t vyr_id) {
  OraSharedStateStore& store = db_shared_state_store();
  store.all_locks_delete(inst, vyr_id);
  if (store.pinfo_delete_by_pid(inst, vyr_id) == 0) return;
  OraCursor c;
  if (c.prepare(inst, nullptr, u"DELETE FROM " + pinfo + u" WHERE vyr_id = :vyr_id") == 0 && c.setInt(1, 0, vyr_id) == 0)
    c.execute();
}

}  // namespace
}  // namespace vyr::ora

extern "C" {

using namespace vyr::ora;

int DB_connection_user_has_terminate_priv(DB_INSTANCE* inst, const VYRWCHAR*, int32_t* rights) {
  if (!inst || !rights) return QO_INVALID_POINTER;
  *rights = 0;
  vyr_xerr_clear(&inst->common.xerr);
  std::vector<std::u16string> roles;
  {
    OraCursor c;
    int32_t rc = c.prepare(inst, nullptr,
                           u"SELECT granted_role FROM user_role_privs WHERE granted_role IN ('DBA', 'SELECT_CATALOG_ROLE')");
    for (rc = rc == 0 ? c.execute() : rc; rc == 0 && roles.size() < 2; rc = c.fetch()) {
      VYRWCHAR role[130] = {};
      int ind = 0;
      if ((rc = c.getWString(1, &ind, role, 130)) != 0) break;
      roles.emplace_back(role);
    }
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  }
  for (const std::u16string& role : roles) {
    if (vyr::core::wequal_nocase(role, u"DBA")) {
      *rights = 2;
      return 0;
    }
    if (!vyr::core::wequal_nocase(role, u"SELECT_CATALOG_ROLE")) continue;
    // The role reads the session views; killing needs ALTER SYSTEM granted directly.
    OraCursor c;
    int32_t rc = c.prepare(inst, nullptr, u"SELECT count(*) FROM user_sys_privs WHERE privilege = 'ALTER SYSTEM'");
    int64_t count = 0;
    bool null = false;
    if (vyr::common::db_first_column_value(c, rc == 0 ? c.execute() : rc, &count, &null) != 0) return QO_DB_IO_ERROR;
    if (!null && count > 0) {
      *rights = 2;
      return 0;
    }
  }
  return 0;
}

int DB_connection_terminate_process(DB_INSTANCE* inst, int32_t connection_id, int32_t) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (inst->release.release < kTerminateRelease) return QO_RELEASE_TABLE_INVALID;
  try {
    bool cluster = false;
    if (int32_t rc = cluster_database(inst, &cluster)) return rc;
    const Name pinfo = db_make_process_information_table_name(inst);
    std::vector<TerminateSession> sessions;
    if (int32_t rc = sessions_of(inst, pinfo, cluster, connection_id, &sessions)) return rc;
    for (const TerminateSession& s : sessions) {
      if (int32_t ora = kill_session(inst, s, cluster)) {
        // Still alive as far as we know: its locks and process row stay.
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_connection_terminate_process()::\n\t Error (%d) Terminate process with vyr_id = %d: sid = "
                         "%d: serial# = %d\n",
                         ora, s.vyr_id, s.sid, s.serial);
        continue;
      }
      remove_connection_rows(inst, pinfo, s.vyr_id);
    }
    return db_commit(inst);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

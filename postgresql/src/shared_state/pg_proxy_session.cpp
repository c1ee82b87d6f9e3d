// Proxy sessions (the primary connection working as another role) and the ending of
// another connection's processes: both keep the shared process rows and locks in step.
#include "shared_state/pg_proxy_session.h"

#include <cstring>
#include <new>
#include <string>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_instance_query.h"
#include "statement/pg_names.h"
#include "shared_state/pg_pinfo.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

using U = std::u16string;

void proxy_xerr(DB_INSTANCE* inst, int32_t code, const char* message) {
  db_xerr_set_a(&inst->common.xerr, code, 0, message);
}

PgProxyState* proxy_state(DB_INSTANCE* inst) {
  if (!inst->proxy) inst->proxy = new (std::nothrow) PgProxyState();
  return inst->proxy;
}

// The connection id a proxy role works under: the one reserved for it earlier, else a
// new one kept for the instance's life.
int proxy_connection_id(DB_INSTANCE* inst, PgProxyState* p, const VYRWCHAR* role, int32_t* id) {
  for (int32_t i = 0; i < p->cached; ++i)
    if (wcasecmp(p->cache[i].role, role) == 0) {
      *id = p->cache[i].connection_id;
      return 0;
    }
  int rc = vyr::common::backend().shared_state_store().vyr_id_get(inst);
  if (rc < 0) return rc;
  *id = rc;
  if (p->cached < int32_t(sizeof p->cache / sizeof p->cache[0])) {
    wcopy(p->cache[p->cached].role, PG_USER_LEN, role);
    p->cache[p->cached++].connection_id = rc;
  }
  return 0;
}

// The proxy's own process row, copied from the connection's row; a connection without
// one (no shared state) writes none.
int proxy_row_write(DB_INSTANCE* inst, PgProxyState* p) {
  if (!inst->open.system_tables || inst->open.read_only || inst->vyr_id < 0) return 0;
  SM_PINFO own;
  std::memset(&own, 0, sizeof own);
  vyr::sm::SharedStateStore& store = vyr::common::backend().shared_state_store();
  int rc = store.pinfo_get_by_id(inst, inst->vyr_id, &own);
  if (rc == QO_PROCESS_NOT_FOUND) return 0;
  if (rc != 0) return rc;
  rc = store.pinfo_insert(inst, p->connection_id, own.pid, own.direct_connect, own.sysname, own.nodename, own.xdr);
  if (rc == QO_NO_PERMISSIONS) {
    // A row is written only under an id drawn and not used yet; the kept id was used by
    // an earlier switch, whose row went at its end, so the role takes a new one.
    int drawn = store.vyr_id_get(inst);
    if (drawn < 0) return drawn;
    for (int32_t i = 0; i < p->cached; ++i)
      if (p->cache[i].connection_id == p->connection_id) p->cache[i].connection_id = drawn;
    p->connection_id = drawn;
    rc = store.pinfo_insert(inst, drawn, own.pid, own.direct_connect, own.sysname, own.nodename, own.xdr);
  }
  if (rc == 0) p->row_written = 1;
  return rc;
}

// Back to the connected role: the proxy's row goes, the current user is asked again.
int proxy_end(DB_INSTANCE* inst, PgProxyState* p) {
  int rc = db_execute_direct_primary(inst, u"RESET ROLE", 1, 2);
  if (rc != 0) return rc;
  if (p->row_written) vyr::common::backend().shared_state_store().pinfo_delete(inst, p->connection_id);
  p->row_written = 0;
  p->role[0] = 0;
  p->connection_id = -1;
  db_instance_set_session_user(inst, nullptr);
  return 0;
}

// Whether the connected role may work as `role`: it must exist, must not be a superuser
// and the connected role must be a member of it. 0, -25 refused, or the query's failure.
int proxy_allowed(DB_INSTANCE* inst, const U& role) {
  DBCursor cur;
  PgParamDef def = {PG_CT_STRING, PG_USER_LEN};
  int rc = cur.prepareParams(inst, nullptr,
                             u"SELECT CASE WHEN r.rolsuper THEN 1 ELSE 0 END, "
                             u"CASE WHEN pg_catalog.pg_has_role(session_user, r.oid, 'MEMBER') THEN 1 ELSE 0 END "
                             u"FROM pg_catalog.pg_roles r WHERE r.rolname = $1",
                             1, &def);
  if (rc == 0) rc = cur.setWString(1, 0, role.c_str());
  if (rc == 0) rc = cur.execute();
  if (rc == QO_NO_MORE_ROWS) {
    proxy_xerr(inst, QO_NO_PERMISSIONS, "DB_connection_switch_to_proxy_session: no such role.");
    return QO_NO_PERMISSIONS;
  }
  if (rc != 0) return rc;
  int ind = 0;
  int32_t super = 1, member = 0;
  cur.getInt(1, &ind, &super);
  cur.getInt(2, &ind, &member);
  if (super != 0) {
    proxy_xerr(inst, QO_NO_PERMISSIONS, "DB_connection_switch_to_proxy_session: a superuser role cannot be a proxy.");
    return QO_NO_PERMISSIONS;
  }
  if (member != 1) {
    proxy_xerr(inst, QO_NO_PERMISSIONS, "DB_connection_switch_to_proxy_session: the connected role is not a member of that role.");
    return QO_NO_PERMISSIONS;
  }
  return 0;
}

// Terminating statements by server version: the process-information table, the vyr id.
std::string terminate_sql(int32_t server_version, const std::string& pinfo, int32_t id) {
  std::string n = std::to_string(id), view = "pg_catalog.pg_stat_activity";
  if (server_version < 90000)
    return "SELECT SUM(CASE WHEN pg_terminate_backend(a.procpid) = 't' \n              THEN 1 ELSE 0 \n"
           "              END)::BIGINT AS count \nFROM " + view + " a, \n     " + pinfo +
           " p \nWHERE p.vyr_id = " + n + " \n      AND a.procpid = p.spid; \n";
  std::string pid = server_version < 90200 ? "procpid" : "pid";
  return "SELECT SUM(CASE WHEN pg_terminate_backend(" + pid + ") = 't' \n              THEN 1 ELSE 0 \n"
         "              END)::BIGINT AS count \nFROM " + view + " \nWHERE " + pid +
         " IN \n   (SELECT spid FROM " + pinfo + " p WHERE p.vyr_id = " + n +
         ") \nOR application_name IN \n  (SELECT a.application_name \n   FROM " + view + " a, \n        " + pinfo +
         " p \n   WHERE a.application_name LIKE 'Wendal(%)'\n         AND a." + pid +
         " = p.spid \n         AND p.vyr_id = " + n + " \n   ); \n";
}

}  // namespace

void db_proxy_release(DB_INSTANCE* inst) {
  if (!inst || !inst->proxy) return;
  if (inst->proxy->row_written)
    vyr::common::backend().shared_state_store().pinfo_delete(inst, inst->proxy->connection_id);
  delete inst->proxy;
  inst->proxy = nullptr;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// The password, roles and extra text of other DBMSs are not used: SET ROLE needs none.
int DB_connection_switch_to_proxy_session(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR*, int32_t,
                                          VYRWCHAR**, const VYRWCHAR*) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    U role;
    if (db_role_name_from_client(user, &role) != 0) {
      proxy_xerr(inst, QO_INVALID_PARAM_VALUE, "DB_connection_switch_to_proxy_session: invalid user name.");
      return QO_INVALID_PARAM_VALUE;
    }
    PgProxyState* p = proxy_state(inst);
    if (!p) return QO_OUT_OF_MEMORY;
    if (p->role[0] && wcasecmp(p->role, role.c_str()) == 0) return 0;
    int rc = proxy_allowed(inst, role);
    if (rc != 0) return rc;
    if (p->role[0] && (rc = proxy_end(inst, p)) != 0) return rc;

    std::string name;
    name = vyr::core::narrow(role.c_str());
    // Not committed here: every new transaction of the primary sets the role again.
    rc = db_execute_direct_primary(inst, from_utf8("SET ROLE " + db_quote_identifier(name)).c_str(), 1, 2);
    if (rc != 0) return rc;
    wcopy(p->role, PG_USER_LEN, role.c_str());
    p->role_changed = 1;
    int32_t id = -1;
    rc = proxy_connection_id(inst, p, p->role, &id);
    if (rc == 0) {
      p->connection_id = id;
      rc = proxy_row_write(inst, p);
    }
    if (rc != 0) {
      log_print(inst, 0, "DB_connection_switch_to_proxy_session: Failed add_proxy cache (%d), REVERT back to previous user\n", rc);
      DB_XERR saved = inst->common.xerr;
      if (int back = proxy_end(inst, p); back != 0) {
        log_print(inst, 0, "Failed to REVERT back to previous user (%d)\n", back);
        return back;
      }
      inst->common.xerr = saved;
      return rc;
    }
    db_instance_set_session_user(inst, role.c_str());
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_connection_restore_primary_session(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  PgProxyState* p = inst->proxy;
  if (!p || !p->role[0]) return 0;
  int rc = proxy_end(inst, p);
  if (rc != 0) return rc;
  VYRWCHAR user[PG_USER_LEN] = {};
  return DB_instance_get_real_user(inst, user);
}

int DB_connection_user_has_terminate_priv(DB_INSTANCE* inst, const VYRWCHAR* user, int32_t* rights) {
  if (!inst || !rights) return QO_INVALID_POINTER;
  *rights = 0;
  VYRWCHAR name[PG_USER_LEN] = {};
  if (user && *user) {
    wcopy(name, PG_USER_LEN, user);
  } else if (inst->user_name[0]) {
    wcopy(name, PG_USER_LEN, inst->user_name);
  } else if (int rc = DB_instance_get_real_user(inst, name); rc != 0) {
    return rc;
  }
  int32_t super = 0;
  int rc = db_role_is_superuser(inst, name, &super);
  if (rc == 0 && super != 0) *rights = 2;
  return rc;
}

// The connection's backends are ended first; its locks and process row go only when
// that statement went through (a refusal, for want of the right, leaves them).
int DB_connection_terminate_process(DB_INSTANCE* inst, int32_t connection_id, int32_t) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->server_version < 80400) return QO_OPERATION_NOT_AVAILABLE;
  try {
    VYRWCHAR table[PG_OBJECT_NAME_LEN];
    int rc = db_make_process_information_table_name(inst, table);
    if (rc != 0) return rc;
    std::string pinfo;
    pinfo = vyr::core::narrow(table);
    int64_t ended = 0;
    rc = db_select_int64_secondary(inst, from_utf8(terminate_sql(inst->server_version, pinfo, connection_id)).c_str(),
                                   &ended);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    vyr::sm::SharedStateStore& store = vyr::common::backend().shared_state_store();
    store.layer_locks_delete_user(inst, connection_id);
    store.state_locks_delete_user(inst, connection_id);
    store.table_locks_delete_user(inst, connection_id);
    store.object_locks_delete_user(inst, connection_id);
    store.pinfo_delete(inst, connection_id);
    db_trans_commit_secondary(inst);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

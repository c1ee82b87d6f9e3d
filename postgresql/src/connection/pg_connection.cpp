#include "connection/pg_connection.h"

#include <cstring>
#include <new>
#include <string>

#include "statement/pg_cursor.h"
#include "connection/pg_dbms.h"
#include "instance/pg_install.h"
#include "catalog/pg_instance_query.h"
#include "shared_state/pg_locks.h"
#include "catalog/pg_names.h"
#include "shared_state/pg_pinfo.h"
#include "connection/pg_session.h"
#include "connection/pg_text.h"
#include "connection/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

extern "C" VYR_EXPORT int DB_kwx_util_functions_exists(DB_INSTANCE* inst);

namespace vyr::pg {

namespace {

using U = std::u16string;

void set_xerr(DB_INSTANCE* inst, int32_t code, const char* message) {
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
  int rc = DBS_vyr_id_get(inst);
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
  int rc = DBS_pinfo_get_by_id(inst, inst->vyr_id, &own);
  if (rc == QO_PROCESS_NOT_FOUND) return 0;
  if (rc != 0) return rc;
  rc = DBS_pinfo_insert(inst, p->connection_id, own.pid, own.direct_connect, own.sysname, own.nodename, own.xdr);
  if (rc == QO_NO_PERMISSIONS) {
    // A row is written only under an id drawn and not used yet; the kept id was used by
    // an earlier switch, whose row went at its end, so the role takes a new one.
    int drawn = DBS_vyr_id_get(inst);
    if (drawn < 0) return drawn;
    for (int32_t i = 0; i < p->cached; ++i)
      if (p->cache[i].connection_id == p->connection_id) p->cache[i].connection_id = drawn;
    p->connection_id = drawn;
    rc = DBS_pinfo_insert(inst, drawn, own.pid, own.direct_connect, own.sysname, own.nodename, own.xdr);
  }
  if (rc == 0) p->row_written = 1;
  return rc;
}

// Back to the connected role: the proxy's row goes, the current user is asked again.
int proxy_end(DB_INSTANCE* inst, PgProxyState* p) {
  int rc = db_execute_direct_primary(inst, u"RESET ROLE", 1, 2);
  if (rc != 0) return rc;
  if (p->row_written) DBS_pinfo_delete(inst, p->connection_id);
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
    set_xerr(inst, QO_NO_PERMISSIONS, "DB_connection_switch_to_proxy_session: no such role.");
    return QO_NO_PERMISSIONS;
  }
  if (rc != 0) return rc;
  int ind = 0;
  int32_t super = 1, member = 0;
  cur.getInt(1, &ind, &super);
  cur.getInt(2, &ind, &member);
  if (super != 0) {
    set_xerr(inst, QO_NO_PERMISSIONS, "DB_connection_switch_to_proxy_session: a superuser role cannot be a proxy.");
    return QO_NO_PERMISSIONS;
  }
  if (member != 1) {
    set_xerr(inst, QO_NO_PERMISSIONS, "DB_connection_switch_to_proxy_session: the connected role is not a member of that role.");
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

bool is_relate_pattern(const VYRWCHAR* m) {
  if (!m || wlen(m) != 9) return false;
  for (const VYRWCHAR* p = m; *p; ++p)
    if (!std::strchr("TtFf*012", char(*p))) return false;
  return true;
}

}  // namespace

std::string db_quote_identifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string db_trans_begin_command(const DB_INSTANCE* inst, bool primary) {
  std::string cmd = "BEGIN";
  if (!inst || !primary) return cmd;
  switch (inst->isolation_level) {
    case PG_ISOLATION_READ_COMMITTED: cmd += " ISOLATION LEVEL READ COMMITTED"; break;
    case PG_ISOLATION_READ_UNCOMMITTED: cmd += " ISOLATION LEVEL READ UNCOMMITTED"; break;
    case PG_ISOLATION_SNAPSHOT: cmd += " ISOLATION LEVEL REPEATABLE READ"; break;
    default: break;
  }
  if (inst->proxy && inst->proxy->role_changed) {
    std::string role;
    role = vyr::core::narrow(inst->proxy->role);
    cmd += role.empty() ? "; RESET ROLE" : "; SET ROLE " + db_quote_identifier(role);
  }
  return cmd;
}

int db_role_name_from_client(const VYRWCHAR* given, U* role) {
  role->clear();
  U s = given ? U(given) : U();
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') {
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      if (s[i] == u'"' && i + 2 < s.size() && s[i + 1] == u'"') ++i;
      *role += s[i];
    }
  } else {
    if (db_check_table_name(nullptr, s.c_str()) != 0) return QO_INVALID_PARAM_VALUE;
    for (char16_t c : s) *role += (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  }
  if (role->empty() || role->size() >= PG_USER_LEN) return QO_INVALID_PARAM_VALUE;
  return 0;
}

void db_proxy_release(DB_INSTANCE* inst) {
  if (!inst || !inst->proxy) return;
  if (inst->proxy->row_written) DBS_pinfo_delete(inst, inst->proxy->connection_id);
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
      set_xerr(inst, QO_INVALID_PARAM_VALUE, "DB_connection_switch_to_proxy_session: invalid user name.");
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
    DBS_layer_locks_delete_user(inst, connection_id);
    DBS_state_locks_delete_user(inst, connection_id);
    DBS_table_locks_delete_user(inst, connection_id);
    DBS_object_locks_delete_user(inst, connection_id);
    DBS_pinfo_delete(inst, connection_id);
    db_trans_commit_secondary(inst);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_connection_is_instance_upgradeable(DB_INSTANCE* inst, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  int rc = DB_instance_stored_procedures_exists(inst, nullptr);
  if (rc == 0 || rc == 1 || rc == QO_RELEASE_MISMATCH) {
    *answer = rc == 0 ? 0 : 1;
    return 0;
  }
  return rc;
}

int DB_connection_is_kwx_util_upgradeable(DB_INSTANCE* inst, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  int rc = DB_kwx_util_functions_exists(inst);
  if (rc == 0 || rc == 1) {
    *answer = rc;
    return 0;
  }
  return rc;
}

// Every PostgreSQL release this back-end connects to is supported.
int DB_connection_is_dbms_ver_supported(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

int DB_connection_set_inline_cad(DB_INSTANCE* inst, int32_t) { return inst ? 0 : QO_INVALID_POINTER; }

int DB_connection_disable_schema_cache(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_layer_cache_trim(inst);
  inst->open.schema_cache = 0;
  return 0;
}

// Only SQL Server keeps configuration properties; the value is left as it is.
int DB_get_kwxconfig_property(DB_INSTANCE* inst, const VYRWCHAR*, int32_t*) { return inst ? 0 : QO_INVALID_POINTER; }

// The predicate text for one relation on a spatial column, with $1 for the search shape
// in well-known binary form and $2 for its SRID. Column kinds: 7 ST_Geometry, 8 PostGIS.
int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t kind, int32_t relation,
                                         const VYRWCHAR* matrix, VYRWCHAR* sql) {
  if (sql) sql[0] = 0;
  if (!inst || !sql || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (relation == 1) return QO_OPERATION_NOT_AVAILABLE;
  if (relation < 0 || relation > 8 || (kind != 7 && kind != 8)) return QO_INVALID_PARAM_VALUE;
  // The pattern is written between quotes: only a nine-character DE-9IM pattern passes.
  if (relation == 8 && !is_relate_pattern(matrix)) return QO_INVALID_PARAM_VALUE;
  size_t column_len = wlen(column);
  if (column_len == 0 || column_len > 256) return QO_INVALID_PARAM_VALUE;
  const U col(column);
  // PostGIS functions live in the schema that holds its type, wherever that is.
  if (kind == 8 && !inst->postgis_schema[0])
    if (int rc = db_get_postgis_schema(inst)) return rc;
  const U schema = kind == 7 ? U(u"vyr") : U(inst->postgis_schema);
  const U shape = kind == 7 ? schema + u".ST_GeomFromWKB($1,$2)"
                            : schema + u".ST_setSRID(" + schema + u".ST_GeomFromWKB($1),$2)";
  U text;
  switch (relation) {
    case 0: text = u"(" + col + u" && " + shape; break;
    case 2: text = schema + u".ST_Intersects(" + col + u"," + shape; break;
    case 3: text = schema + u".ST_Touches(" + col + u"," + shape; break;
    case 4: text = schema + u".ST_Overlaps(" + col + u"," + shape; break;
    case 5: text = schema + u".ST_Crosses(" + col + u"," + shape; break;
    case 6: text = schema + u".ST_Within(" + shape + u"," + col; break;
    case 7: text = schema + u".ST_Contains(" + shape + u"," + col; break;
    case 8: text = schema + u".ST_Relate(" + col + u"," + shape + u",'" + U(matrix) + u"'"; break;
  }
  text += u") = 't'";
  wcopy(sql, DB_TEXT_OUT_LEN, text.c_str());
  return 0;
}

}  // extern "C"

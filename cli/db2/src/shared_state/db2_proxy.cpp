// Proxy sessions: both connections run under another user's authorization and schema,
// and back. A switch that fails on the way leaves both connections as they were.
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_cli_profile.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using std::u16string;

// A user's name as a statement takes it: kept when it is delimited already.
u16string statement_name(const u16string& user) {
  return !user.empty() && user.front() == u'"' ? user : db_delimited_identifier(user);
}

// The identity statements in their order: the authorization on the primary, then on the
// autonomous connection, then the schema on both. *ran counts those that ran.
int set_identity(DB_INSTANCE* inst, const u16string& name, int* ran) {
  const SQLHDBC connections[] = {inst->primary, inst->autonomous, inst->primary, inst->autonomous};
  *ran = 0;
  for (int i = 0; i < 4; ++i) {
    const u16string sql = (i < 2 ? u"SET SESSION AUTHORIZATION " : u"SET CURRENT_SCHEMA ") + name;
    if (int rc = db2_cli_profile().execute_on(inst, connections[i], sql)) return rc;
    ++*ran;
  }
  return 0;
}

// Undoes the first `ran` identity statements with the user in effect before.
void undo_identity(DB_INSTANCE* inst, const u16string& name, int ran) {
  const SQLHDBC connections[] = {inst->primary, inst->autonomous, inst->primary, inst->autonomous};
  const DB_XERR kept = inst->common.xerr;
  for (int i = 0; i < ran; ++i) {
    const u16string sql = (i < 2 ? u"SET SESSION AUTHORIZATION " : u"SET CURRENT_SCHEMA ") + name;
    (void)db2_cli_profile().execute_on(inst, connections[i], sql);
  }
  // The switch's own failure is what the caller reads.
  inst->common.xerr = kept;
}

int failed_switch(DB_INSTANCE* inst, const u16string& before, int rc) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_connection_switch_to_proxy_session: ");
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Failed to complete SESSION AUTHORIZATION request (%d). \n", rc);
  undo_identity(inst, statement_name(before), 4);
  return rc;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_connection_switch_to_proxy_session(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR*, int32_t,
                                          VYRWCHAR**, const VYRWCHAR*) {
  using vyr::db2::kUserLen;
  if (!inst) return QO_INVALID_POINTER;
  if (!user || !user[0]) return QO_INVALID_USER;
  std::u16string name = vyr::core::wstr(user).substr(0, 32);
  for (char16_t& c : name) c = vyr::core::ascii_upper(c);
  const std::u16string in_sql = vyr::db2::db_delimited_identifier(name);
  if (in_sql.empty()) return QO_INVALID_USER;
  const std::u16string before = vyr::core::wstr(inst->current_user);
  int ran = 0;
  if (int rc = vyr::db2::set_identity(inst, in_sql, &ran)) {
    vyr::db2::undo_identity(inst, vyr::db2::statement_name(before), ran);
    return rc;
  }
  // The user's process row: the one it has on this connection, or a new one.
  size_t index = inst->proxy_sessions.size();
  for (size_t i = 0; i < inst->proxy_sessions.size(); ++i)
    if (vyr::db2::db_compare_names(inst->proxy_sessions[i].user.c_str(), name.c_str()) == 0) index = i;
  const bool known = index < inst->proxy_sessions.size();
  int32_t id = known ? inst->proxy_sessions[index].vyr_id : 0;
  if (!known) {
    vyr::sm::SharedStateStore& store = vyr::common::backend().shared_state_store();
    id = store.vyr_id_get(inst);
    if (id < 0) return vyr::db2::failed_switch(inst, before, id);
    SM_PINFO own{};
    if (int rc = store.pinfo_get_by_id(inst, inst->vyr_id, &own)) return vyr::db2::failed_switch(inst, before, rc);
    if (int rc = store.pinfo_insert(inst, id, own.pid, own.direct_connect, own.sysname, own.nodename, own.xdr))
      return vyr::db2::failed_switch(inst, before, rc);
    inst->proxy_sessions.push_back({id, name});
  }
  if (inst->proxy_depth == 0) inst->proxy_sets.emplace_back();
  inst->proxy_sets.back().push_back(index);
  vyr::core::wcopy(inst->current_user, kUserLen, name);
  vyr::core::wcopy(inst->current_schema, kUserLen, name);
  ++inst->proxy_depth;
  inst->proxy_vyr_id = id;
  return 0;
}

int DB_connection_restore_primary_session(DB_INSTANCE* inst) {
  using vyr::db2::kUserLen;
  if (!inst) return QO_INVALID_POINTER;
  if (inst->proxy_vyr_id == 0) return 0;
  int ran = 0;
  if (int rc = vyr::db2::set_identity(inst, vyr::db2::statement_name(vyr::core::wstr(inst->login_user)), &ran))
    return rc;
  vyr::core::wcopy(inst->current_user, kUserLen, inst->login_user);
  vyr::core::wcopy(inst->current_schema, kUserLen, inst->login_user);
  inst->proxy_vyr_id = 0;
  inst->proxy_depth = 0;
  return 0;
}

}  // extern "C"

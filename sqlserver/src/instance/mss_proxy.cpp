// Proxy sessions: the primary (and autonomous) connection acts as another database user
// through EXECUTE AS, stacked, and REVERT undoes them. The impersonations are kept so that
// a reconnected connection takes them again.
#include "instance/mss_proxy.h"

#include "catalog/mss_dbms.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::sqlserver;

namespace {

constexpr size_t kLongestQuotableName = 29;

// The quoted form of a proxy user: kept in double quotes when given so, quoted when it
// holds a dot.
int proxy_name(const std::u16string& given, std::u16string* quoted, std::u16string* plain) {
  if (given.size() >= 2 && given.front() == u'"' && given.back() == u'"') {
    *quoted = given;
    *plain = given.substr(1, given.size() - 2);
    return 0;
  }
  *plain = given;
  if (given.find(u'.') == std::u16string::npos) {
    *quoted = given;
    return 0;
  }
  if (given.size() > kLongestQuotableName) return QO_FAILURE;
  *quoted = u"\"" + given + u"\"";
  return 0;
}

}  // namespace

namespace vyr::sqlserver {

int32_t db_proxy_cache_find(const DB_INSTANCE* inst, const std::u16string& user) {
  for (const auto& [name, id] : inst->proxy_cache)
    if (db_name_equal(inst, name.c_str(), user.c_str())) return id;
  return -1;
}

int db_proxy_sessions_remove(DB_INSTANCE* inst) {
  // The proxy users keep no log files nor process rows of their own on SQL Server:
  // restoring the primary session ends all they hold.
  int rc = DB_connection_restore_primary_session(inst);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Faile to restore to primary session while remove proxy resources\n");
    return rc;
  }
  inst->proxy_level_count = 0;
  return 0;
}

void db_proxy_cache_free(DB_INSTANCE* inst) {
  inst->proxy_cache.clear();
  inst->proxy_users.clear();
  inst->proxy_level_count = 0;
}

}  // namespace vyr::sqlserver

extern "C" {

int DB_connection_switch_to_proxy_session(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR*, int32_t,
                                          VYRWCHAR**, const VYRWCHAR*) {
  if (!inst || !user || !user[0]) return QO_INVALID_POINTER;
  std::u16string quoted, plain;
  if (int rc = proxy_name(vyr::core::wstr(user), &quoted, &plain)) return rc;
  if (inst->case_rule != 1)
    for (char16_t& c : quoted) c = vyr::core::ascii_upper(c);
  const std::u16string execute_as = db_execute_as_text(plain);
  int rc = db_execute_on(inst, inst->primary, execute_as, true);
  if (rc == 0) rc = db_trans_commit_or_restart(inst);
  if (rc != 0) return rc;
  if (inst->autonomous && (rc = db_execute_on(inst, inst->autonomous, execute_as, true)) != 0) {
    db_proxy_revert(inst, inst->primary);
    return rc;
  }
  int32_t id = db_proxy_cache_find(inst, quoted);
  if (id < 0) {
    // Until the process-information rows are kept on SQL Server, ids are the connection's
    // own, counted from 1.
    id = ++inst->next_proxy_id;
    inst->proxy_cache.emplace_back(quoted, id);
  }
  if (inst->proxy_depth == 0) ++inst->proxy_level_count;
  inst->proxy_users.push_back(plain);
  ++inst->proxy_depth;
  inst->proxy_session_id = id;
  vyr::core::wcopy(inst->current_user, MSS_NAME_LEN, quoted);
  return 0;
}

int DB_connection_restore_primary_session(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->proxy_session_id < 0) return 0;
  for (int32_t i = 0; i < inst->proxy_depth; ++i) {
    int rc = db_proxy_revert(inst, inst->primary);
    if (rc == 0) rc = db_trans_commit_or_restart(inst);
    if (rc == 0 && inst->autonomous) rc = db_proxy_revert(inst, inst->autonomous);
    if (rc != 0) return rc;
  }
  inst->proxy_users.clear();
  inst->proxy_session_id = -1;
  inst->proxy_depth = 0;
  inst->current_user[0] = 0;
  return DB_instance_get_real_user(inst, nullptr);
}

}  // extern "C"

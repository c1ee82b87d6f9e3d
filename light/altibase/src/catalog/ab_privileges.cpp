// Global rights come from the system grants for every user alike: a user's name alone
// never grants anything. A privilege granted by several grantors shows in several rows,
// so the bits are joined, never added.
#include "catalog/ab_privileges.h"

#include "vyr/errors.h"

namespace vyr::altibase {

namespace {

constexpr const char16_t* kGlobalPrivilegeSql =
    u"SELECT priv_id FROM   system_.sys_grant_system_ WHERE  grantee_id = USER_ID() AND priv_id IN "
    u"(220,222,224,225)";

int32_t privilege_bit(int32_t priv_id) {
  switch (priv_id) {
    case 220: return 16;  // DELETE ANY TABLE
    case 222: return 8;   // INSERT ANY TABLE
    case 224: return 2;   // SELECT ANY TABLE
    case 225: return 4;   // UPDATE ANY TABLE
    default: return 0;
  }
}

}  // namespace

int db_access_query_is_initialized(DB_INSTANCE* inst) { return inst ? inst->access_query_initialized : 0; }

void db_get_access_info_clear(DB_INSTANCE* inst) {
  if (!inst) return;
  if (inst->access_query_initialized) db_cli_free(&inst->access_query);
  inst->access_query_initialized = 0;
  inst->access_query_with_user = 0;
}

int db_get_global_privileges(DB_INSTANCE* inst, int32_t* privileges) {
  if (!inst || !privileges) return QO_INVALID_POINTER;
  *privileges = 0;
  DB_CLI_STMT stmt;
  db_cli_init(inst, &stmt);
  int32_t priv_id = 0;
  int rc = db_cli_prepare_stmt(&stmt, kGlobalPrivilegeSql);
  if (rc == 0) rc = db_cli_define_by_pos(&stmt, SQL_C_SLONG, &priv_id, sizeof priv_id, nullptr);
  if (rc == 0) rc = db_cli_execute_stmt(&stmt, 1);
  int32_t mask = 0;
  while (rc == 0 && (rc = db_cli_fetch(&stmt)) == 0) mask |= privilege_bit(priv_id);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, &stmt);
  } else {
    *privileges = mask;
    inst->global_privileges = mask;
    inst->global_privileges_loaded = 1;
  }
  db_cli_free(&stmt);
  return rc;
}

}  // namespace vyr::altibase

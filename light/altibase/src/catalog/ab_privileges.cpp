// Global rights come from the system grants for every user alike: a user's name alone
// never grants anything. A privilege granted by several grantors shows in several rows,
// so the bits are joined, never added.
#include "catalog/ab_privileges.h"

#include "catalog/ab_names.h"

#include <string>

#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/light_privileges.h"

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

// A table's grants to a user; each right counts once however many grantors gave it (its
// bit is the maximum over the grant rows, never their sum).
constexpr const char16_t* kMaskHead =
    u" SELECT MAX (CASE g.priv_id WHEN 107        THEN 2 /* QO_SELECT_PRIVILEGE */         ELSE 0 END) +"
    u"        MAX (CASE g.priv_id WHEN 105        THEN 8 /* QO_INSERT_PRIVILEGE */         ELSE 0 END) +"
    u"        MAX (CASE g.priv_id WHEN 108        THEN 4 /* QO_UPDATE_PRIVILEGE */         ELSE 0 END) +"
    u"        MAX (CASE g.priv_id WHEN 102        THEN 16 /* QO_DELETE_PRIVILEGE */         ELSE 0 END) AS mask "
    u" FROM   system_.sys_grant_object_ g        INNER JOIN         (SELECT table_name,table_id,user_id         "
    u"FROM   system_.sys_tables_          WHERE table_type IN ('T','V')) t        ON (g.obj_id = t.table_id)        "
    u"INNER JOIN        system_.sys_users_ u        ON (g.user_id = u.user_id)";
constexpr const char16_t* kForUser =
    u"        INNER JOIN        system_.sys_users_ u2        ON (g.grantee_id = u2.user_id) WHERE  u2.user_name = "
    u"UPPER (?) AND        u.user_name = UPPER (?) AND        t.table_name = UPPER (?)";
constexpr const char16_t* kForCurrentUser =
    u" WHERE  g.grantee_id = USER_ID () AND        u.user_name = UPPER (?) AND        t.table_name = UPPER (?)";

const vyr::light::PrivilegeQueries& queries() {
  static const std::u16string for_user = std::u16string(kMaskHead) + kForUser;
  static const std::u16string for_current = std::u16string(kMaskHead) + kForCurrentUser;
  static const vyr::light::PrivilegeQueries q{for_user.c_str(), for_current.c_str(), db_parse_table_name,
                                              db_get_global_privileges};
  return q;
}

}  // namespace

int db_access_query_is_initialized(DB_INSTANCE* inst) { return inst ? inst->access_query_initialized : 0; }

void db_get_access_info_clear(DB_INSTANCE* inst) { vyr::light::db_access_query_clear(inst); }

int S_execute_permission_query(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* user,
                               int32_t* privileges) {
  if (!inst || !owner || !table || !privileges) return QO_INVALID_POINTER;
  return vyr::light::db_permission_query_with(inst, owner, table, user, privileges, queries());
}

// A user's name alone grants nothing: the rights come from the grants for every user.
int db_get_access_info_tableEx(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* user, int32_t* privileges) {
  return vyr::light::db_access_info_with(inst, table, user, privileges, queries());
}

int db_get_access_info_table(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* table, int32_t* privileges) {
  return db_get_access_info_tableEx(inst, table, nullptr, privileges);
}

int db_get_global_privileges(DB_INSTANCE* inst, int32_t* privileges) {
  if (!inst || !privileges) return QO_INVALID_POINTER;
  *privileges = 0;
  int32_t priv_id = 0;
  const vyr::common::CursorParam column[] = {{DB_CT_INTEGER, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, kGlobalPrivilegeSql);
  if (rc == 0) rc = cursor.readColumnsAs(column);
  if (rc == 0) rc = cursor.execute();
  int32_t mask = 0;
  for (; rc == 0; rc = cursor.fetch()) {
    if ((rc = cursor.getInt(1, nullptr, &priv_id)) != 0) break;
    mask |= privilege_bit(priv_id);
  }
  cursor.close();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0) {
    *privileges = mask;
    inst->global_privileges = mask;
    inst->global_privileges_loaded = 1;
  }
  return rc;
}

}  // namespace vyr::altibase

// Table privileges: the owner holds every right; anyone else gets what the DBMS's rights
// views list for the table. The query is prepared once per connection (one form for the
// current user, one for a named user) and bound anew at every lookup.
#include <cstring>
#include <string>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_names.h"
#include "catalog/td_privileges.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

#define TD_FAMILY "dbtable_io"

namespace vyr::teradata {

namespace privileges {

// One right counts once however many grantors gave it: each bit is the maximum over
// the rights rows, never their sum (two grants of SELECT must not read as UPDATE).
constexpr const char16_t* kMaskHead =
    u" SELECT MAX (CASE AccessRight WHEN 'R' THEN 2 ELSE 0 END) +"
    u"        MAX (CASE AccessRight WHEN 'I' THEN 8 ELSE 0 END) +"
    u"        MAX (CASE AccessRight WHEN 'U' THEN 4 ELSE 0 END) +"
    u"        MAX (CASE AccessRight WHEN 'D' THEN 16 ELSE 0 END) AS mask ";
constexpr const char16_t* kForUser =
    u" FROM   DBC.AllRightsV WHERE  UserName = ? AND         DatabaseName = ? AND         TableName = ? AND "
    u"        ColumnName = 'All'  GROUP BY DatabaseName,TableName";
constexpr const char16_t* kForCurrentUser =
    u" FROM   DBC.UserRightsV  WHERE  DatabaseName = ? AND         TableName = ? AND "
    u"        ColumnName = 'All'  GROUP BY DatabaseName,TableName";

void copy_name(VYRWCHAR* out, size_t capacity, const VYRWCHAR* in) {
  size_t n = 0;
  for (; in && in[n] && n + 1 < capacity; ++n) out[n] = in[n];
  out[n] = 0;
}

// One pair of enclosing double quotes removed.
void unquote(VYRWCHAR* name) {
  int32_t n = MUB_wstrlen(name);
  if (n < 2 || name[0] != u'"' || name[n - 1] != u'"') return;
  std::memmove(name, name + 1, sizeof(VYRWCHAR) * size_t(n - 2));
  name[n - 2] = 0;
}

}  // namespace privileges

int db_access_query_is_initialized(DB_INSTANCE* inst) { return inst ? inst->access_query_initialized : 0; }

void db_get_access_info_clear(DB_INSTANCE* inst) {
  if (!inst) return;
  db_cli_free(&inst->access_query);
  inst->access_query_initialized = 0;
  inst->access_query_with_user = 0;
}

int db_get_global_privileges(DB_INSTANCE* inst, int32_t* privileges) {
  // Rights are read from the rights views for every user alike; a user's name alone
  // never grants anything.
  *privileges = 0;
  inst->global_privileges = 0;
  inst->global_privileges_loaded = 1;
  return 0;
}

int S_execute_permission_query(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                               const VYRWCHAR* user, int32_t* privileges) {
  const VYRWCHAR* who = user ? user : inst->current_user;
  if (MUB_wstrcasecmp(owner, who) == 0) {
    *privileges = TD_PRIV_ALL;
    return TD_EXIT(inst, 0);
  }
  const int32_t with_user = user ? 1 : 0;
  DB_CLI_STMT* q = &inst->access_query;
  if (!db_access_query_is_initialized(inst) || inst->access_query_with_user != with_user) {
    db_get_access_info_clear(inst);
    db_cli_init(inst, q);
    std::u16string sql = privileges::kMaskHead;
    sql += with_user ? privileges::kForUser : privileges::kForCurrentUser;
    if (int rc = db_cli_prepare_stmt(q, sql.c_str())) {
      db_cli_set_instance_xerr(inst, q);
      db_get_access_info_clear(inst);
      return TD_EXIT(inst, rc);
    }
    inst->access_query_with_user = with_user;
    db_access_query_set_init_flag(inst, 1);
  }
  VYRWCHAR user_part[TD_OWNER_LEN + 1] = {}, owner_part[TD_OWNER_LEN + 1] = {}, table_part[TD_TABLE_LEN + 1] = {};
  privileges::copy_name(user_part, TD_OWNER_LEN + 1, user);
  privileges::copy_name(owner_part, TD_OWNER_LEN + 1, owner);
  privileges::copy_name(table_part, TD_TABLE_LEN + 1, table);
  int32_t mask = 0;
  SQLLEN mask_indicator = 0;
  db_cli_reset_binds(q);
  int rc = 0;
  if (user) rc = db_cli_bind_by_pos(q, SQL_C_WCHAR, SQL_VARCHAR, 32, user_part, 32, nullptr);
  if (rc == 0) rc = db_cli_bind_by_pos(q, SQL_C_WCHAR, SQL_VARCHAR, 32, owner_part, 32, nullptr);
  if (rc == 0) rc = db_cli_bind_by_pos(q, SQL_C_WCHAR, SQL_VARCHAR, 160, table_part, 160, nullptr);
  // The mask column is bound to this call's storage at every execution.
  if (rc == 0) rc = db_cli_define_by_pos(q, SQL_C_SLONG, &mask, sizeof mask, &mask_indicator);
  if (rc == 0) rc = db_cli_execute_stmt(q, 1);
  if (rc == 0) {
    rc = db_cli_fetch(q);
    if (rc == 0)
      *privileges = mask_indicator == SQL_NULL_DATA ? 0 : mask;
    else if (rc == QO_NO_MORE_ROWS)
      *privileges = 0, rc = 0;
  }
  if (rc == 0) rc = db_cli_close_cursor(q);
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, q);
    db_get_access_info_clear(inst);
  }
  return TD_EXIT(inst, rc);
}

int db_get_access_info_tableEx(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* user, int32_t* privileges) {
  if (!inst || !table || !privileges) return QO_INVALID_POINTER;
  *privileges = 0;
  VYRWCHAR owner[TD_OWNER_LEN] = {}, name[TD_TABLE_LEN] = {};
  db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name);
  if (MUB_wstrcmp(owner, user ? user : inst->current_user) == 0) {
    *privileges = TD_PRIV_ALL;
    return TD_EXIT(inst, 0);
  }
  int32_t global = 0;
  if (!user) {
    if (!inst->global_privileges_loaded) {
      if (int rc = db_get_global_privileges(inst, &global)) return TD_EXIT(inst, rc);
    }
    global = inst->global_privileges;
    if ((global & TD_PRIV_ALL) == TD_PRIV_ALL) {
      *privileges = global;
      return TD_EXIT(inst, 0);
    }
  }
  if (owner[0] == u'"') privileges::unquote(owner);
  int32_t found = 0;
  int rc = S_execute_permission_query(inst, owner, name, user, &found);
  if (rc != 0) return TD_EXIT(inst, rc);
  *privileges = found | global;
  return TD_EXIT(inst, 0);
}

int db_get_access_info_table(DB_INSTANCE* inst, DB_STREAM* /*stream*/, const VYRWCHAR* table, int32_t* privileges) {
  return db_get_access_info_tableEx(inst, table, nullptr, privileges);
}

int db_check_edit_privilege(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t needed) {
  VYRWCHAR full[TD_OWNER_LEN + TD_TABLE_LEN + 2] = {};
  DB_table_make_name(nullptr, owner, table, full);
  int32_t held = 0;
  int rc = db_get_access_info_tableEx(inst, full, nullptr, &held);
  if (rc == QO_DB_IO_ERROR) db_get_access_info_clear(inst);
  if (rc != 0) return rc;
  return (held & needed) == needed ? 0 : QO_NO_PERMISSIONS;
}

}  // namespace vyr::teradata

#undef TD_FAMILY  // the trace family of this file only

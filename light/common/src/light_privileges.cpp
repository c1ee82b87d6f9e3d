// The privilege lookup of the light builds over the instance's cached query.
#include "vyr/light/light_privileges.h"

#include <cstring>
#include <string>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::light {

namespace {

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

constexpr size_t kOwnerLen = 32, kTableLen = 160;

}  // namespace

void db_access_query_clear(DB_INSTANCE* inst) {
  if (!inst) return;
  if (inst->access_query_initialized) db_cli_free(&inst->access_query);
  inst->access_query_initialized = 0;
  inst->access_query_with_user = 0;
}

int db_permission_query_with(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* user,
                             int32_t* privileges, const PrivilegeQueries& queries) {
  const VYRWCHAR* who = user ? user : inst->current_user;
  if (MUB_wstrcasecmp(owner, who) == 0) {
    *privileges = LIGHT_PRIV_ALL;
    return 0;
  }
  const int32_t with_user = user ? 1 : 0;
  DB_CLI_STMT* q = &inst->access_query;
  if (!inst->access_query_initialized || inst->access_query_with_user != with_user) {
    db_access_query_clear(inst);
    db_cli_init(inst, q);
    if (int rc = db_cli_prepare_stmt(q, with_user ? queries.for_user : queries.for_current_user)) {
      db_cli_set_instance_xerr(inst, q);
      db_cli_free(q);
      return rc;
    }
    inst->access_query_with_user = with_user;
    inst->access_query_initialized = 1;
  }
  VYRWCHAR user_part[kOwnerLen + 1] = {}, owner_part[kOwnerLen + 1] = {}, table_part[kTableLen + 1] = {};
  copy_name(user_part, kOwnerLen + 1, user);
  copy_name(owner_part, kOwnerLen + 1, owner);
  copy_name(table_part, kTableLen + 1, table);
  int32_t mask = 0;
  SQLLEN mask_indicator = 0;
  db_cli_reset_binds(q);
  int rc = 0;
  if (user) rc = db_cli_bind_by_pos(q, SQL_C_WCHAR, SQL_VARCHAR, kOwnerLen, user_part, kOwnerLen, nullptr);
  if (rc == 0) rc = db_cli_bind_by_pos(q, SQL_C_WCHAR, SQL_VARCHAR, kOwnerLen, owner_part, kOwnerLen, nullptr);
  if (rc == 0) rc = db_cli_bind_by_pos(q, SQL_C_WCHAR, SQL_VARCHAR, kTableLen, table_part, kTableLen, nullptr);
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
    db_access_query_clear(inst);
  }
  return rc;
}

int db_access_info_with(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* user, int32_t* privileges,
                        const PrivilegeQueries& queries) {
  if (!inst || !table || !privileges) return QO_INVALID_POINTER;
  *privileges = 0;
  VYRWCHAR database[kOwnerLen + 1] = {}, owner[kOwnerLen + 1] = {}, name[kTableLen] = {};
  queries.parse(inst, table, inst->current_user, database, owner, name);
  if (MUB_wstrcmp(owner, user ? user : inst->current_user) == 0) {
    *privileges = LIGHT_PRIV_ALL;
    return 0;
  }
  int32_t global = 0;
  if (!user) {
    if (!inst->global_privileges_loaded) {
      if (int rc = queries.global_privileges(inst, &global)) return rc;
    }
    global = inst->global_privileges;
    if ((global & LIGHT_PRIV_ALL) == LIGHT_PRIV_ALL) {
      *privileges = global;
      return 0;
    }
  }
  if (owner[0] == u'"') unquote(owner);
  int32_t found = 0;
  if (int rc = db_permission_query_with(inst, owner, name, user, &found, queries)) return rc;
  *privileges = found | global;
  return 0;
}

}  // namespace vyr::light

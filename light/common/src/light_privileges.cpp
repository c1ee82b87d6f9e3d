// The privilege lookup of the light builds over the instance's cached query.
#include "vyr/light/light_privileges.h"

#include <cstring>
#include <new>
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
  delete inst->access_query;
  inst->access_query = nullptr;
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
  VYRWCHAR user_part[kOwnerLen + 1] = {}, owner_part[kOwnerLen + 1] = {}, table_part[kTableLen + 1] = {};
  if (!inst->access_query_initialized || !inst->access_query || inst->access_query_with_user != with_user) {
    db_access_query_clear(inst);
    inst->access_query = new (std::nothrow) vyr::odbc::CliCursor;
    if (!inst->access_query) return QO_OUT_OF_MEMORY;
    // The user's name first when one is asked about, then the owner's and the table's.
    const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, int32_t(kOwnerLen)},
                                              {DB_CT_NSTRING, int32_t(kOwnerLen)},
                                              {DB_CT_NSTRING, int32_t(kTableLen)}};
    const vyr::common::CursorParam mask_column[] = {{DB_CT_INTEGER, 0}};
    int rc = inst->access_query->prepareWithParams(inst, nullptr, with_user ? queries.for_user : queries.for_current_user,
                                                   std::span(names + (with_user ? 0 : 1), with_user ? 3 : 2));
    if (rc == 0) rc = inst->access_query->readColumnsAs(mask_column);
    if (rc != 0) {
      db_access_query_clear(inst);
      return rc;
    }
    inst->access_query_with_user = with_user;
    inst->access_query_initialized = 1;
  }
  vyr::odbc::CliCursor* q = inst->access_query;
  copy_name(user_part, kOwnerLen + 1, user);
  copy_name(owner_part, kOwnerLen + 1, owner);
  copy_name(table_part, kTableLen + 1, table);
  int32_t mask = 0;
  int marker = 1, rc = 0;
  if (user) rc = q->setWString(marker++, 0, user_part);
  if (rc == 0) rc = q->setWString(marker++, 0, owner_part);
  if (rc == 0) rc = q->setWString(marker++, 0, table_part);
  if (rc == 0) rc = q->execute();
  if (rc == 0) {
    int ind = 0;
    rc = q->getInt(1, &ind, &mask);
    if (rc == 0) *privileges = ind == vyr::common::kCursorNull ? 0 : mask;
  } else if (rc == QO_NO_MORE_ROWS) {
    *privileges = 0, rc = 0;
  }
  if (rc != 0) db_access_query_clear(inst);
  return rc;
}

int db_access_info_with(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* user, int32_t* privileges,
                        const PrivilegeQueries& queries) {
  if (!inst || !table || !privileges) return QO_INVALID_POINTER;
  *privileges = 0;
  VYRWCHAR database[kOwnerLen + 1] = {}, owner[kOwnerLen + 1] = {}, name[kTableLen] = {};
  if (int rc = queries.parse(inst, table, inst->current_user, database, owner, name)) return rc;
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

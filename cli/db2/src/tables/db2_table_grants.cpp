#include "tables/db2_table_grants.h"

#include <new>
#include <span>
#include <string>

#include "catalog/db2_grants.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "statement/db2_grantees.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The table as the statement names it: owner and table delimited where they need it.
int table_text(DB_INSTANCE* inst, const VYRWCHAR* table, Text* out) {
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &name))
    return rc;
  const Text owner = db_delimited_identifier(name.owner), bare = db_delimited_identifier(name.table);
  if (owner.empty() || bare.empty()) return QO_INVALID_NAME;
  *out = owner + u"." + bare;
  return 0;
}

// The grantee's forms: the one the client's name gives first, then, for a bare name DB2
// cannot classify, as a role and as a user. A name that is no identifier has none.
struct GranteeForms {
  Text first;
  Text bare;  // empty but for a bare name
};
int grantee_forms(const VYRWCHAR* grantee, GranteeForms* out) {
  Text clause;
  if (!grantee || db_grantee_clause(vyr::core::wstr(grantee), &clause) != 0) return QO_GRANT_REFUSED;
  if (clause.rfind(u"USER ", 0) == 0) {
    out->bare = clause.substr(5, clause.size() - 6);
    out->first = out->bare;
  } else {
    out->first = clause;
  }
  return 0;
}

int run(DB_INSTANCE* inst, const Text& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, 1);
  if (rc == kDb2NoRow) return 0;
  return rc == QO_NO_PERMISSIONS ? int(QO_GRANT_REFUSED) : rc;
}

// The statement with the grantee as the client named it; a bare name DB2 cannot
// classify is tried with each keyword in turn until one is taken or refused for want of
// privilege, the last one's answer standing.
int run_forms(DB_INSTANCE* inst, const Text& head, const GranteeForms& who, const std::vector<Text>& retries,
              const Text& tail) {
  int rc = run(inst, head + who.first + tail);
  if (rc != QO_GRANTEE_KIND_UNKNOWN || who.bare.empty()) return rc;
  for (const Text& keyword : retries) {
    rc = run(inst, head + keyword + who.bare + tail);
    if (rc == 0 || rc == QO_GRANT_REFUSED) return rc;
  }
  return rc;
}

}  // namespace

int db_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, bool with_grant_option,
                          const VYRWCHAR* grantee) {
  const Text privileges = vyr::cli::db_privilege_list(mask, false);
  if (privileges.empty()) return QO_INVALID_PARAM_VALUE;
  Text object;
  if (int rc = table_text(inst, table, &object)) return rc;
  GranteeForms who;
  if (int rc = grantee_forms(grantee, &who)) return rc;
  return run_forms(inst, u"GRANT " + privileges + u"ON " + object + u" TO ", who, {u"ROLE ", u"USER "},
                   with_grant_option ? u" WITH GRANT OPTION" : u"");
}

int db_table_revoke(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  const Text privileges = (mask & vyr::cli::kPrivAll) == vyr::cli::kPrivAll ? Text(u"ALL ")
                                                                             : vyr::cli::db_privilege_list(mask, true);
  if (privileges.empty()) return QO_INVALID_PARAM_VALUE;
  Text object;
  if (int rc = table_text(inst, table, &object)) return rc;
  GranteeForms who;
  if (int rc = grantee_forms(grantee, &who)) return rc;
  return run_forms(inst, u"REVOKE " + privileges + u"ON " + object + u" FROM ", who, {u"USER "}, u"");
}

int db_table_parse_authorities(const char* authorities, Text names[kAuthorityPositions],
                               int grantable[kAuthorityPositions]) {
  if (!names || !grantable) return QO_INVALID_PARAM_VALUE;
  static const char16_t* const kNames[kAuthorityPositions] = {u"ALTER",      u"DELETE", u"INDEX",   u"INSERT", u"SELECT",
                                                             u"REFERENCES", u"UPDATE", u"CONTROL", u""};
  bool ended = !authorities;
  for (int i = 0; i < kAuthorityPositions; ++i) {
    const char letter = ended ? 0 : authorities[i];
    if (!letter) ended = true;
    const bool held = letter == 'G' || letter == 'Y';
    names[i] = held ? kNames[i] : u"";
    grantable[i] = letter == 'G' ? 1 : 0;
  }
  return 0;
}

}  // namespace vyr::db2

namespace {

int revoke_held(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* grantee, int32_t* held) {
  return vyr::db2::db_table_grants_to(inst, table, grantee, held);
}
int revoke_run(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  return vyr::db2::db_table_revoke(inst, table, mask, grantee);
}
const vyr::cli::TableRevokePolicy kRevokePolicy{revoke_held, revoke_run};

}  // namespace

const vyr::cli::TableRevokePolicy& vyr::db2::db_table_revoke_policy() { return kRevokePolicy; }

extern "C" {

int DB_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  using namespace vyr::db2;
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return vyr::cli::db_table_revoke_access(kRevokePolicy, inst, table, mask, grantee);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}


int DB_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  using namespace vyr::db2;
  if (!inst || !table || !grantee) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return db_table_grant_access(inst, table, mask, with_grant_option != 0, grantee);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

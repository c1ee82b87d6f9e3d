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

int db_user_get_dba_mask(DB_INSTANCE* inst, const VYRWCHAR* user, int32_t* mask) {
  *mask = 0;
  const Text name = vyr::core::wstr(user ? user : inst->current_user);
  Text list;
  if (int rc = db_user_grantee_list(inst, name.c_str(), &list)) return rc;
  const Text sql =
      u" SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND (GRANTEE IN ( 'PUBLIC' , " + list +
      u" ) OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )";
  const vyr::common::CursorParam param{DB_CT_NSTRING, 128};
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, sql, std::span(&param, 1), vyr::common::CursorRole::kAutonomous);
  if (rc == 0) rc = st.setWString(1, 0, name.c_str());
  if (rc == 0) rc = st.execute();
  int64_t count = 0;
  bool null = false;
  if (rc == 0) rc = db2_primary_calls().int64(st, 1, &null, &count);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    const DB_XERR kept = inst->common.xerr;
    (void)st.rollback();
    inst->common.xerr = kept;
    return QO_DB_IO_ERROR;
  }
  *mask = count > 0 ? vyr::cli::kPrivAll : 0;
  return st.commit() == 0 ? 0 : QO_DB_IO_ERROR;
}

namespace {

bool has_prefix(const Text& text, const char16_t* prefix) {
  const Text p(prefix);
  return text.size() >= p.size() && vyr::core::wequal_nocase(text.substr(0, p.size()), p);
}

Text quoted(const Text& name) {
  Text out = u"'";
  for (char16_t c : name) out += c == u'\'' ? Text(u"''") : Text(1, c);
  return out + u"'";
}

// The grants of a query's rows: Y or G in DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH.
int read_grants(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, int rc, int32_t* mask) {
  const int32_t bits[] = {vyr::cli::kPrivDelete, vyr::cli::kPrivInsert, vyr::cli::kPrivSelect, vyr::cli::kPrivUpdate};
  for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
    for (int i = 0; i < 4; ++i) {
      Text letter;
      bool null = false;
      if (db2_primary_calls().text(st, i + 1, &null, &letter) == 0 && !null && (letter == u"Y" || letter == u"G"))
        *mask |= bits[i];
    }
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

// A read's end: the primary's default unit of work committed, a user's transaction left open.
int end_read(DB_INSTANCE* inst, int rc) {
  if (rc != 0 || inst->user_transaction) return rc;
  return db2_primary_calls().commit(inst) == 0 ? 0 : QO_DB_IO_ERROR;
}

}  // namespace

int db_table_get_grantee_permissions(DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table,
                                     int32_t* mask, bool grantee_query) {
  *mask = 0;
  const Text who = vyr::core::wstr(grantee);
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), who, false, &name)) return rc;
  Text upper = who;
  for (char16_t& c : upper) c = vyr::core::ascii_upper(c);
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128},
                                             {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  const Text on_table = u" FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND TABNAME = ?";
  if (upper == name.owner) {
    int rc = calls.prepare(st, inst, u"SELECT COUNT(*)" + on_table, std::span(params, 2), false);
    if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
    if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
    if (rc == 0) rc = st.execute();
    int64_t count = 0;
    bool null = false;
    if (rc == 0) rc = calls.int64(st, 1, &null, &count);
    if (rc != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      return QO_DB_IO_ERROR;
    }
    st.close();
    if ((rc = end_read(inst, 0)) != 0) return rc;
    if (count <= 0) return QO_TABLE_NOEXIST;
    *mask = vyr::cli::kPrivAll;
    return 0;
  }
  const Text columns = u"SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH";
  if (!grantee_query) {
    int rc = calls.prepare(st, inst, columns + on_table + u" AND GRANTOR != 'SYSIBM'", std::span(params, 2), false);
    if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
    if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
    rc = read_grants(inst, st, rc, mask);
    st.close();
    return end_read(inst, rc);
  }
  Text list, role_lookup;
  if (has_prefix(who, u"group:")) {
    list = u"," + quoted(who.substr(6));
    role_lookup = who.substr(6);
  } else if (has_prefix(who, u"role:")) {
    list = u"," + quoted(who.substr(5));
  } else if (upper == u"PUBLIC") {
    role_lookup = u"PUBLIC";
  } else {
    // Another user's groups are the system's to tell a DBADM only.
    if (upper != vyr::core::wstr(inst->current_user)) {
      int32_t dba = 0;
      if (int rc = db_user_get_dba_mask(inst, nullptr, &dba)) return rc;
      if (dba == 0) return QO_NO_PERMISSIONS;
    }
    if (int rc = db_user_grantee_list(inst, grantee, &list)) return rc;
    list = u"," + list;
    role_lookup = who;
  }
  const Text in = u"(GRANTEE IN ('PUBLIC'" + list +
                  u") OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )";
  int rc = calls.prepare(st, inst,
                         columns + on_table + u" AND  " + in + u" UNION SELECT 'Y','Y','Y','Y' FROM SYSCAT.DBAUTH WHERE " +
                             in + u" AND DBADMAUTH = 'Y'",
                         std::span(params, 4), false);
  if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
  if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
  if (rc == 0) rc = st.setWString(3, 0, role_lookup.c_str());
  if (rc == 0) rc = st.setWString(4, 0, role_lookup.c_str());
  rc = read_grants(inst, st, rc, mask);
  st.close();
  return end_read(inst, rc);
}

int db_table_grants_to(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* grantee, int32_t* held) {
  *held = 0;
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &name))
    return rc;
  Text who = vyr::core::wstr(grantee);
  if (has_prefix(who, u"group:")) who = who.substr(6);
  else if (has_prefix(who, u"role:")) who = who.substr(5);
  for (char16_t& c : who) c = vyr::core::ascii_upper(c);
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = db2_primary_calls().prepare(st, inst,
                                       u"SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSCAT.TABAUTH "
                                       u"WHERE TABSCHEMA = ? AND TABNAME = ? AND GRANTEE = ?",
                                       params, false);
  if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
  if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
  if (rc == 0) rc = st.setWString(3, 0, who.c_str());
  rc = read_grants(inst, st, rc, held);
  st.close();
  return end_read(inst, rc);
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

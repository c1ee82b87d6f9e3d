// What a grantee holds on a table, from DB2 for z/OS's SYSIBM.SYSTABAUTH and SYSDBAUTH:
// the owner holds everything on a table the catalogue knows; a "GROUP:" name is that
// group alone; a user or role counts with PUBLIC (a user with its groups); DBADM, held
// or grantable, gives everything. The table's creator and name and every grantee are
// bound, the grantee list as one marker a name.
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "statement/db2_grantees.h"
#include "tables/db2_grant_rows.h"
#include "tables/db2_table_grants.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr const char16_t kGrantColumns[] = u"SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSIBM.SYSTABAUTH";

Text upper(Text text) {
  for (char16_t& c : text) c = vyr::core::ascii_upper(c);
  return text;
}

// "?" markers for a grantee list: " , ?" a name.
Text markers(size_t n) {
  Text out;
  for (size_t i = 0; i < n; ++i) out += u" , ?";
  return out;
}

// Binds the names from marker *at on.
int bind_names(vyr::odbc::CliCursor& st, int16_t* at, const std::vector<Text>& names) {
  for (const Text& n : names)
    if (int rc = st.setWString((*at)++, 0, n.c_str())) return rc;
  return 0;
}

// A query of the table's grants with `before` bound ahead of its creator and name and
// `after` behind them.
int grants_of(DB_INSTANCE* inst, const Text& sql, const Text& owner, const Text& table, const std::vector<Text>& before,
              const std::vector<Text>& after, int32_t* mask) {
  const std::vector<vyr::common::CursorParam> params(before.size() + 2 + after.size(), {DB_CT_NSTRING, 128});
  vyr::odbc::CliCursor st;
  int rc = db2_primary_calls().prepare(st, inst, sql, params, false);
  int16_t at = 1;
  if (rc == 0) rc = bind_names(st, &at, before);
  if (rc == 0) rc = st.setWString(at++, 0, owner.c_str());
  if (rc == 0) rc = st.setWString(at++, 0, table.c_str());
  if (rc == 0) rc = bind_names(st, &at, after);
  rc = db_read_grant_rows(inst, st, rc, mask);
  st.close();
  return db_end_catalogue_read(inst, rc);
}

}  // namespace

int db_user_get_dba_mask(DB_INSTANCE* inst, const VYRWCHAR* user, int32_t* mask) {
  *mask = 0;
  std::vector<Text> names;
  if (int rc = db_user_grantee_names(user ? user : inst->current_user, &names)) return rc;
  const Text sql = u" SELECT COUNT ( * )  FROM SYSIBM.SYSDBAUTH  WHERE DBADMAUTH IN ('Y','G')  AND GRANTEE IN ( "
                   u"'PUBLIC'" + markers(names.size()) + u" ) ";
  const std::vector<vyr::common::CursorParam> params(names.size(), {DB_CT_NSTRING, 128});
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, sql, params, vyr::common::CursorRole::kAutonomous);
  int16_t at = 1;
  if (rc == 0) rc = bind_names(st, &at, names);
  return db_read_dba_count(inst, st, rc, mask);
}

int db_table_get_grantee_permissions(DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table,
                                     int32_t* mask, bool grantee_query) {
  *mask = 0;
  const Text who = vyr::core::wstr(grantee);
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), who, false, &name)) return rc;
  const Text owner = db_unquote_identifier(name.owner), bare = db_unquote_identifier(name.table);
  // A delimited name keeps its case.
  const Text user = !who.empty() && who.front() == u'"' ? db_unquote_identifier(who) : upper(who);
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  if (user == owner) {
    const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
    vyr::odbc::CliCursor st;
    int rc = calls.prepare(st, inst, u"SELECT COUNT(*) FROM SYSIBM.SYSTABAUTH WHERE TCREATOR = ? AND TTNAME = ?",
                           params, false);
    if (rc == 0) rc = st.setWString(1, 0, owner.c_str());
    if (rc == 0) rc = st.setWString(2, 0, bare.c_str());
    if (rc == 0) rc = st.execute();
    int64_t count = 0;
    bool null = false;
    if (rc == 0) rc = calls.int64(st, 1, &null, &count);
    if (rc != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      return QO_DB_IO_ERROR;
    }
    st.close();
    // The owner holds everything, whether or not the catalogue knows the table.
    *mask = vyr::cli::kPrivAll;
    if ((rc = db_end_catalogue_read(inst, 0)) != 0) return rc;
    return count > 0 ? 0 : int(QO_TABLE_NOEXIST);
  }
  if (!grantee_query)
    return grants_of(inst, Text(kGrantColumns) + u" WHERE TCREATOR = ? AND TTNAME = ? AND GRANTOR != 'SYSIBM'", owner,
                     bare, {}, {}, mask);
  if (db_grantee_has_prefix(who, u"group:")) {
    const Text group = upper(who.substr(6));
    return grants_of(inst,
                     Text(kGrantColumns) +
                         u" WHERE GRANTEE = ? AND TCREATOR = ? AND TTNAME = ? UNION SELECT 'Y','Y','Y','Y' FROM "
                         u"SYSIBM.SYSDBAUTH WHERE GRANTEE = ? AND DBADMAUTH IN ('Y','G')",
                     owner, bare, {group}, {group}, mask);
  }
  std::vector<Text> names;
  if (db_grantee_has_prefix(who, u"role:")) {
    names.push_back(upper(who.substr(5)));
  } else if (user != u"PUBLIC") {
    // Another user's groups are the system's to tell a DBADM only.
    if (user != vyr::core::wstr(inst->current_user)) {
      int32_t dba = 0;
      if (int rc = db_user_get_dba_mask(inst, nullptr, &dba)) return rc;
      if (dba == 0) return QO_NO_PERMISSIONS;
    }
    if (int rc = db_user_grantee_names(grantee, &names)) return rc;
  }
  const Text in = u"GRANTEE IN ('PUBLIC'" + markers(names.size()) + u")";
  return grants_of(inst,
                   Text(kGrantColumns) + u" WHERE " + in +
                       u" AND TCREATOR = ? AND TTNAME = ? UNION SELECT 'Y','Y','Y','Y' FROM SYSIBM.SYSDBAUTH WHERE " +
                       in + u" AND DBADMAUTH IN ('Y','G') ",
                   owner, bare, names, names, mask);
}

int db_table_grants_to(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* grantee, int32_t* held) {
  *held = 0;
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &name))
    return rc;
  Text who = vyr::core::wstr(grantee);
  if (db_grantee_has_prefix(who, u"group:")) who = who.substr(6);
  else if (db_grantee_has_prefix(who, u"role:")) who = who.substr(5);
  const Text g = upper(who);
  return grants_of(inst, Text(kGrantColumns) + u" WHERE TCREATOR = ? AND TTNAME = ? AND GRANTEE = ?",
                   db_unquote_identifier(name.owner), db_unquote_identifier(name.table), {}, {g}, held);
}

}  // namespace vyr::db2

// What a grantee holds on a DB2 table, from SYSCAT.TABAUTH with its groups, roles and
// DBADM, and whether a user holds DBADM (a file of its own: the z/OS build reads its own
// catalogue).
#include <span>
#include <string>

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

}  // namespace

// A null user means the instance's current user. The grantee list is written into the statement as
// text, while the name itself is bound to find the roles granted to it. The query runs on the
// autonomous connection, so the commit or rollback that ends it is not made on the primary one.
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
  return db_read_dba_count(inst, st, rc, mask);
}

// Takes one of three ways: an owner is given every right once the table is found, a call without
// grantee_query gathers the rights of all the table's grantees, and otherwise the grantee's own
// rights are joined with those of PUBLIC, groups, roles and DBADM. A table name without an owner
// is looked up under the grantee.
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
  // An owner's rights need no reading, so the rows are only counted to prove that the table is in
  // the catalogue. This test comes before grantee_query is looked at, so it holds for both kinds
  // of call.
  if (upper == name.owner) {
    int rc = calls.prepare(st, inst, u"SELECT COUNT(*)" + on_table, std::span(params, 2), false);
    if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
    if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
    if (rc == 0) rc = st.execute();
    int64_t count = 0;
    bool null = false;
    if (rc == 0) rc = calls.int64(st, 1, &null, &count);
    // COUNT(*) gives one row even when nothing matches, so any non-zero code here is a failure.
    if (rc != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      return QO_DB_IO_ERROR;
    }
    st.close();
    // The read is ended before the count is judged, so a missing table leaves no unit of work of
    // this read open either.
    if ((rc = db_end_catalogue_read(inst, 0)) != 0) return rc;
    if (count <= 0) return QO_TABLE_NOEXIST;
    *mask = vyr::cli::kPrivAll;
    return 0;
  }
  const Text columns = u"SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH";
  // Here the grantee has served only for the owner test and as the default owner. The rights of
  // every row are added together, except those granted by SYSIBM.
  if (!grantee_query) {
    int rc = calls.prepare(st, inst, columns + on_table + u" AND GRANTOR != 'SYSIBM'", std::span(params, 2), false);
    if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
    if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
    rc = db_read_grant_rows(inst, st, rc, mask);
    st.close();
    return db_end_catalogue_read(inst, rc);
  }
  // list continues the IN list after 'PUBLIC', hence its leading comma, and role_lookup is the
  // name whose granted roles are searched.
  Text list, role_lookup;
  // The prefix is cut off by its length: group:STAFF gives the literal 'STAFF' and looks up the
  // roles granted to STAFF.
  if (db_grantee_has_prefix(who, u"group:")) {
    list = u"," + db_quoted_literal(who.substr(6));
    role_lookup = who.substr(6);
  } else if (db_grantee_has_prefix(who, u"role:")) {
    list = u"," + db_quoted_literal(who.substr(5));
  } else if (upper == u"PUBLIC") {
    // PUBLIC already stands in the IN list, so only the roles granted to it are added.
    role_lookup = u"PUBLIC";
  } else {
    // Another user's groups are the system's to tell a DBADM only.
    if (upper != vyr::core::wstr(inst->current_user)) {
      int32_t dba = 0;
      // The null user makes this ask about the caller, not about the grantee.
      if (int rc = db_user_get_dba_mask(inst, nullptr, &dba)) return rc;
      if (dba == 0) return QO_NO_PERMISSIONS;
    }
    if (int rc = db_user_grantee_list(inst, grantee, &list)) return rc;
    list = u"," + list;
    role_lookup = who;
  }
  // This condition goes into both halves of the UNION and has one marker in each, which is why
  // role_lookup is bound twice, as parameters 3 and 4.
  const Text in = u"(GRANTEE IN ('PUBLIC'" + list +
                  u") OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )";
  // The second half gives a row of four Y when the grantee, or a group or role of it, holds DBADM,
  // so all four rights are found even where TABAUTH has no row. UNION may merge equal rows without
  // harm, because the rights are only added together.
  int rc = calls.prepare(st, inst,
                         columns + on_table + u" AND  " + in + u" UNION SELECT 'Y','Y','Y','Y' FROM SYSCAT.DBAUTH WHERE " +
                             in + u" AND DBADMAUTH = 'Y'",
                         std::span(params, 4), false);
  if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
  if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
  if (rc == 0) rc = st.setWString(3, 0, role_lookup.c_str());
  if (rc == 0) rc = st.setWString(4, 0, role_lookup.c_str());
  rc = db_read_grant_rows(inst, st, rc, mask);
  st.close();
  return db_end_catalogue_read(inst, rc);
}

// Reads the rows under this one grantee name, without adding what comes from PUBLIC, groups, roles
// or DBADM. Unlike the function above, it takes the current user as the default owner.
int db_table_grants_to(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* grantee, int32_t* held) {
  *held = 0;
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &name))
    return rc;
  Text who = vyr::core::wstr(grantee);
  if (db_grantee_has_prefix(who, u"group:")) who = who.substr(6);
  else if (db_grantee_has_prefix(who, u"role:")) who = who.substr(5);
  // The name is raised to upper case after its prefix is gone, because the bound value is compared
  // exactly: group:staff looks for STAFF.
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
  rc = db_read_grant_rows(inst, st, rc, held);
  st.close();
  return db_end_catalogue_read(inst, rc);
}

}  // namespace vyr::db2

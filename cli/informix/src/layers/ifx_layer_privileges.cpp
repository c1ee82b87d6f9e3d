#include "layers/ifx_layer_privileges.h"

#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The grants that reach a user: its own, PUBLIC's and those of its roles.
#define IFX_GRANTEE                                                                               \
  u"AND ( au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      SELECT sr.rolename " \
  u"     FROM   informix.sysroleauth sr      WHERE  sr.grantee = ? ) ) "

constexpr char16_t kTableGrants[] =
    u" SELECT tabauth  FROM informix.systabauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND "
    u"tab.owner = ?  AND tab.tabname = ?  " IFX_GRANTEE
    u" UNION  SELECT 'SU-ID----'  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND ( su.username = ?    OR "
    u"su.username = 'public'    OR su.username IN (      SELECT sr.rolename      FROM   informix.sysroleauth sr      "
    u"WHERE  sr.grantee = ? ) ) ";

// A privilege letter at its position, in either case (upper case is grantable).
bool has(const Text& auth, size_t at, char16_t letter) {
  return auth.size() > at && vyr::core::ascii_lower(auth[at]) == letter;
}

// Runs a grant query with owner, table and then `users` times the user bound, and hands
// each row's privilege text to `take`.
template <class Take>
int each_grant(DB_INSTANCE* inst, const char16_t* sql, std::u16string_view owner, std::u16string_view table,
               std::u16string_view user, int users, Take&& take) {
  const int32_t pairs[] = {DB_CT_NSTRING, 64,  DB_CT_NSTRING, 320, DB_CT_NSTRING, 64,
                           DB_CT_NSTRING, 64,  DB_CT_NSTRING, 64,  DB_CT_NSTRING, 64};
  const Text values[] = {Text(owner), Text(table), Text(user)};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, int16_t(2 + users), pairs, true, vyr::odbc::kCursorPrimary);
  for (int i = 0; i < 2 + users && rc == 0; ++i) rc = cursor.setWString(i + 1, 0, values[i < 2 ? i : 2].c_str());
  for (rc = rc == 0 ? cursor.executeQuery() : rc; rc == 0; rc = cursor.fetch()) {
    VYRWCHAR auth[21] = {};
    int ind = 0;
    if ((rc = cursor.getWString(1, &ind, auth, 21)) != 0) break;
    if (ind == 0)
      if ((rc = take(vyr::core::wstr(auth))) != 0) return rc;
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_cli_set_instance_xerr(inst, cursor.lastError());
  return rc;
}

}  // namespace

int S_execute_permission_query(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                               std::u16string_view grantee, int32_t* bits) {
  if (!inst || !bits) return QO_INVALID_POINTER;
  *bits = 0;
  const Text me = vyr::core::wstr(inst->current_user);
  if (!grantee.empty() && vyr::core::wequal_nocase(Text(owner), me)) {
    *bits = kAllPrivileges;
    return 0;
  }
  const Text user = grantee.empty() ? me : Text(grantee);
  Text name(table);
  for (size_t i = 0; i < name.size() && i < 32; ++i) name[i] = vyr::core::ascii_lower(name[i]);
  int32_t found = 0;
  const int rc = each_grant(inst, kTableGrants, owner, name, user, 4, [&](const Text& auth) {
    if (has(auth, 0, u's')) found |= 0x2;
    if (has(auth, 1, u'u')) found |= 0x4;
    if (auth.size() > 2 && auth[2] == u'*')
      if (int c = db_get_column_privileges(inst, owner, name, user, &found)) return c;
    if (has(auth, 3, u'i')) found |= 0x8;
    if (has(auth, 4, u'd')) found |= 0x10;
    return 0;
  });
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "Error in S_execute_permission_query (%U)\n", name.c_str());
    return QO_DB_IO_ERROR;
  }
  *bits = found;
  return 0;
}

int db_table_get_privilege_mask(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* bits) {
  if (!inst || !table || !bits) return QO_INVALID_POINTER;
  *bits = 0;
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
  if (int rc = S_execute_permission_query(inst, owner, bare, u"", bits)) return rc;
  return *bits ? 0 : QO_NO_PERMISSIONS;
}

}  // namespace vyr::informix

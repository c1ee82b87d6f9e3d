// The special privileges the administration tools ask the connected user for.
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

// The rows that give the connected user, directly, through PUBLIC or through a role
// granted to either, the database administrator's privilege ('D') or, for the other
// tools, the resource privilege too ('R').
constexpr char16_t kDbaPrivilege[] =
    u" SELECT COUNT ( * )  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND  (su.username IN (USER, "
    u"'public') OR su.username IN (SELECT ra.rolename FROM informix.sysroleauth ra WHERE ra.grantee IN (USER, "
    u"'public')))";
constexpr char16_t kResourcePrivilege[] =
    u" SELECT COUNT ( * )  FROM informix.sysusers su  WHERE su.usertype IN ('D','R')  AND  (su.username IN (USER, "
    u"'public') OR su.username IN (SELECT ra.rolename FROM informix.sysroleauth ra WHERE ra.grantee IN (USER, "
    u"'public')))";

}  // namespace

extern "C" {

int DB_check_special_privileges(DB_INSTANCE* inst, int32_t flag) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  vyr::odbc::CliCursor cursor;
  int32_t rows = 0;
  int ind = 0;
  int rc = cursor.prepare(inst, nullptr, flag ? kDbaPrivilege : kResourcePrivilege, vyr::odbc::kCursorPrimary);
  // The execution reads the one row.
  if (rc == 0) rc = cursor.executeQuery();
  if (rc == 0) rc = cursor.getInt(1, &ind, &rows);
  return rc == 0 && rows >= 1 ? 0 : QO_NO_PERMISSIONS;
}

}  // extern "C"

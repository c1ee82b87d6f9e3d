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
#include "vyr/light/light_privileges.h"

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

const vyr::light::PrivilegeQueries& queries();

}  // namespace privileges

int db_access_query_is_initialized(DB_INSTANCE* inst) { return inst ? inst->access_query_initialized : 0; }

void db_get_access_info_clear(DB_INSTANCE* inst) { vyr::light::db_access_query_clear(inst); }

int db_get_global_privileges(DB_INSTANCE* inst, int32_t* privileges) {
  // Rights are read from the rights views for every user alike; a user's name alone
  // never grants anything.
  *privileges = 0;
  inst->global_privileges = 0;
  inst->global_privileges_loaded = 1;
  return 0;
}

namespace privileges {

const vyr::light::PrivilegeQueries& queries() {
  static const std::u16string for_user = std::u16string(kMaskHead) + kForUser;
  static const std::u16string for_current = std::u16string(kMaskHead) + kForCurrentUser;
  static const vyr::light::PrivilegeQueries q{for_user.c_str(), for_current.c_str(), db_parse_table_name,
                                              db_get_global_privileges};
  return q;
}

}  // namespace privileges

int S_execute_permission_query(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                               const VYRWCHAR* user, int32_t* privileges) {
  return TD_EXIT(inst, vyr::light::db_permission_query_with(inst, owner, table, user, privileges, privileges::queries()));
}

int db_get_access_info_tableEx(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* user, int32_t* privileges) {
  if (!inst || !table || !privileges) return QO_INVALID_POINTER;
  return TD_EXIT(inst, vyr::light::db_access_info_with(inst, table, user, privileges, privileges::queries()));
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

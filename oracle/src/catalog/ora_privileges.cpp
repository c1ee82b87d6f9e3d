// Table privileges on Oracle: the owner may do everything, the ANY TABLE system
// privileges (direct or through roles) count for every table, and the grants the user
// received count for the table they name.
#include "catalog/ora_privileges.h"

#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_cursor.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using vyr::common::kCursorNull;

std::u16string unquoted(std::u16string s) {
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

int32_t db_privilege_bit(const VYRWCHAR* name) {
  const std::u16string_view n = name ? std::u16string_view(name) : std::u16string_view();
  if (n == u"SELECT") return 2;
  if (n == u"UPDATE") return 4;
  if (n == u"INSERT") return 8;
  if (n == u"DELETE") return 16;
  return 0;
}

int32_t db_privilege_sum_bits(int64_t sum) {
  int32_t bits = 0;
  if (sum & 1) bits |= 2;
  if (sum & 2) bits |= 8;
  if (sum & 4) bits |= 4;
  if (sum & 8) bits |= 16;
  return bits;
}

int db_get_global_privileges(DB_INSTANCE* inst, int32_t* bits) {
  if (!inst || !bits) return QO_INVALID_POINTER;
  if (inst->global_privileges_read) {
    *bits = inst->global_privileges;
    return 0;
  }
  *bits = 0;
  const std::u16string any =
      u" WHERE privilege IN ('SELECT ANY TABLE','UPDATE ANY TABLE','INSERT ANY TABLE','DELETE ANY TABLE')";
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT privilege FROM user_sys_privs" + any + u" UNION SELECT privilege FROM role_sys_privs" + any);
  if (rc == 0) rc = c.execute();
  int32_t found = 0;
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR name[41] = {};
    int ind = 0;
    c.getWString(1, &ind, name, 41);
    std::u16string n(name);
    const size_t blank = n.find(u' ');
    if (blank != std::u16string::npos) n.resize(blank);
    found |= db_privilege_bit(n.c_str());
  }
  if (rc != QO_NO_MORE_ROWS && c.lastError().native != 24347) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error %d in db_get_global_privileges\n", rc);
    return QO_DB_IO_ERROR;
  }
  inst->global_privileges = found;
  inst->global_privileges_read = 1;
  *bits = found;
  return 0;
}

int db_table_privileges_without_grants(DB_INSTANCE* inst, const VYRWCHAR* table, OraTableName* name,
                                       int32_t* global, bool* answered) {
  *answered = false;
  *global = 0;
  const std::u16string user = db_connected_user(inst);
  if (int rc = db_parse_table_name(table, user, name)) return rc;
  if (db_compare_names(inst, name->owner.c_str(), user.c_str()) == 0) {
    *answered = true;
    return 0;
  }
  if (int rc = db_get_global_privileges(inst, global)) return rc;
  *answered = *global == kAllPrivileges;
  return 0;
}

int db_get_access_info_table(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* bits) {
  if (!inst || !table || !bits) return QO_INVALID_POINTER;
  *bits = 0;
  OraTableName name;
  int32_t global = 0;
  bool answered = false;
  if (int rc = db_table_privileges_without_grants(inst, table, &name, &global, &answered)) return rc;
  if (answered) {
    *bits = kAllPrivileges;
    return 0;
  }
  OraCursor c;
  int rc = c.prepare(inst, stream,
                     u"SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_RECD WHERE OWNER = :owner AND TABLE_NAME = "
                     u":table_name AND PRIVILEGE IN ('SELECT','UPDATE','INSERT','DELETE')");
  if (rc != 0) return rc;
  const std::u16string owner = unquoted(name.owner), table_name = unquoted(name.table);
  rc = c.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, table_name.c_str());
  if (rc == 0) rc = c.execute();
  int32_t found = 0;
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR privilege[32] = {};
    int ind = 0;
    c.getWString(1, &ind, privilege, 32);
    if (ind != kCursorNull) found |= db_privilege_bit(privilege);
  }
  if (rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error in db_get_access_info_table (%U)\n", table);
    return QO_DB_IO_ERROR;
  }
  *bits = found | global;
  return *bits ? 0 : QO_NO_PERMISSIONS;
}

void db_get_access_info_clear(DB_INSTANCE*) {}

}  // namespace vyr::ora

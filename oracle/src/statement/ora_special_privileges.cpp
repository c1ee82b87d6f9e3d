// The Oracle system privileges the administration operations need: the set by the
// operation (installation, or installation and upgrade) and by whether the admin schema
// is the master schema VYR.
#include <iterator>

#include "statement/ora_error.h"
#include "statement/ora_privilege_count.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

std::u16string db_privilege_count_sql(const char* const* names, size_t count, bool blank_before_union) {
  std::string set;
  for (size_t i = 0; i < count; ++i) set += std::string(i ? "," : "") + "'" + names[i] + "'";
  const std::string sql = "SELECT DISTINCT COUNT (*)FROM   (SELECT privilege FROM   user_sys_privs WHERE  privilege IN (" +
                          set + (blank_before_union ? ") UNION" : ")UNION") +
                          " SELECT privilege FROM   role_sys_privs WHERE  privilege IN (" + set + "))";
  return vyr::core::widen(sql.c_str());
}

int32_t db_privilege_count(DB_INSTANCE* inst, const std::u16string& sql, int32_t* held) {
  *held = 0;
  int32_t count = 0;
  int16_t ind = 0;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.define_count = 1;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 1, &count, sizeof count, SQLT_INT, &ind, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_vya_free(&vya);
    // A NULL in the aggregate is only a warning.
    if (e.code != 24347) {
      db_instance_set_dbms_error(inst, &e);
      return QO_DB_IO_ERROR;
    }
    vyr_xerr_clear(&inst->common.xerr);
  } else {
    db_vya_free(&vya);
  }
  *held = ind == -1 ? 0 : count;
  return 0;
}

}  // namespace vyr::ora

extern "C" {

int DB_check_special_privileges(DB_INSTANCE* inst, int32_t flag) {
  if (!inst) return QO_INVALID_POINTER;
  using namespace vyr::ora;
  vyr_xerr_clear(&inst->common.xerr);
  static const char* const kMasterUpgrade[] = {
      "SELECT ANY TABLE", "CREATE ANY VIEW",     "DROP ANY VIEW",         "CREATE ANY TRIGGER",
      "DROP ANY INDEX",   "ALTER ANY INDEX",     "CREATE ANY INDEX",      "CREATE TYPE",
      "CREATE TABLE",     "CREATE INDEXTYPE",    "CREATE LIBRARY",        "CREATE PUBLIC SYNONYM",
      "DROP PUBLIC SYNONYM", "ADMINISTER DATABASE TRIGGER", "CREATE OPERATOR", "CREATE SESSION",
      "CREATE TRIGGER",   "CREATE PROCEDURE",    "CREATE VIEW",           "CREATE SEQUENCE"};
  static const char* const kMasterInstall[] = {
      "CREATE SESSION", "CREATE TABLE",   "CREATE VIEW",           "CREATE PROCEDURE",   "CREATE SEQUENCE",
      "CREATE TRIGGER", "CREATE TYPE",    "CREATE INDEXTYPE",      "CREATE LIBRARY",     "CREATE PUBLIC SYNONYM",
      "DROP PUBLIC SYNONYM", "ADMINISTER DATABASE TRIGGER", "CREATE OPERATOR"};
  static const char* const kUserUpgrade[] = {"SELECT ANY TABLE", "CREATE ANY VIEW",  "DROP ANY VIEW",
                                             "CREATE ANY TRIGGER", "DROP ANY INDEX", "ALTER ANY INDEX",
                                             "CREATE ANY INDEX", "CREATE TYPE",     "CREATE TABLE",
                                             "CREATE SESSION",   "CREATE PROCEDURE", "CREATE SEQUENCE"};
  static const char* const kUserInstall[] = {"CREATE SESSION",  "CREATE TABLE",   "CREATE VIEW", "CREATE PROCEDURE",
                                             "CREATE SEQUENCE", "CREATE TRIGGER", "CREATE TYPE"};
  const bool master = inst->admin_schema == u"VYR";
  const char* const* set = nullptr;
  size_t needed = 0;
  if (master && flag) set = kMasterUpgrade, needed = std::size(kMasterUpgrade);
  else if (master) set = kMasterInstall, needed = std::size(kMasterInstall);
  else if (flag) set = kUserUpgrade, needed = std::size(kUserUpgrade);
  else set = kUserInstall, needed = std::size(kUserInstall);
  int32_t held = 0;
  if (const int32_t rc = db_privilege_count(inst, db_privilege_count_sql(set, needed, false), &held)) return rc;
  return size_t(held) == needed ? 0 : QO_NO_PERMISSIONS;
}

}  // extern "C"

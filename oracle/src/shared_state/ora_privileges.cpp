/*
 * Finds out by trial whether the connection can use a list of built-in package members. Both
 * public checks hand their list to one loop, which has Oracle run a small PL/SQL block for each
 * member in turn and, for the admin user, also compiles and drops a throwaway procedure. The first
 * member that fails ends the loop, and its package name goes back with the code; on success the
 * name is left untouched.
 */
#include <span>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_migration_privileges.h"
#include "catalog/ora_names.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

struct Member {
  const char* package;
  const char* member;
};

constexpr Member kSystemMembers[] = {
    {"DBMS_PIPE", "maxwait"}, {"DBMS_LOCK", "maxwait"}, {"DBMS_UTILITY", "current_instance"}};
// What the ST_Geometry type's bodies call; DBMS_CRYPTO only the admin user's.
constexpr Member kStGeometryMembers[] = {{"DBMS_UTILITY", "current_instance"},
                                         {"DBMS_SQL", "v7"},
                                         {"DBMS_LOB", "call"},
                                         {"UTL_RAW", "machine_endian"},
                                         {"DBMS_CRYPTO", "hash_md5"}};

bool is_admin_user(DB_INSTANCE* inst) {
  std::u16string user = db_connected_user(inst);
  // Oracle's quotes are cut before the comparison. The length test matters for a lone quote, which
  // is front and back at once and would make size - 2 wrap around.
  if (user.size() >= 2 && user.front() == u'"' && user.back() == u'"') user = user.substr(1, user.size() - 2);
  return !inst->admin_schema.empty() && db_compare_names(inst, user.c_str(), inst->admin_schema.c_str()) == 0;
}

// 0 visible; 1 the prepare failed (the procedure test decides); else the code.
// The ST_Geometry test answers an invisible member without keeping Oracle's error.
int32_t fetch_member(DB_INSTANCE* inst, const Member& m, bool st_geometry) {
  const std::u16string sql = vyr::core::widen("BEGIN /* Wendal plsql */ :fetched_value := " + std::string(m.package) +
                                              "." + m.member + "; END;");
  // Copied before the first statement call, so that an ST_Geometry probe ending in 6550 can put
  // back the error the caller had until then.
  const DB_XERR before = inst->common.xerr;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 1;
  uint32_t value = 0;
  int16_t ind = 0;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc != 0) {
    db_vya_free(&vya);
    return 1;
  }
  rc = db_vya_bind_by_name(&vya, ":fetched_value", &value, 4, SQLT_UIN, &ind, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  int32_t ora = 0;
  if (rc != 0) {
    DB_OCI_ERROR e;
    // The error is read out of the statement before db_vya_free releases it.
    db_vya_get_error(&e, &vya);
    ora = e.code;
    if (st_geometry && ora == 6550)
      inst->common.xerr = before;
    else
      db_instance_set_dbms_error(inst, &e);
  }
  db_vya_free(&vya);
  if (rc == 0) return 0;
  if (ora == 6550) return QO_NO_PACKAGE_EXECUTE;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBS_system_privileges_check OCI Execute error (%d).\n", ora);
  return QO_DB_IO_ERROR;
}

int32_t privileges_check(DB_INSTANCE* inst, int32_t pid, std::span<const Member> members, bool st_geometry,
                         std::string* package) {
  int32_t result = 0;
  for (const Member& m : members) {
    const int32_t rc = fetch_member(inst, m, st_geometry);
    if (rc < 0) {
      *package = m.package;
      return rc;
    }
    result = 0;
    // A stored procedure compiles only with a privilege granted directly, not through a
    // role: the admin user's own procedure tells.
    if (is_admin_user(inst)) {
      // The pid keeps the test procedures of different connections apart: pid 1234 gives
      // VYR1234_TEST.
      const std::string name = "VYR" + std::to_string(pid) + "_TEST";
      const std::string call = std::string(m.package) + "." + m.member;
      const std::u16string create = db_execute_probe_sql(vyr::core::widen(name), vyr::core::widen(call));
      const int32_t created = db_execute_immediate(inst, create.c_str(), 0, kExecEndsTransaction);
      // Dropped whether or not the create succeeded, because Oracle keeps a procedure that
      // compiled with errors. The drop's own result is ignored; only the create decides.
      db_execute_immediate(inst, vyr::core::widen("DROP PROCEDURE " + name).c_str(), 0, kExecEndsTransaction);
      if (created != 0) {
        *package = m.package;
        result = QO_PACKAGE_EXECUTE_BY_ROLE;
        return result;
      }
    }
  }
  return result;
}

}  // namespace

int OraSharedStateStore::system_privileges_check(DB_INSTANCE* inst, int32_t pid, std::string* package) {
  if (!inst || !package) return QO_INVALID_POINTER;
  return privileges_check(inst, pid, kSystemMembers, false, package);
}

int OraSharedStateStore::st_geometry_privileges_check(DB_INSTANCE* inst, int32_t pid, std::string* package) {
  if (!inst || !package) return QO_INVALID_POINTER;
  std::span<const Member> members(kStGeometryMembers);
  // Relies on DBMS_CRYPTO standing last in the list: of the 5 members another user tests the first
  // 4. A member added after it would be the one skipped.
  if (!is_admin_user(inst)) members = members.first(members.size() - 1);
  return privileges_check(inst, pid, members, true, package);
}

}  // namespace vyr::ora

// The foreign keys that tie the state tree's tables and every versioned table's delta
// tables to STATES, switched off for maintenance; the registry's owners reach the DDL
// only quoted.
#include <string>

#include "catalog/ora_names.h"
#include "registry/ora_registration_scan.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

constexpr int32_t kConstraintMissing = -5551;
constexpr int32_t kMultiversioned = 0x8;
constexpr const char16_t* kFlagProcedure = u"VYR_FLAG_DELTA_RI_ENABLED";

// ALTER ANY TABLE, held directly or through a role: 0, -25 (logged) or -51.
int32_t alter_any_table_held(DB_INSTANCE* inst) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT DISTINCT COUNT(*) FROM (SELECT privilege FROM user_sys_privs WHERE privilege IN "
                         u"('ALTER ANY TABLE') UNION SELECT privilege FROM role_sys_privs WHERE privilege IN "
                         u"('ALTER ANY TABLE'))");
  if (rc == 0) rc = c.execute();
  int64_t count = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, &count);
  if (rc != 0) return QO_DB_IO_ERROR;
  if (ind == vyr::common::kCursorNull) count = 0;
  if (count == 1) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "This operation requires the ALTER ANY TABLE privilege which\nthis connection lacks.\n");
  return QO_NO_PERMISSIONS;
}

// 0, -5551 when there is no such constraint, or -51.
int32_t disable(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table, const std::u16string& name) {
  const std::u16string sql = u"ALTER TABLE " + owner + u"." + table + u" DISABLE CONSTRAINT " + name;
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora == 0) return 0;
  if (ora == 2431) return kConstraintMissing;
  return ora > 0 ? QO_DB_IO_ERROR : ora;
}

}  // namespace
}  // namespace vyr::ora

extern "C" {

using namespace vyr::ora;

int DB_instance_disable_version_constraints(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = alter_any_table_held(inst)) return rc;
  const std::u16string& admin = inst->admin_schema;
  const struct {
    const char16_t* table;
    const char16_t* name;
  } system[] = {{u"STATES", u"STATES_FK"},
                {u"STATE_LINEAGES", u"STATES_LINEAGE_FK"},
                {u"MVTABLES_MODIFIED", u"STATES_MVTABLES_FK"},
                {u"VERSIONS", u"STATES_VERSIONS_FK"}};
  for (const auto& c : system) {
    const int32_t rc = disable(inst, admin, c.table, c.name);
    if (rc != 0 && rc != kConstraintMissing) return rc;
  }
  DB_REGINFO reg{};
  int32_t rc = 0;
  for (int32_t start = 1;; start = 0) {
    rc = DB_registration_scan(inst, start, &reg);
    if (rc != 0) break;
    if (!(reg.object_flags & kMultiversioned)) continue;
    // A registry row's owner is data: quoted, never pasted as it reads.
    const std::u16string owner = db_quote_identifier(reg.owner);
    const std::u16string id = vyr::core::widen(std::to_string(reg.registration_id));
    const struct {
      std::u16string table, name;
    } delta[] = {{u"A" + id, u"A" + id + u"_STATES_FK"},
                 {u"D" + id, u"D" + id + u"_STATES_FK1"},
                 {u"D" + id, u"D" + id + u"_STATES_FK2"}};
    for (const auto& c : delta) {
      rc = disable(inst, owner, c.table, c.name);
      if (rc != 0 && rc != kConstraintMissing) break;
      rc = 0;
    }
    if (rc != 0) break;
  }
  db_registration_scan_free(inst);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Create Constraints: Registration Scan failed with error %d\n",
                     rc);
    if (rc == QO_DB_IO_ERROR)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", inst->common.xerr.dbms_code,
                       inst->common.xerr.message, inst->common.xerr.text);
  }
  const int32_t ora =
      db_execute_immediate(inst, (u"DROP PROCEDURE " + admin + u"." + kFlagProcedure).c_str(), 0, kExecEndsTransaction);
  if (ora == 0 || ora == 4043) return 0;
  return ora > 0 ? QO_DB_IO_ERROR : ora;
}

}  // extern "C"

#include "catalog/ora_migration_privileges.h"

#include <unistd.h>

#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

std::u16string upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return s;
}

constexpr int kNoExecute = -904;

// Calls the package's function: 0, kNoExecute (ORA-6550, the package is not visible) or a
// failure.
int call_function(DB_INSTANCE* inst, const char* package, const char* function) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 1;
  const std::u16string sql = u"BEGIN /* Wendal plsql */ :fetched_value := " + vyr::core::widen(package) + u"." +
                             vyr::core::widen(function) + u"; END;";
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc != 0) {
    db_vya_free(&vya);
    return rc;
  }
  uint32_t value = 0;
  rc = db_vya_bind_by_name(&vya, ":fetched_value", &value, sizeof value, SQLT_UIN, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecDefault);
  int32_t ora = 0;
  if (rc != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    ora = e.code;
  }
  db_vya_free(&vya);
  if (rc == 0) return 0;
  if (ora == 6550) return kNoExecute;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_check_migration_privileges OCI Execute error (%d).\n", ora);
  return QO_DB_IO_ERROR;
}

// A stored procedure sees only privileges granted to the user directly, not through a
// role: one that calls the package compiles only then.
int compile_test(DB_INSTANCE* inst, const char* package, const char* function) {
  const std::u16string name = u"VYR" + vyr::core::widen(std::to_string(getpid())) + u"_TEST";
  const std::u16string call = vyr::core::widen(package) + u"." + vyr::core::widen(function);
  const int32_t rc = db_execute_immediate(inst, db_execute_probe_sql(name, call).c_str(), 0, kExecEndsTransaction);
  const DB_XERR kept = inst->common.xerr;
  db_execute_immediate(inst, (u"DROP PROCEDURE " + name).c_str(), 0, kExecEndsTransaction);
  inst->common.xerr = kept;
  return rc;
}

}  // namespace

std::u16string db_execute_probe_sql(std::u16string_view name, std::u16string_view call) {
  const std::u16string n(name), c(call);
  return u"CREATE OR REPLACE PROCEDURE " + n + u" AS /* Test EXECUTE Access to " + c +
         u" */ pvalue  INTEGER; BEGIN /* Wendal plsql */ pvalue := " + c + u"; END;";
}

bool db_connected_user_is_admin(DB_INSTANCE* inst) {
  const std::u16string user = db_connected_user(inst);
  const std::u16string owner = inst->schema_name.empty() || user.empty() ? inst->admin_schema : inst->schema_name;
  return upper(user) == upper(owner);
}

int db_check_migration_privileges(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const bool admin = db_connected_user_is_admin(inst);
  const struct {
    const char* package;
    const char* function;
  } needed[] = {{"DBMS_SQL", "v6"}, {"DBMS_LOCK", "maxwait"}};
  int rc = 0;
  for (const auto& p : needed) {
    rc = call_function(inst, p.package, p.function);
    if (admin) {
      if (compile_test(inst, p.package, p.function) != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "Execute privilege for required Oracle builtin package %s must be directly granted for the "
                         "user, granting them a ROLE with execute access is insufficient.\n",
                         p.package);
        return QO_NO_PERMISSIONS;
      }
      rc = 0;
    }
    if (rc == kNoExecute) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "No execute privilege for required Oracle builtin package %s.\n",
                       p.package);
      return QO_NO_PERMISSIONS;
    }
    if (rc == QO_DB_IO_ERROR) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "ERROR in testing builtin package execute privileges.\nError: %d\nDBMS error code: %d\n%U\n%U\n",
                       rc, inst->common.xerr.dbms_code, inst->common.xerr.message, inst->common.xerr.text);
      return rc;
    }
    if (rc != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ERROR in testing builtin package execute privileges.\nError: %d\n",
                       rc);
  }
  return rc;
}

int db_migration_owned_table(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string* user, OraTableName* parts,
                             std::u16string* name) {
  if (int rc = db_check_migration_privileges(inst)) return rc;
  *user = db_connected_user(inst);
  if (int rc = db_parse_table_name(vyr::core::wstr(table), *user, parts)) return rc;
  if (db_compare_names(inst, parts->owner.c_str(), user->c_str()) != 0) return QO_NOT_OWNER;
  *name = parts->owner + u"." + parts->table;
  return 0;
}

int db_migration_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** k) {
  *k = nullptr;
  if (!keyword || !keyword[0]) return 0;
  const int rc = vyr::common::db_dbtune_get_defaults_keyword(inst, keyword, k);
  if (rc == QO_KEYWORD_NO_ROWS) return QO_DBTUNE_KEYWORD_NOTFOUND;
  if (rc != 0) return rc;
  return *k ? 0 : QO_DBTUNE_KEYWORD_NOTFOUND;
}

}  // namespace vyr::ora

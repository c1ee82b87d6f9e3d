// SQL Server's writes of the table registry (vyr/cli/registry/registry_writes.h): the
// installed procedures' calls and names, the duplicate key's native code (2627), and the
// delete and the clearing of modified flags by direct calls.
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registry_writes.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

std::u16string db_registry_call_text(const DB_INSTANCE* inst, const char16_t* name, int params) {
  std::u16string s = u"{ call " + db_make_vyr_object_name(inst, name, 1);
  for (int i = 0; i < params; ++i) s += i ? u", ?" : u" (?";
  return s + u") }";
}

std::u16string db_registry_call(DB_INSTANCE* inst, const char16_t* name, int params) {
  return db_registry_call_text(inst, name, params);
}

int db_registry_compare_names(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
  return db_compare_names(inst, a, b);
}

int S_registered_table_clear_modified_flags(DB_INSTANCE* inst, int32_t registration_id) {
  const std::u16string sql = u"{ call " + db_make_vyr_object_name(inst, u"VYR_registry_clear_modified", 1) + u" (" +
                             vyr::core::widen(std::to_string(registration_id)) + u") }";
  int rc = db_execute_direct(inst, sql, false, 1);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_registered_table_clear_modified_flags Execute error (%d).\n",
                     rc);
  return rc;
}

namespace {

const vyr::cli::RegistryWritePolicy kRegistryWritePolicy = {
    db_registry_call,
    u"VYR_registry_def_insert",
    u"VYR_registry_def_update",
    u"VYR_registry_def_change_table_name",
    db_registry_compare_names,
    db_current_user_name,
    [](DB_INSTANCE* inst) -> const VYRWCHAR* { return inst->login_name; },
    2627,
    db_trans_commit_or_restart,
    [](DB_INSTANCE* inst) { db_trans_rollback_work(inst); },
};

}  // namespace

}  // namespace vyr::sqlserver

extern "C" {

int DB_sp_registry_def_insert(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return vyr::cli::db_sp_registry_def_insert(vyr::sqlserver::kRegistryWritePolicy, inst, reg);
}

int DB_sp_registry_def_update(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return vyr::cli::db_sp_registry_def_update(vyr::sqlserver::kRegistryWritePolicy, inst, reg);
}

int DB_sp_registry_def_change_table_name(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* new_table) {
  return vyr::cli::db_sp_registry_def_change_table_name(vyr::sqlserver::kRegistryWritePolicy, inst, registration_id,
                                                        new_table);
}

int DB_sp_registry_def_delete(DB_INSTANCE* inst, int32_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = vyr::cli::db_registry_check_database_by_id(vyr::sqlserver::kRegistryWritePolicy, inst,
                                                          registration_id))
    return rc;
  const std::u16string sql = u"{ call " +
                             vyr::sqlserver::db_make_vyr_object_name(inst, u"VYR_registry_def_delete", 1) + u" (" +
                             vyr::core::widen(std::to_string(registration_id)) + u") }";
  if (int rc = vyr::sqlserver::db_execute_direct(inst, sql, true, 0)) return rc;
  return vyr::sqlserver::db_trans_commit_or_restart(inst);
}

}  // extern "C"

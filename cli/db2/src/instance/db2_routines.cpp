#include "instance/db2_routines.h"

#include <map>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_sql_texts.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "instance/db2_install_objects.h"
#include "instance/db2_routine_groups.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/common/sql_resources.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

int drop(DB_INSTANCE* inst, const std::u16string& name, bool function) {
  return db_execute_ddlsql(inst, (function ? u"DROP FUNCTION " : u"DROP PROCEDURE ") + db_make_vyr_object_name(name),
                           false, kDb2KeepOpen);
}

// The GUID function over the Java archive: without the archive it is not made, and the
// functions' installation goes on.
int create_guid_function(DB_INSTANCE* inst, std::vector<std::u16string>* created) {
  if (db_install_java_archive(inst) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "WARNING: retrieve_GUID is not created without its archive.\n");
    return 0;
  }
  return db_create_routine_group(inst, {{{"retrieve_GUID", true}}, {}}, created);
}

}  // namespace

std::u16string db_routine_text(const char* resource) {
  std::u16string text = db_sql_text(resource);
  vyr::common::sql_resource_fill(&text, u"release", vyr::core::widen(std::to_string(kProcedureSetRelease)));
  return text;
}

std::vector<std::string> db_routine_resource_names() {
  std::vector<std::string> names;
  for (const auto& [name, text] : db_sql_texts()) names.push_back(name);
  return names;
}

int db_create_routine_group(DB_INSTANCE* inst, const Db2RoutineGroup& group, std::vector<std::u16string>* created) {
  for (const Db2Routine& r : group.routines) (void)drop(inst, vyr::core::widen(r.resource), r.function);
  for (const char16_t* retired : group.retired) (void)drop(inst, retired, false);
  for (const Db2Routine& r : group.routines) {
    const std::u16string text = db_routine_text(r.resource);
    if (text.empty()) return QO_INVALID_PARAM_VALUE;
    if (int rc = db_execute_ddlsql(inst, text, true, kDb2KeepOpen)) return rc;
    const std::u16string name = db_make_vyr_object_name(vyr::core::widen(r.resource));
    const int rc = db_execute_ddlsql(
        inst, (r.function ? u"GRANT EXECUTE ON FUNCTION " : u"GRANT EXECUTE ON PROCEDURE ") + name + u" TO PUBLIC",
        true, kDb2KeepOpen);
    if (rc != 0) return QO_DB_IO_ERROR;
    if (created) created->push_back(vyr::core::widen(r.resource));
  }
  return 0;
}

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_instance_stored_procedures_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // The groups in the installation's order.
  int rc = 0;
  for (const Db2RoutineGroup& g : db_stored_procedure_groups())
    if ((rc = db_create_routine_group(inst, g, nullptr)) != 0) break;
  return db_ddl_unit_end(inst, rc);
}

int DB_instance_functions_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  (void)db_create_global_variables(inst);
  // The version functions read the global variables; the GUID function comes last.
  int rc = db_create_routine_group(inst, db_version_function_group(), nullptr);
  if (rc == 0) rc = create_guid_function(inst, nullptr);
  return db_ddl_unit_end(inst, rc);
}

}  // extern "C"

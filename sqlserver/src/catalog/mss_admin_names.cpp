// The names the instance is administered under: the database holding its system tables
// (the connected one, or the central "vyr" database that registers it), the owner of
// those tables, and the schema a session's unqualified names resolve in.
#include <string>

#include "catalog/mss_admin_names.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr size_t kSchemaNameUnits = 129;
constexpr size_t kLongestQuotedSchema = 126;

bool plain_identifier(const std::u16string& name) {
  if (name.empty()) return false;
  const char16_t first = name[0];
  const bool letter = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z') || first == u'_';
  if (!letter) return false;
  for (char16_t c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
          c == u'@' || c == u'#' || c == u'$'))
      return false;
  return true;
}

}  // namespace

int db_find_admin_database(DB_INSTANCE* inst) {
  std::u16string schema;
  int rc = db_query_text(inst, nullptr, u"select TABLE_SCHEMA from INFORMATION_SCHEMA.TABLES where  TABLE_NAME = 'VYR_layers'",
                         &schema, nullptr);
  if (rc == 0) {
    inst->system_tables = 1;
    vyr::core::wcopy(inst->admin_database, MSS_NAME_LEN, inst->current_database);
    return 0;
  }
  if (rc == QO_NO_MORE_ROWS && !inst->azure) {
    // A database of the multiple-database model is registered with the central one.
    int32_t count = 0;
    rc = db_fetch_int(inst,
                      u"SELECT COUNT(*) FROM vyr.vyr.VYR_table_registry WHERE database_name = N'" +
                          db_sql_literal(vyr::core::wstr(inst->current_database)) + u"'",
                      &count);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "invalid connection -- Invalid instance-db connection\n");
      return QO_INVALID_DATABASE;
    }
    if (rc == 0 && count > 0) {
      inst->system_tables = 1;
      vyr::core::wcopy(inst->admin_database, MSS_NAME_LEN, u"vyr");
      return 0;
    }
  }
  vyr_xerr_clear(&inst->common.xerr);
  inst->system_tables = 0;
  vyr::core::wcopy(inst->admin_database, MSS_NAME_LEN, inst->current_database);
  return 0;
}

int db_cache_admin_database_id(DB_INSTANCE* inst) {
  if (inst->admin_database_id != 0) return 0;
  return db_fetch_int(inst,
                      u"select database_id from sys.databases where   name = '" +
                          db_sql_literal(vyr::core::wstr(inst->admin_database)) + u"'",
                      &inst->admin_database_id);
}

int db_get_schema_name(DB_INSTANCE* inst, std::u16string* name) {
  if (!inst->schema_name.empty()) {
    *name = inst->schema_name;
    return 0;
  }
  name->clear();
  bool null = false;
  std::u16string answer;
  int rc = db_query_text(inst, inst->primary, u"SELECT SCHEMA_NAME()", &answer, &null);
  if (rc != 0) return rc;
  if (null) return 0;
  answer = db_name_fold_case(inst, answer.substr(0, kSchemaNameUnits));
  if (!plain_identifier(answer)) {
    if (answer.size() > kLongestQuotedSchema) return QO_FAILURE;
    answer = u"\"" + answer + u"\"";
  }
  inst->schema_name = answer;
  *name = answer;
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_instance_get_admin_user(DB_INSTANCE* inst, VYRWCHAR* user) {
  if (!inst || !user) return QO_INVALID_POINTER;
  vyr::core::wcopy(user, MSS_NAME_LEN, db_admin_owner(inst));
  return 0;
}

int DB_instance_get_admin_database(DB_INSTANCE* inst, VYRWCHAR* database) {
  if (!inst || !database) return QO_INVALID_POINTER;
  if (!inst->admin_database[0])
    if (int rc = db_find_admin_database(inst)) return rc;
  vyr::core::wcopy(database, MSS_NAME_LEN, inst->admin_database);
  return 0;
}

int DB_instance_set_schema_name(DB_INSTANCE* inst, const VYRWCHAR* schema) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string owner = db_admin_owner(inst);
  if (!schema || !schema[0] || !inst->single_database) {
    inst->schema_name = owner;
    return 0;
  }
  // Only a dbo-owned instance takes the vyr schema for its sessions.
  if (vyr::core::wequal_nocase(owner, u"dbo") && vyr::core::wequal_nocase(vyr::core::wstr(schema), u"vyr"))
    inst->schema_name = db_name_fold_case(inst, vyr::core::wstr(schema).substr(0, MSS_NAME_LEN - 1));
  return 0;
}

}  // extern "C"

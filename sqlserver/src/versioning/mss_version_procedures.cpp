#include "versioning/mss_version_procedures.h"

#include <map>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "connection/mss_exec.h"
#include "vyr/core/wstring.h"

namespace vyr::sqlserver {

namespace {

// The state procedures, in creation order.
constexpr const char* kStateProcedures[] = {"VYR_state_def_delete",      "VYR_state_def_insert",
                                            "VYR_state_def_update",      "VYR_state_def_trim_states",
                                            "VYR_state_trim_pre_delete", "VYR_state_new_edit"};
constexpr const char* kVersionProcedures[] = {"VYR_versions_def_delete",        "VYR_versions_def_insert",
                                              "VYR_versions_def_update",        "VYR_versions_def_rename",
                                              "VYR_versions_def_rename_parent", "VYR_versions_def_change_state"};
constexpr const char* kMvmodifiedProcedures[] = {"VYR_mvmodified_table_insert", "VYR_mvmodified_table_del_base_save"};

// The version_util objects: each earlier one goes by the DROP of its kind, in this order.
struct Dropped {
  const char* statement;
  const char16_t* name;
};
constexpr Dropped kVersionUtilDrops[] = {
    {"DROP FUNCTION ", u"VYR_get_view_state"},
    {"DROP FUNCTION ", u"VYR_get_version_access"},
    {"DROP PROCEDURE ", u"set_current_version"},
    {"DROP PROCEDURE ", u"VYR_current_version_writable"},
    {"DROP PROCEDURE ", u"VYR_current_version_not_default"},
    {"DROP PROCEDURE ", u"create_version"},
    {"DROP PROCEDURE ", u"delete_version"},
    {"DROP PROCEDURE ", u"edit_version"},
    {"DROP PROCEDURE ", u"VYR_parse_version_name"},
    {"DROP PROCEDURE ", u"VYR_new_branch_state"},
    {"DROP PROCEDURE ", u"set_default"},
    {"DROP PROCEDURE ", u"VYR_set_globals"},
    {"DROP PROCEDURE ", u"VYR_get_globals"},
    {"DROP FUNCTION ", u"check_mv_release"},
    {"DROP FUNCTION ", u"VYR_is_user_vyr_dba"},
    {"DROP PROCEDURE ", u"VYR_get_current_user_name"},
    {"DROP VIEW ", u"VYR_generate_guid"},
    {"DROP FUNCTION ", u"retrieve_guid"},
};
// Creation order; the first is the only one on Azure SQL Database.
constexpr const char* kVersionUtilObjects[] = {
    "VYR_get_current_user_name", "VYR_get_view_state",  "VYR_get_version_access", "set_current_version",
    "VYR_current_version_writable", "create_version",   "delete_version",         "edit_version",
    "VYR_parse_version_name",    "VYR_new_branch_state", "set_default",           "VYR_set_globals",
    "VYR_get_globals",           "check_mv_release",    "VYR_is_user_vyr_dba",    "VYR_generate_guid",
    "retrieve_guid",             "VYR_current_version_not_default"};
constexpr const char* kGuidView = "VYR_generate_guid";

// SQL Server 7 has no version_util objects.
constexpr int32_t kVersionUtilLevel = 2;

void drop_family(DB_INSTANCE* inst, const char* const* names, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const std::u16string name = vyr::core::widen(names[i]);
    db_drop_procedures(inst, {name.c_str()});
  }
}

template <size_t N>
int create_in_order(DB_INSTANCE* inst, MssObjectList* list, const char* const (&names)[N],
                    const char* logged = nullptr) {
  drop_family(inst, names, N);
  for (const char* name : names) {
    const bool log_text = logged && std::string(name) == logged;
    if (int rc = db_create_listed_object(inst, list, name, {}, log_text)) return rc;
  }
  return 0;
}

}  // namespace

int db_create_state_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_in_order(inst, list, kStateProcedures);
}

int db_create_version_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_in_order(inst, list, kVersionProcedures, "VYR_versions_def_insert");
}

int db_create_mvmodified_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_in_order(inst, list, kMvmodifiedProcedures);
}

int db_version_util_procedures_create(DB_INSTANCE* inst, MssObjectList* list) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  if (level < kVersionUtilLevel) return 0;
  for (const Dropped& d : kVersionUtilDrops)
    db_execute_on(inst, inst->primary, vyr::core::widen(d.statement) + db_make_vyr_object_name(inst, d.name), false);
  // A db_owner of a single-database instance administers it too.
  const std::map<std::string, std::u16string> values = {
      {"db_owner_rule", inst->single_database ? u" OR IS_MEMBER('db_owner') = 1" : u""}};
  for (const char* name : kVersionUtilObjects) {
    const bool view = std::string(name) == kGuidView;
    if (int rc = db_create_listed_object(inst, list, name, values, true, view ? "SELECT" : "EXECUTE")) return rc;
    if (inst->azure) break;
  }
  return 0;
}

}  // namespace vyr::sqlserver

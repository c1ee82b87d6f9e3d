/*
 * Installs the server-side procedures, functions and view for states, versions and modified-table
 * records, one family per public function. A family's earlier objects are dropped first, then the
 * new ones are created in list order, and the first failed creation ends the run with its code.
 * Texts that several objects share are kept here as fragments and handed over as named values. The
 * utility family has its own drop list, because it mixes kinds of object, and it depends on the
 * server's level and on Azure.
 */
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
// The order serves for the drops as well as for the creation, as in the other two procedure lists.
constexpr const char* kVersionProcedures[] = {"VYR_versions_def_delete",        "VYR_versions_def_insert",
                                              "VYR_versions_def_update",        "VYR_versions_def_rename",
                                              "VYR_versions_def_rename_parent", "VYR_versions_def_change_state"};
constexpr const char* kMvmodifiedProcedures[] = {"VYR_mvmodified_table_insert", "VYR_mvmodified_table_del_base_save"};

// The version_util objects: each earlier one goes by the DROP of its kind, in this order.
struct Dropped {
  // Ends in a space, because the object's name is appended directly.
  const char* statement;
  const char16_t* name;
};
// Holds the same 18 names as kVersionUtilObjects in another order. An object added there needs an
// entry here with the DROP of its kind, or an earlier one is still in place when creation runs.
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
// The one view in the list; it is granted SELECT where the others get EXECUTE.
constexpr const char* kGuidView = "VYR_generate_guid";

// A state's row on its parent's lineage; when the parent already has a child there
// (2627 on the parent and lineage key) the state starts a lineage of its own, named after
// itself, that copies the parent's ancestors. Any other error is raised again.
constexpr char16_t kInsertState[] =
    u"BEGIN TRY INSERT INTO {db}.{owner}.VYR_states (state_id, owner, creation_time, closing_time, parent_state_id, "
    u"lineage_name) VALUES (@stateIdVal, @ownerVal, @crTimeVal, @clTimeVal, @pStateIdVal, @lineageVal); END TRY BEGIN "
    u"CATCH IF ERROR_NUMBER() = 2627 BEGIN SET @lineageVal = @stateIdVal; INSERT INTO {db}.{owner}.VYR_states "
    u"(state_id, owner, creation_time, closing_time, parent_state_id, lineage_name) VALUES (@stateIdVal, @ownerVal, "
    u"@crTimeVal, @clTimeVal, @pStateIdVal, @lineageVal); END ELSE BEGIN SELECT @errNo = ERROR_NUMBER(), @errSeverity "
    u"= ERROR_SEVERITY(), @errState = ERROR_STATE(), @errProc = ISNULL(ERROR_PROCEDURE(), '-'), @errLine = "
    u"ERROR_LINE(), @msg = N'Error %d, Level %d, State %d, Procedure %s, Line %d, ' + N'Message: ' + ERROR_MESSAGE(); "
    u"RAISERROR (@msg, @errSeverity, 1, @errNo, @errSeverity, @errState, @errProc, @errLine); RETURN; END; END CATCH; "
    u"IF @lineageVal <> @pLineageNameVal BEGIN INSERT INTO {db}.{owner}.VYR_state_lineages (lineage_name, lineage_id) "
    u"SELECT @lineageVal, lineage_id FROM {db}.{owner}.VYR_state_lineages WHERE lineage_name = @pLineageNameVal AND "
    u"lineage_id <= @pStateIdVal; SET @pLineageNameVal = @lineageVal; END; INSERT INTO {db}.{owner}.VYR_state_lineages "
    u"(lineage_name, lineage_id) VALUES (@lineageVal, @stateIdVal);";
// A lock holder of the call's own for a plain SQL session: a connection id, a global
// temporary table that vanishes with the session, and a process row naming it.
constexpr char16_t kMakeLockHolder[] =
    u"EXECUTE {db}.{owner}.VYR_get_primary_oid 12, 1, @conn OUTPUT; SELECT @conn_id = @conn; SELECT @holder_table = "
    u"N'##VYR_' + CAST(@conn_id AS NVARCHAR(11)) + N'_' + N'{db}'; SELECT @holder_sql = N'CREATE TABLE ' + "
    u"@holder_table + N' (keycol INTEGER)'; EXECUTE sp_executesql @holder_sql; SELECT @holder_full = N'tempdb.' + "
    u"USER_NAME() + N'.' + @holder_table; SELECT @host = HOST_NAME(); EXECUTE {db}.{owner}.VYR_pinfo_def_insert "
    u"@conn_id, 0, 'Y', 'Win32', @host, 'F', @holder_full;";
// Uses @holder_table and @conn_id as kMakeLockHolder set them, so it belongs after that fragment
// in the same procedure. For connection 57 and database gis the table dropped is ##VYR_57_gis.
constexpr char16_t kReleaseLockHolder[] =
    u"SELECT @holder_sql = N'DROP TABLE ' + @holder_table; EXECUTE sp_executesql @holder_sql; EXECUTE "
    u"{db}.{owner}.VYR_pinfo_def_delete @conn_id;";

// SQL Server 7 has no version_util objects.
constexpr int32_t kVersionUtilLevel = 2;

// Drops one name at a time and looks at no result, so a procedure that does not exist yet, as on a
// first installation, does not stop the creation.
void drop_family(DB_INSTANCE* inst, const char* const* names, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Kept in a variable because the next line passes a pointer into it.
    const std::u16string name = vyr::core::widen(names[i]);
    db_drop_procedures(inst, {name.c_str()});
  }
}

// N comes from the array itself, so a name added to a list is both dropped and created without a
// count to keep up. logged may name one member whose creation passes true for log_text; null means
// none.
template <size_t N>
int create_in_order(DB_INSTANCE* inst, MssObjectList* list, const char* const (&names)[N],
                    const char* logged = nullptr) {
  // The whole family goes before the first creation, so no new procedure is dropped again by a
  // later step.
  drop_family(inst, names, N);
  const std::map<std::string, std::u16string> values = db_version_procedure_values(inst->single_database != 0);
  for (const char* name : names) {
    // Compared as text, since two equal literals need not share an address.
    const bool log_text = logged && std::string(name) == logged;
    // Nothing here undoes the objects already made. After a failure the later ones are missing,
    // and calling again drops and creates the whole family.
    if (int rc = db_create_listed_object(inst, list, name, values, log_text)) return rc;
  }
  return 0;
}

}  // namespace

// The fragments still contain {db} and {owner}, so those must be filled in after the fragments are
// inserted, or they would stay in the SQL. The owner rule starts with OR and therefore has to
// follow a condition; for an instance that is not single-database it is empty and adds nothing.
std::map<std::string, std::u16string> db_version_procedure_values(bool single_database) {
  // A db_owner of a single-database instance administers it too.
  return {{"insert_state", kInsertState},
          {"make_lock_holder", kMakeLockHolder},
          {"release_lock_holder", kReleaseLockHolder},
          {"db_owner_rule", single_database ? u" OR IS_MEMBER('db_owner') = 1" : u""}};
}

int db_create_state_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_in_order(inst, list, kStateProcedures);
}

// The insert procedure is the only one of this family created with log_text on.
int db_create_version_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_in_order(inst, list, kVersionProcedures, "VYR_versions_def_insert");
}

int db_create_mvmodified_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_in_order(inst, list, kMvmodifiedProcedures);
}

int db_version_util_procedures_create(DB_INSTANCE* inst, MssObjectList* list) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  // A level below 2 is success with nothing dropped or created, so a return of 0 does not prove
  // that the objects exist.
  if (level < kVersionUtilLevel) return 0;
  // Results are ignored on purpose of the order alone: each DROP stands by itself, and one for a
  // missing object must not keep the rest from running. On Azure all of them run too, though a
  // single object is created there.
  for (const Dropped& d : kVersionUtilDrops)
    db_execute_on(inst, inst->primary, vyr::core::widen(d.statement) + db_make_vyr_object_name(inst, d.name), false);
  const std::map<std::string, std::u16string> values = db_version_procedure_values(inst->single_database != 0);
  for (const char* name : kVersionUtilObjects) {
    const bool view = std::string(name) == kGuidView;
    if (int rc = db_create_listed_object(inst, list, name, values, true, view ? "SELECT" : "EXECUTE")) return rc;
    // Azure stops after the first object, so VYR_get_current_user_name must stay at the head of
    // the list.
    if (inst->azure) break;
  }
  return 0;
}

}  // namespace vyr::sqlserver

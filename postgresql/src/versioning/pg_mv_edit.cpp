/*
 * Installs the server-side functions that let plain SQL sessions edit versions, working from one
 * table of signatures, return types, body resources and attributes. The installer walks that table
 * in order, expands the table markers in each parameter list, puts the admin schema into the body
 * text and hands the result to db_install_function. Nothing is kept between calls, and the first
 * missing body or failed install ends the walk.
 */
#include "versioning/pg_mv_edit.h"

#include <string>

#include "catalog/pg_function_install.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// Volatility classes. Every function that writes, itself or through a callee, is
// VOLATILE: a STABLE one keeps its first snapshot and never sees its callees' writes.
const char kVolatile[] = "VOLATILE SECURITY DEFINER";
// PostgreSQL may call a STABLE function fewer times than the query names it, since it promises one
// result per argument list within a statement. This suits VYR_state_user_can_edit, which the delta
// tables' row policies call.
const char kStable[] = "STABLE SECURITY DEFINER";
// An IMMUTABLE call with constant arguments may be folded into the plan, so this fits only a body
// that reads no tables or settings.
const char kImmutable[] = "IMMUTABLE SECURITY DEFINER";

// One function to install. Only params goes through qualify_tables, so a table marker in returns
// would reach the server unexpanded. resource is the key of the body text, and attributes is one
// of the classes above or a literal of its own.
struct MvFunction {
  const char* name;
  const char* params;  // {{T:table}} stands for the admin-qualified table
  const char* returns;
  const char* resource;
  const char* attributes;
};

// PostgreSQL resolves %TYPE when a function is created, so the tables named in these parameters
// must exist before the install. The row policies and the guard trigger on versioned tables call
// VYR_state_user_can_edit and VYR_base_table_guard by name, so a rename or changed signature must
// be matched there. The guard declares no parameters although its trigger passes a registration
// id, because trigger arguments do not arrive as declared parameters.
const MvFunction kMvFunctions[] = {
    {"VYR_parse_version_name", "Version_Name VARCHAR", "varchar[]", "mv_parse_version_name", kVolatile},
    {"VYR_check_temp_table", "", "bool", "mv_check_temp_table", kVolatile},
    // Creates the session's temporary tables on first use, so it cannot be STABLE.
    {"VYR_in_current_lineage", "STATE_ID {{T:vyr_state_lineages}}.lineage_id%TYPE", "bool", "mv_in_current_lineage",
     kVolatile},
    {"VYR_current_state", "", "BIGINT", "mv_current_state", kStable},
    {"VYR_current_lineage_name", "", "BIGINT", "mv_current_lineage_name", kStable},
    {"VYR_new_branch_state", "current_state_id BIGINT, current_lineage_name BIGINT", "BIGINT",
     "mv_new_branch_state", kVolatile},
    {"VYR_get_edit_session_info",
     "G_edit_mode_default OUT BOOLEAN, G_version_owner OUT VARCHAR, G_version_name OUT VARCHAR, "
     "G_edit_state OUT INTEGER, G_current_state_id OUT BIGINT, G_current_lineage_name OUT BIGINT, "
     "table_exists OUT BOOLEAN",
     "RECORD", "mv_get_edit_session_info", kStable},
    {"VYR_set_edit_session_info",
     "G_edit_mode_default BOOLEAN, G_version_owner VARCHAR(64), G_version_name VARCHAR(32), G_edit_state INTEGER, "
     "G_current_state_id BIGINT, G_current_lineage_name BIGINT",
     "INTEGER", "mv_set_edit_session_info", kVolatile},
    {"VYR_get_vyr_id", "", "INTEGER", "mv_get_vyr_id", kVolatile},
    {"VYR_release_vyr_id", "i_vyr_id INTEGER", "INTEGER", "mv_release_vyr_id", kVolatile},
    {"VYR_set_current_state_status", "status BOOL", "void", "mv_set_current_state_status", kVolatile},
    {"VYR_get_current_state", "", "INTEGER", "mv_get_current_state", kVolatile},
    {"VYR_add_state_lock",
     "a_vyr_id {{T:vyr_state_locks}}.vyr_id%TYPE, a_state_id {{T:vyr_state_locks}}.state_id%TYPE, "
     "a_autolock {{T:vyr_state_locks}}.autolock%TYPE, a_lock_type {{T:vyr_state_locks}}.lock_type%TYPE, "
     "a_marked BOOLEAN",
     "INTEGER", "mv_add_state_lock", kVolatile},
    {"VYR_state_def_close", "close_state_id {{T:vyr_states}}.state_id%TYPE", "INTEGER", "mv_state_def_close",
     kVolatile},
    {"VYR_state_user_can_modify", "a_state_id {{T:vyr_states}}.state_id%TYPE", "INTEGER", "mv_state_user_can_modify",
     kVolatile},
    {"VYR_state_user_can_edit", "a_state_id BIGINT", "BOOLEAN", "mv_state_user_can_edit", kStable},
    // A trigger: it runs with the writer's rights, so it can tell who writes.
    {"VYR_base_table_guard", "", "TRIGGER", "mv_base_table_guard", "VOLATILE"},
    {"VYR_state_lock_delete_user_mark",
     "a_vyr_id {{T:vyr_state_locks}}.vyr_id%TYPE, a_lock_type {{T:vyr_state_locks}}.lock_type%TYPE", "void",
     "mv_state_lock_delete_user_mark", kVolatile},
    {"VYR_current_version_writable", "", "BOOLEAN", "mv_current_version_writable", kVolatile},
    {"VYR_create_version",
     "parent_name {{T:vyr_versions}}.name%TYPE, version_name {{T:vyr_versions}}.name%TYPE, rule_code INTEGER, "
     "access_code {{T:vyr_versions}}.status%TYPE, description_name {{T:vyr_versions}}.description%TYPE",
     "INTEGER", "mv_create_version", kVolatile},
    {"VYR_delete_version", "version_name {{T:vyr_versions}}.name%TYPE", "INTEGER", "mv_delete_version", kVolatile},
    {"VYR_set_current_version", "Version_Name VARCHAR", "INTEGER", "mv_set_current_version", kVolatile},
    {"VYR_set_default", "", "INTEGER", "mv_set_default", kVolatile},
    {"VYR_edit_version", "Version_Name VARCHAR, Edit_Action INTEGER", "INTEGER", "mv_edit_version", kVolatile},
    {"VYR_mvmodified_table_update", "registration_idVal INTEGER, state_idVal BIGINT", "INTEGER",
     "mv_mvmodified_table_update", kVolatile},
    {"VYR_check_mv_release", "", "VARCHAR", "mv_check_mv_release", kImmutable},
};

// "{{T:name}}" -> the admin-qualified table name.
std::string qualify_tables(DB_INSTANCE* inst, std::string s) {
  for (size_t p = s.find("{{T:"); p != std::string::npos; p = s.find("{{T:", p)) {
    // Each marker must be closed, as the lengths below count on it. In "STATE_ID
    // {{T:vyr_state_lineages}}.lineage_id%TYPE", p is 9 and end is 31, so the name is the 18
    // characters from 13 and the replaced span is 24 long.
    size_t end = s.find("}}", p);
    std::string table = db_systab_name(inst, s.substr(p + 4, end - p - 4).c_str());
    s.replace(p, end + 2 - p, table);
    // The search resumes behind the inserted name, so replaced text is never scanned again.
    p += table.size();
  }
  return s;
}

}  // namespace

int db_create_mv_edit_functions(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // The owner checks compare with the admin role; on PostgreSQL that is also the
  // schema the bodies name.
  const std::string admin = db_admin_schema(inst);
  for (const MvFunction& f : kMvFunctions) {
    const char* text = db_sql_resource(f.resource);
    // Entries before this one have already been handed to the installer, and nothing here commits
    // or rolls them back.
    if (!text) return QO_OPERATION_NOT_AVAILABLE;
    std::string params = qualify_tables(inst, f.params);
    // Only the admin marker is replaced in the body, so a table marker there is not expanded by
    // this loop.
    int rc = db_install_function(inst, f.name, params.c_str(), f.returns, replace_all(text, "{{ADMIN}}", admin),
                                 f.attributes);
    if (rc != 0) {
      log_print(inst, 0, "Error creating function %s.\n", f.name);
      return rc;
    }
  }
  return 0;
}

}  // namespace vyr::pg

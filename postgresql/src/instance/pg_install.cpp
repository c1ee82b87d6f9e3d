/*
 * Installs the back-end's database functions and tells whether the installed set is current. A
 * fixed table pairs each group's name with its generator, and installing walks that table in
 * order, ending with the function that reports the release number. The existence check reads that
 * number back and compares it with the compiled one, then looks at the ST_Geometry type unless the
 * database is PostGIS-only. A full install first verifies the role, then rewrites the object-ids
 * function, drops the release function and runs all groups; single groups can also be installed by
 * name, which leaves the release function alone.
 */
#include "instance/pg_install.h"

#include <cstdio>
#include <cstring>

#include "catalog/pg_catalog_functions.h"
#include "statement/pg_cursor.h"
#include "catalog/pg_function_install.h"
#include "catalog/pg_instance_query.h"
#include "shared_state/pg_shared_functions.h"
#include "shared_state/pg_shared_tables.h"
#include "catalog/pg_kwx_util.h"
#include "versioning/pg_mv_edit.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// The groups in the order they are installed. Generators of groups built elsewhere
// plug in here one at a time; the release group stays last.
const PgFunctionGroup kGroups[] = {
    {"layers", db_create_layer_functions},
    {"registry", db_create_registry_functions},
    {"states", db_create_state_functions},
    {"versions", db_create_version_functions},
    {"spatial references", db_create_spatial_ref_functions},
    {"modified multiversioned tables", db_create_mvmodified_functions},
    {"raster columns", db_create_rascol_functions},
    {"metadata", db_create_metadata_functions},
    {"locators", db_create_locator_functions},
    {"dbtune", db_create_dbtune_functions},
    {"process information", db_create_pinfo_functions},
    {"layer locks", db_create_layer_lock_functions},
    {"server configuration", db_create_server_config_functions},
    {"state locks", db_create_state_lock_functions},
    {"table locks", db_create_table_lock_functions},
    {"object locks", db_create_object_lock_functions},
    {"last modified", db_create_last_modified_function},
    {"version editing", db_create_mv_edit_functions},
    {"lineage modification", db_create_lineage_mod_function},
    {"xml", db_create_xml_functions},
    {"log-file pool", db_create_logfile_pool_functions},
    {"keysets", db_create_keyset_functions},
    {"archives", db_create_archives_functions},
    {"coordinate systems", db_create_coord_sys_functions},
    {"layer statistics", db_create_layer_stats_functions},
    {"guid", db_create_retrieve_guid_function},
    {"kwexstore utilities", db_create_kwx_util_functions},
    {"release", db_create_procedure_release_function},
};

// Owner's-rights functions must belong to the non-superuser admin: installing as a
// superuser would hand every caller superuser rights inside them.
int check_installer(DB_INSTANCE* inst) {
  // A missing admin right is held back here so that it ends in the same log line and code as a
  // superuser login; other errors return at once. The superuser question is asked only of a user
  // who passed as admin.
  int rc = db_require_admin(inst);
  if (rc != 0 && rc != QO_NO_PERMISSIONS) return rc;
  int32_t super = 0;
  if (rc == 0 && (rc = db_instance_user_is_superuser(inst, &super)) != 0) return rc;
  if (rc == QO_NO_PERMISSIONS || super) {
    log_print(inst, 0, "Functions must be installed by the non-superuser admin role %s.\n", db_admin_schema(inst));
    return QO_NO_PERMISSIONS;
  }
  return 0;
}

// The name must match an entry of kGroups exactly, case and blanks included; an unknown one gives
// QO_OPERATION_NOT_AVAILABLE. Renaming a group there means changing the callers that pass its
// name.
int install_one_group(DB_INSTANCE* inst, const char* name) {
  size_t n = 0;
  const PgFunctionGroup* groups = db_function_groups(&n);
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(groups[i].name, name) == 0) return db_install_function_groups(inst, &groups[i], 1);
  return QO_OPERATION_NOT_AVAILABLE;
}

}  // namespace

const PgFunctionGroup* db_function_groups(size_t* count) {
  *count = sizeof kGroups / sizeof kGroups[0];
  // Points at the static table itself, so the caller must not free it.
  return kGroups;
}

// Groups installed before a failure are not undone here, and the later ones are not tried. A count
// of 0 succeeds without doing anything.
int db_install_function_groups(DB_INSTANCE* inst, const PgFunctionGroup* groups, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!groups[i].install) {
      log_print(inst, 0, "Function group \"%s\" is not available in this build.\n", groups[i].name);
      return QO_OPERATION_NOT_AVAILABLE;
    }
    int rc = groups[i].install(inst);
    if (rc != 0) return rc;
  }
  return 0;
}

// The release function comes back only if the given list contains the release group; a shorter
// list leaves the instance without it, and the existence check then answers 1.
int db_reinstall_function_groups(DB_INSTANCE* inst, const PgFunctionGroup* groups, size_t count) {
  // Unstamp first: until the last group is in, the release check asks for an install.
  db_sql_run(inst, "DROP FUNCTION IF EXISTS " + db_systab_name(inst, "vyr_procedure_release") + "()", 0, 1);
  return db_install_function_groups(inst, groups, count);
}

int db_create_procedure_release_function(DB_INSTANCE* inst) {
  const char* body = db_sql_resource("release");
  if (!body) return QO_OPERATION_NOT_AVAILABLE;
  // The number is written into the function's text at install time, so raising
  // PG_FUNCTIONS_RELEASE makes databases with the older function ask for an install.
  return db_install_function(inst, "vyr_procedure_release", "", "integer",
                             replace_all(body, "{{RELEASE}}", std::to_string(PG_FUNCTIONS_RELEASE)));
}

int db_install_spatial_ref_functions(DB_INSTANCE* inst) { return install_one_group(inst, "spatial references"); }
int db_install_coord_sys_functions(DB_INSTANCE* inst) { return install_one_group(inst, "coordinate systems"); }

// A missing function comes back as a failure code with the release at 0, so callers must look at
// the code before they use the number.
int S_get_functions_release(DB_INSTANCE* inst, int32_t* release) {
  if (!inst || !release) return QO_INVALID_POINTER;
  *release = 0;
  // A first install has no release function yet: the catalogue says so quietly.
  if (int rc = db_function_exists(inst, db_systab_name(inst, "vyr_procedure_release")); rc != 0) return rc;
  DBCursor cur;
  std::u16string sql = from_utf8("select " + db_systab_name(inst, "vyr_procedure_release") + " ()");
  int rc = cur.prepare(inst, nullptr, sql.c_str());
  if (rc != 0) {
    log_print(inst, 0, "S_get_functions_release prepare error.\n");
    return rc;
  }
  if ((rc = cur.execute()) == 0) {
    int ind = 0;
    cur.getInt(1, &ind, release);
  }
  return rc;
}

int db_instance_st_geometry_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // The catalogue is asked first, so a database without the type does not have to fail a statement
  // to be recognised.
  int rc = db_function_exists(inst, db_systab_name(inst, "st_geometry_release_installed"));
  if (rc == QO_FUNCTION_MISSING) return 1;
  if (rc != 0) return rc;
  DBCursor cur;
  std::u16string sql = from_utf8("select " + db_systab_name(inst, "st_geometry_release_installed") + "()");
  rc = cur.prepare(inst, nullptr, sql.c_str());
  if (rc == QO_FUNCTION_MISSING) return 1;
  if (rc != 0) {
    log_print(inst, 0, "db_instance_st_geometry_exists prepare error.\n");
    return rc;
  }
  // A release function that is there but cannot be run counts as a missing type, not as an error
  // of the check.
  if (cur.execute() != 0) return 1;
  char text[64] = {};
  int ind = 0;
  cur.getString(1, &ind, text, sizeof text);
  int major = 0, minor = 0, patch = 0;
  // Two numbers are enough; an absent patch level stays 0, so "1.8" is judged like "1.8.0".
  if (std::sscanf(text, "%d.%d.%d", &major, &minor, &patch) < 2) return 1;
  // Worked through: "1.7.9" gives 1, "1.8.0" gives 2, and "1.8.1", "1.9.0" and "2.0" give 0, since
  // the patch level matters only within 1.8.
  if (major < 1 || (major == 1 && minor < 8)) return 1;
  if (major == 1 && minor == 8 && patch < 1) return 2;
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_instance_stored_procedures_exists(DB_INSTANCE* inst, void*) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t release = 0;
  // Any failure to read the release asks for an install, just as an older number does: 33 against
  // 34 answers 1, while 35 passes.
  if (S_get_functions_release(inst, &release) != 0 || release < PG_FUNCTIONS_RELEASE) return 1;
  // A PostGIS-only database has no ST_Geometry type to check.
  if (inst->postgis_only) return 0;
  return db_instance_st_geometry_exists(inst);
}

int DB_instance_stored_procedures_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE*) {
  if (!inst) return QO_INVALID_POINTER;
  DB_trans_updt_start(inst);
  // Checked before the first function is dropped or created, so a refused user leaves the
  // installed set and its release function as they were.
  int rc = check_installer(inst);
  if (rc != 0) return rc;
  // The object-ids function is written again too, so an instance installed before its
  // caller checks gets them.
  if ((rc = db_primary_oid_function_create(inst, 1)) != 0) return rc;
  size_t n = 0;
  const PgFunctionGroup* groups = db_function_groups(&n);
  return db_reinstall_function_groups(inst, groups, n);
}

// Every function of this back-end belongs to a function group installed with the stored
// procedures; there is no separate function set to create.
int DB_instance_functions_exists(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

int DB_instance_functions_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) { return inst ? 0 : QO_INVALID_POINTER; }

int DB_instance_st_geometry_exists(DB_INSTANCE* inst, void*) { return db_instance_st_geometry_exists(inst); }

// Nothing is removed; success is reported whatever the instance, null included.
int DB_instance_st_geometry_remove(DB_INSTANCE*) { return 0; }

}  // extern "C"

// The system tables of a PostgreSQL instance: the existence test over the catalogue and
// the creation through the common driver, after the admin schema is opened to every user.
#include <string>

#include "statement/pg_cursor.h"
#include "catalog/pg_instance_query.h"
#include "shared_state/pg_shared_tables.h"
#include "catalog/pg_systab_util.h"
#include "instance/pg_systables.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/system_tables.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

// Every user reaches the engine's tables and functions through the admin schema;
// what each may do there is decided by the grants on the objects themselves.
int grant_admin_schema_usage(DB_INSTANCE* inst) {
  int rc = db_sql_run(inst, std::string("GRANT USAGE ON SCHEMA ") + db_admin_schema(inst) + " TO PUBLIC", 1, 1);
  if (rc != 0) log_print(inst, 0, "Error granting usage of schema %s to public. (%d)\n", db_admin_schema(inst), rc);
  return rc;
}

}  // namespace

extern "C" {

int DB_instance_system_tables_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  static const char* const tables[] = {
      "vyr_layers", nullptr /* spatial references */, "vyr_table_registry", "vyr_versions",
      "vyr_geometry_columns", "vyr_coordinate_systems", "vyr_raster_columns", "vyr_states", "vyr_state_lineages",
      "vyr_mvtables_modified", "vyr_metadata", "vyr_locators", "vyr_xml_index_tags", "vyr_column_registry",
      "vyr_server_config", "vyr_layer_stats", "vyr_logfile_pool", "vyr_dbtune", "dbtune"};
  int rc = 0;
  for (const char* t : tables) {
    // PostGIS-only databases keep no geometry-columns table of their own.
    if (t && std::string(t) == "vyr_geometry_columns" && inst->postgis_only && inst->postgis_install) continue;
    // The catalogue answers, so checking an incomplete instance fails no statement.
    rc = db_probe_table(inst, "*", t ? db_systab_name(inst, t) : db_srid_table_name(), 0);
    if (rc == QO_TABLE_NOEXIST) return QO_RELEASE_MISMATCH;
    if (rc != 0) return rc;
  }
  rc = DB_instance_shared_memory_exists(inst);
  return rc == QO_TABLE_NOEXIST ? QO_RELEASE_MISMATCH : rc;
}

int DB_instance_system_tables_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = DB_trans_def_start(inst);
  if (rc != 0) {
    db_print_dbms_error(inst, 0);
    log_print(inst, 0, "ERROR starting default transaction. (%d).\n", rc);
    return rc;
  }
  vyr::common::SystemTablesPlan plan;
  plan.release.major = PG_RELEASE_MAJOR;
  plan.release.minor = PG_RELEASE_MINOR;
  plan.release.bugfix = PG_RELEASE_BUGFIX;
  plan.release.release = PG_RELEASE_NUMBER;
  plan.release.release_low = PG_RELEASE_LOW;
  wcopy_utf8(plan.release.desc, RELEASE_DESC_LEN, PG_RELEASE_TEXT);
  plan.accept_low = PG_RELEASE_ACCEPT_LOW;
  plan.accept_high = PG_RELEASE_ACCEPT_HIGH;
  plan.after_release = grant_admin_schema_usage;
  // PostGIS-only databases keep no geometry-columns table of their own.
  plan.geocol_kept_by_dbms = inst->postgis_only && inst->postgis_install;
  if ((rc = vyr::common::db_system_tables_create(inst, st, plan)) != 0) return rc;
  inst->open.system_tables = 1;
  return 0;
}

}  // extern "C"

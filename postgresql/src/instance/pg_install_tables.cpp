// The system-table driver: tests every system table and creates the missing ones in
// a fixed order, reporting each step to the error log.
#include <functional>
#include <string>

#include "pg_cursor.h"
#include "pg_instance_query.h"
#include "pg_shared_tables.h"
#include "pg_systab_util.h"
#include "pg_systables.h"
#include "pg_text.h"
#include "pg_trans.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

struct Step {
  const char* word;  // upper-case table word of the messages
  std::function<int(DB_INSTANCE*)> exists;
  std::function<int(DB_INSTANCE*, const SYSTEM_TAB_STORAGE*)> create;
  int missing;        // the test's answer for a missing table
  int inconsistent;   // a test answer that means a table of the wrong shape (0: none)
  const char* inconsistent_msg;
  const char* create_error;  // message of a failed creator, when not the common one
  const char* noun = "table";
};

// Runs one step; returns 0 to go on, else the driver's result.
int run_step(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st, const Step& s, int accept_any = 0) {
  int rc = s.exists(inst);
  if (rc == 0 || accept_any) return 0;
  if (s.inconsistent && rc == s.inconsistent) {
    log_print(inst, 0, "%s", s.inconsistent_msg);
    return -1;
  }
  if (rc != s.missing) {
    log_print(inst, 0, "Unable to verify the existence of the %s %s, error = %d.\n", s.word, s.noun, rc);
    db_print_dbms_error(inst, 0);
    return rc;
  }
  log_print(inst, 2, "%s %s being created...\n", s.word, s.noun);
  if ((rc = s.create(inst, st)) != 0) {
    if (s.create_error) log_print(inst, 0, s.create_error, rc);
    else log_print(inst, 0, "ERROR in creating %s %s.\nError: %d\n", s.word, s.noun, rc);
    db_print_dbms_error(inst, 0);
    return -1;
  }
  log_print(inst, 2, "%s %s created...\n", s.word, s.noun);
  return 0;
}

int lineages_exists(DB_INSTANCE* inst) {
  int rc = DB_instance_lineages_table_exists(inst);
  return rc == -38 ? -37 : rc;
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
    if (rc == -37) return QO_RELEASE_MISMATCH;
    if (rc != 0) return rc;
  }
  rc = DB_instance_shared_memory_exists(inst);
  return rc == -37 ? -450 : rc;
}

int DB_instance_system_tables_create(DB_INSTANCE* inst, const SYSTEM_TAB_STORAGE* st) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = DB_trans_def_start(inst);
  if (rc != 0) {
    db_print_dbms_error(inst, 0);
    log_print(inst, 0, "ERROR starting default transaction. (%d).\n", rc);
    return rc;
  }
  RELEASE_RECORD rel = {};
  rc = DB_instance_get_release(inst, &rel);
  if (rc != 0 && rc != -88) {
    db_print_dbms_error(inst, 0);
    log_print(inst, 0, "ERROR getting VYR server Release. (%d).\n", rc);
    return rc;
  }
  if (rc == -88 || rel.release == -1) {
    RELEASE_RECORD mine = {};
    mine.major = PG_RELEASE_MAJOR;
    mine.minor = PG_RELEASE_MINOR;
    mine.bugfix = PG_RELEASE_BUGFIX;
    mine.release = PG_RELEASE_NUMBER;
    mine.release_low = PG_RELEASE_LOW;
    wcopy_utf8(mine.desc, RELEASE_DESC_LEN, PG_RELEASE_TEXT);
    if ((rc = DB_instance_release_table_create(inst, &mine, st)) != 0) {
      log_print(inst, 0, "Error creating VERSION table. (%d)\n", rc);
      db_print_dbms_error(inst, 0);
      return rc;
    }
    log_print(inst, 2, "VERSION table created...\n");
    rel = mine;
  } else if (rel.release < PG_RELEASE_ACCEPT_LOW || rel.release > PG_RELEASE_ACCEPT_HIGH) {
    log_print(inst, 0,
              "Previous VYR Server Release %d.%d.%d is not compatible with the current Release %d.%d.%d.\n\n",
              int(rel.major), int(rel.minor), int(rel.bugfix), PG_RELEASE_MAJOR, PG_RELEASE_MINOR,
              PG_RELEASE_BUGFIX);
    return QO_RELEASE_TABLE_INVALID;
  }
  // Every user reaches the engine's tables and functions through the admin schema;
  // what each may do there is decided by the grants on the objects themselves.
  if ((rc = db_sql_run(inst, std::string("GRANT USAGE ON SCHEMA ") + db_admin_schema(inst) + " TO PUBLIC", 1,
                       1)) != 0) {
    log_print(inst, 0, "Error granting usage of schema %s to public. (%d)\n", db_admin_schema(inst), rc);
    return rc;
  }
  const bool postgis_only = inst->postgis_only && inst->postgis_install;

  const Step before_states[] = {
      {"COORDINATE_SYSTEMS", DB_instance_csys_table_exists, DB_instance_csys_table_create, -37, 0, nullptr, nullptr},
      {"SPATIAL_REFERENCES", DB_instance_spatial_ref_table_exists, DB_instance_spatial_ref_table_create, -37, 0,
       nullptr, "ERROR in creating SPATIAL_REFERENCE table.\nError: %d\n"},
      {"GEOMETRY_COLUMNS", DB_instance_geocol_table_exists, DB_instance_geocol_table_create, -37, -53,
       "Inconsistent data type in GEOMETRY_COLUMNS table.\n", nullptr},
      {"LAYERS", DB_instance_layers_table_exists, DB_instance_layers_table_create, -78, -38,
       "Need to upgrade VYR table schema.\n", nullptr},
      {"METADATA", DB_instance_metadata_table_exists, DB_instance_metadata_table_create, -37, 0, nullptr, nullptr},
      {"RASTER_COLUMNS", DB_instance_rascol_table_exists, DB_instance_rascol_table_create, -37, -53,
       "Inconsistent data type in RASTER_COLUMNS table.\n", nullptr},
      {"TABLE_REGISTRY", DB_instance_registry_table_exists, DB_instance_registry_table_create, -37, 0, nullptr,
       nullptr},
  };
  for (const Step& s : before_states) {
    bool geocol = std::string(s.word) == "GEOMETRY_COLUMNS";
    if ((rc = run_step(inst, st, s, geocol && postgis_only)) != 0) return rc;
  }

  // STATES: remember whether this run made it, so the lineages start empty.
  const bool states_missing = DB_instance_states_table_exists(inst) == -37;
  const Step states = {"STATES", DB_instance_states_table_exists, DB_instance_states_table_create, -37, 0, nullptr,
                       nullptr};
  if ((rc = run_step(inst, st, states)) != 0) return rc;

  const Step middle[] = {
      {"VERSIONS", DB_instance_versions_table_exists, DB_instance_versions_table_create, -37, 0, nullptr, nullptr},
      {"MVTABLES_MODIFIED", DB_instance_modified_table_exists, DB_instance_modified_table_create, -37, 0, nullptr,
       nullptr},
  };
  for (const Step& s : middle)
    if ((rc = run_step(inst, st, s)) != 0) return rc;

  const Step lineages = {"STATE_LINEAGES", lineages_exists,
                         [&](DB_INSTANCE* i, const SYSTEM_TAB_STORAGE* storage) {
                           return DB_instance_lineages_table_create(i, storage, rel.release < 81200,
                                                                    states_missing ? 1 : 0);
                         },
                         -37, 0, nullptr, nullptr};
  const Step locators = {"LOCATORS", DB_instance_vyrlocators_table_exists, DB_instance_vyrlocators_table_create, -37,
                         -53, "Inconsistent data type in LOCATORS table.\n", nullptr};
  const Step xml = {"XML", DB_instance_xmltags_table_exists, DB_instance_xml_tables_create, -37, 0, nullptr,
                    nullptr, "tables"};
  for (const Step* s : {&lineages, &locators, &xml})
    if ((rc = run_step(inst, st, *s)) != 0) return rc;

  const Step tail[] = {
      {"COLUMN_REGISTRY", DB_instance_column_registry_table_exists, DB_instance_column_registry_table_create, -37, 0,
       nullptr, nullptr},
      {"ARCHIVES", DB_instance_archives_table_exists, DB_instance_archives_table_create, -37, 0, nullptr, nullptr},
  };
  for (const Step& s : tail)
    if ((rc = run_step(inst, st, s)) != 0) return rc;
  if ((rc = DB_instance_instances_table_exists(inst)) != 0) return rc;
  const Step stats = {"LAYER_STATS", DB_instance_layer_stats_table_exists, DB_instance_layer_stats_table_create, -37,
                      0, nullptr, nullptr};
  if ((rc = run_step(inst, st, stats)) != 0) return rc;
  inst->open.system_tables = 1;
  return 0;
}

}  // extern "C"

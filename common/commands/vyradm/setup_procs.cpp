// Install and upgrade procedures: the order of the back-end's create/upgrade steps, their
// messages and the clean-up of the configuration tables a failing run made. Every step
// tests before it creates, so a rerun completes an interrupted run.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "setup_internal.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::setup {

namespace {

// RASTER_COLUMNS present with its constraint in the older form.
constexpr int kRascolConstraintOld = -314;

using vyr::common::CoordinateSystemsSetup;
using ExistsFn = int (*)(DB_INSTANCE*);
using CreateFn = int (*)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*);

// A table created when missing. upper names it in progress lines, lower in messages.
int ensure(Run& r, const char* upper, const char* lower, ExistsFn exists, CreateFn create,
           bool* created = nullptr, bool older_means_missing = false) {
  int rc = exists(r.inst);
  if (rc == 0) return 0;
  std::u16string label = r.table_label(lower);
  if (rc != QO_TABLE_NOEXIST && !(older_means_missing && rc == QO_COLUMN_NOEXIST)) {
    return r.step_fail(QO_SETUP_VERIFY_FAILED, label, rc,
                       "Unable to verify the existence of the %U table. Error:%d\n",
                       label.c_str(), rc);
  }
  r.progress("%s table being created...\n", upper);
  int c = create(r.inst, r.storage.get());
  if (c != 0) {
    return r.step_fail(QO_SETUP_CREATE_FAILED, label, c, "ERROR in creating %U table.\nError: %d\n",
                       label.c_str(), c);
  }
  r.progress("%s table created...\n", upper);
  if (created) *created = true;
  return 0;
}

int upgraded(Run& r, const char* lower, int rc, int code, const char* fmt) {
  if (rc == 0) return 0;
  std::u16string label = r.table_label(lower);
  return r.step_fail(code, label, rc, fmt, label.c_str(), rc);
}

int db_setup_base_tables(Run& r) {
  // TABLE_REGISTRY
  int rc = DB_instance_registry_table_exists(r.inst);
  std::u16string reg = r.table_label("table_registry");
  if (rc == 0) {
    if (int u = DB_instance_registry_table_upgrade(r.inst, r.storage.get()))
      return r.step_fail(QO_SETUP_UPGRADE_FAILED, reg, u, "ERROR in upgrading %U table.\n Error = %d.\n",
                         reg.c_str(), u);
  } else if (rc == QO_TABLE_NOEXIST) {
    r.progress("TABLE_REGISTRY table being created...\n");
    if (int c = DB_instance_registry_table_create(r.inst, r.storage.get()))
      return r.step_fail(QO_SETUP_CREATE_FAILED, reg, c, "ERROR in creating %U table.\nError: %d\n",
                         reg.c_str(), c);
    r.progress("TABLE_REGISTRY table created...\n");
    if (int l = db_setup_lock(r, true)) return l;
  } else {
    return r.step_fail(QO_SETUP_VERIFY_FAILED, reg, rc,
                       "Unable to verify the existence of the %U table. Error (%d).\n", reg.c_str(),
                       rc);
  }

  if (r.facts().coordinate_systems == CoordinateSystemsSetup::kFromFile) {
    if (int e = ensure(r, "COORDINATE_SYSTEMS", "coordinate_systems", DB_instance_csys_table_exists,
                       DB_instance_csys_table_create))
      return e;
  }

  std::u16string sref = r.facts().spatial_ref_table_label;
  rc = DB_instance_spatial_ref_table_exists(r.inst);
  if (rc == QO_COLUMN_NOEXIST) {
    r.progress("SPATIAL_REFERENCES table being upgraded...\n");
    if (int u = DB_instance_spatial_ref_table_upgrade(r.inst))
      return r.step_fail(QO_SETUP_UPGRADE_FAILED, sref, u, "ERROR in upgrading %U table.\n Error = %d.\n",
                         sref.c_str(), u);
  } else if (rc == QO_TABLE_NOEXIST) {
    r.progress("SPATIAL_REFERENCES table being created...\n");
    if (int c = DB_instance_spatial_ref_table_create(r.inst, r.storage.get()))
      return r.step_fail(QO_SETUP_CREATE_FAILED, sref, c, "ERROR in creating %U table.\nError: %d\n",
                         sref.c_str(), c);
    r.progress("SPATIAL_REFERENCES table created...\n");
  } else if (rc != 0) {
    return r.step_fail(QO_SETUP_VERIFY_FAILED, sref, rc,
                       "Unable to verify the existence of the %U table. Error:%d\n", sref.c_str(), rc);
  }

  std::u16string gcol = r.facts().geocol_table_label;
  rc = DB_instance_geocol_table_exists(r.inst);
  bool create_gcol = false;
  if (rc == QO_TABLE_NOEXIST) {
    create_gcol = true;
  } else if (rc == QO_INVALID_COLUMN_TYPE) {
    r.progress("Found previous version of GEOMETRY_COLUMNS table,\n");
    if (int m = DB_table_rename(r.inst, u"GEOMETRY_COLUMNS", u"GEOMETRY_COLUMNS_30"))
      return r.step_fail(QO_SETUP_RENAME_FAILED, gcol, m, "ERROR in renaming %U table.\nError: %d\n",
                         gcol.c_str(), m);
    r.progress("renamed to GEOMETRY_COLUMNS_30\n");
    create_gcol = true;
  } else if (rc == QO_VIEW_NOEXIST && r.facts().setup_creates_geocol_view) {
    r.progress("GEOMETRY_COLUMNS view being created...\n");
    if (int c = DB_instance_geocol_view_create(r.inst, 0))
      return r.step_fail(QO_SETUP_CREATE_FAILED, gcol, c, "ERROR in creating %U table.\nError: %d\n",
                         gcol.c_str(), c);
  } else if (rc != 0) {
    return r.step_fail(QO_SETUP_VERIFY_FAILED, gcol, rc,
                       "Unable to verify the existence of the %U table. Error:%d\n", gcol.c_str(), rc);
  }
  if (create_gcol) {
    r.progress("GEOMETRY_COLUMNS table being created...\n");
    if (int c = DB_instance_geocol_table_create(r.inst, r.storage.get()))
      return r.step_fail(QO_SETUP_CREATE_FAILED, gcol, c, "ERROR in creating %U table.\nError: %d\n",
                         gcol.c_str(), c);
    r.progress("GEOMETRY_COLUMNS table created...\n");
  }

  std::u16string layers = r.table_label("layers");
  rc = DB_instance_layers_table_exists(r.inst);
  if (rc == 0) {
    if (int u = DB_instance_layers_table_upgrade(r.inst, r.storage.get()))
      return r.step_fail(QO_SETUP_CONFIG_TABLES, layers, u,
                         "ERROR in upgrading the %U table.\nError: %d\n", layers.c_str(), u);
  } else if (rc == QO_LAYERS_TABLE_MISSING) {
    r.progress("LAYERS table being created...\n");
    if (int c = DB_instance_layers_table_create(r.inst, r.storage.get()))
      return r.step_fail(QO_SETUP_CREATE_FAILED, layers, c,
                         "ERROR in creating %U table.\nError: %d\n", layers.c_str(), c);
    r.progress("LAYERS table created...\n");
  } else if (rc == QO_FAILURE) {
    return r.step_fail(QO_SETUP_VERIFY_FAILED, layers, rc,
                       "Unable to verify the existence of the %U table. Error:%d\n", layers.c_str(),
                       rc);
  }
  return 0;
}

int logfile_pool(Run& r) {
  int32_t pool = r.cfg.logfilepoolsize;
  int rc = DB_instance_logfile_pool_tables_exist(r.inst, pool);
  if (rc == 0) return 0;
  std::u16string label = u"vyr_logfile_pool";
  if (rc != QO_TABLE_NOEXIST)
    return r.step_fail(QO_SETUP_VERIFY_FAILED, label, rc,
                       "Unable to verify the existence of the %U table. Error:%d\n", label.c_str(), rc);
  r.progress("LOGFILE_POOL tables being created...\n");
  if (int c = DB_instance_logfile_pool_tables_create(r.inst, r.storage.get(), pool))
    return r.step_fail(QO_SETUP_CREATE_FAILED, label, c, "ERROR in creating %U table.\nError: %d\n",
                       label.c_str(), c);
  r.progress("LOGFILE_POOL tables created...\n");
  return 0;
}

int functions(Run& r) {
  if (DB_instance_functions_exists(r.inst) == 0) return 0;
  r.progress("DBMS functions being created...\n");
  if (int c = DB_instance_functions_create(r.inst, r.storage.get())) {
    r.error("ERROR in creating system functions.\nError: %d\n", c);
    r.set_message(vyr::core::wformat(" Error (%d)\n", c));
    return QO_FUNCTION_MISSING;
  }
  return 0;
}

// Stored procedures; on failure the configuration tables this run made are dropped.
int procedures(Run& r, bool dbtune_was_older) {
  // Flag 1: a real test (flag 0 answers "current" without asking).
  int32_t check = 1;
  int rc = DB_instance_stored_procedures_exists(r.inst, &check);
  if (rc == 0) return 0;
  if (rc != 1 && rc != QO_RELEASE_MISMATCH) return rc;
  r.progress("DBMS stored procedures being created or updated...\n");
  int c = DB_instance_stored_procedures_create(r.inst, r.storage.get());
  if (c == 0) return 0;
  r.error("ERROR in creating system stored procedures.\nError: %d\n", c);
  r.report_xerr();
  r.set_message(vyr::core::wformat("%U : Error (%d)\n", u"stored procedures", c));
  if (dbtune_was_older) {
    // The older DBTUNE was kept as DBTUNE_TEMP by the create step: put it back.
    DB_table_drop(r.inst, r.config_table(true).c_str());
    std::u16string temp = r.config_table(true) + u"_temp";
    DB_table_rename(r.inst, temp.c_str(), r.config_table(true).c_str());
  }
  r.drop_config_tables(true, true);
  return QO_SETUP_PROCEDURES_FAILED;
}

// The kwx_util functions, where the back-end has them: made when any is missing or their
// release is older; an unanswered check fails the step.
int kwx_util(Run& r) {
  if (!r.facts().setup_installs_kwx_util) return 0;
  const int rc = DB_kwx_util_functions_exists(r.inst);
  if (rc == 0) return 0;
  if (rc != 1) {
    r.error("Unable to verify the kwx_util functions.\nError: %d\n", rc);
    return rc;
  }
  r.progress("kwx_util functions being created...\n");
  if (int c = DB_kwx_util_functions_create(r.inst)) {
    r.error("ERROR in creating kwx_util functions.\nError: %d\n", c);
    r.report_xerr();
    r.set_message(vyr::core::wformat("%U : Error (%d)\n", u"kwx_util functions", c));
    return QO_FUNCTION_MISSING;
  }
  return 0;
}

int load_dbtune(Run& r) {
  int rc = DB_instance_load_dbtune_table(r.inst, u"dbtune.vyr", 0);
  if (rc == 0 || rc == QO_DBTUNE_FILE_MISSING) return 0;
  std::u16string label = r.table_label("dbtune");
  r.step_fail(0, label, rc, "ERROR in loading %U table.\n Error = %d.\n", label.c_str(), rc);
  r.drop_config_tables(true, true);
  return QO_SETUP_CONFIG_TABLES;
}

int load_server_config(Run& r) {
  auto failed = std::make_unique<SERVER_CONFIG_PROPERTY>();
  int rc = DB_instance_load_svr_config_table(r.inst, &r.cfg, failed.get());
  if (rc == 0) return 0;
  std::u16string label = r.table_label("server_config");
  r.step_fail(0, label, rc, "ERROR in loading %U table.\n Error = %d.\n", label.c_str(), rc);
  if (failed->name[0]) r.error("%U \n\tParameter %U failed to load,\n", label.c_str(), failed->name);
  r.drop_config_tables(true, false);
  return QO_SETUP_CONFIG_TABLES;
}

int instances_row(Run& r) {
  if (int rc = DB_sp_instances_def_insert(r.inst)) {
    r.error("ERROR in inserting into INSTANCES table.\n Error = %d.\n", rc);
    return QO_SETUP_CONFIG_TABLES;
  }
  return 0;
}

int coordinate_systems(Run& r, bool install, int csys_code = QO_SETUP_UPGRADE_FAILED) {
  const CoordinateSystemsSetup kind = r.facts().coordinate_systems;
  if (kind == CoordinateSystemsSetup::kFromFile) {
    if (int rc = DB_coordinate_sys_load(r.inst)) {
      if (rc == QO_TEMP_FILE_WRITE)
        r.error(install ? "ERROR loading vyr_coordinate_systems table.\nMake sure %s/etc/gcspcs.cref "
                          "exists. (%d) \n"
                        : "ERROR loading vyr_coordinate_systems table. \nMake sure "
                          "%s/etc/gcspcs.cref exists. (%d) \n",
                r.home.c_str(), rc);
      else
        r.error("ERROR loading vyr_coordinate_systems table.\nError: %d\n", rc);
      return csys_code;
    }
    int rc = DB_spatial_ref_create_default(r.inst);
    if (rc != 0 && rc != QO_SPATIALREF_EXISTS) {
      r.error("ERROR inserting default entry in vyr_spatial_references table.\nError: %d\n", rc);
      return QO_SETUP_UPGRADE_FAILED;
    }
  } else if (kind == CoordinateSystemsSetup::kLoadOnly) {
    if (int rc = DB_coordinate_sys_load(r.inst)) {
      r.error("ERROR in updating the ST_COORDINATE_SYSTEMS table.\nError: %d\n", rc);
      return QO_SETUP_UPGRADE_FAILED;
    }
  }
  return 0;
}

// The SERVER_CONFIG row of one parameter lifted to its unlimited value. Only that
// parameter changes in memory too, so the settings the set-up goes on with (shared
// state sizing among them) are the ones the table keeps.
int db_setup_server_config_reset(Run& r, const char16_t* param, int32_t* field, int32_t value) {
  r.warn("Warning: Resetting %U value to remove maximum %U restriction (-1). Old value (%d)\n",
         param, param, *field);
  std::u16string owner = r.schema.empty() ? std::u16string(u"vyr") : r.schema;
  if (r.facts().config_tables_owned_by_admin_user) {
    VYRWCHAR admin[64] = {0};
    DB_instance_get_admin_user(r.inst, admin);
    owner = wstr(admin);
  }
  if (!valid_identifier(owner)) return QO_INVALID_PARAM_VALUE;
  const bool vyr_names = r.facts().config_tables_prefixed;
  // Owner checked above; parameter name and value are our own constants.
  std::u16string sql = vyr::core::wformat("UPDATE %U.%s SET num_prop_value = %d WHERE  prop_name = '%U'",
                                          owner.c_str(), vyr_names ? "VYR_server_config" : "server_config",
                                          value, param);
  DB_STREAM* s = nullptr;
  DB_STREAM_CALLER caller{r.user.c_str(), "vyrsetup"};
  int rc = DB_stream_init(&s, r.inst, &caller, nullptr);
  if (rc != 0) {
    r.error("ERROR: DB_stream_init, Cannot update SERVER_CONFIG table (%d)\n", rc);
    return rc;
  }
  rc = DB_stream_prepare_sql(s, sql.c_str(), 0);
  if (rc != 0) {
    r.error("ERROR: DB_stream_prepare_sql, Cannot update SERVER_CONFIG table (%d)\n", rc);
  } else if ((rc = DB_stream_execute_query(s, 0, 0, nullptr, nullptr)) != 0) {
    r.error("ERROR: DB_stream_execute_query, Cannot update SERVER_CONFIG table (%d)\n", rc);
  }
  DB_stream_free(s);
  std::free(s);
  if (rc == 0) *field = value;
  return rc;
}

int shared_state_start(Run& r, bool install) {
  std::string service = r.service;
  if (install)
    for (char& c : service)
      if (c == ':' || c == '\\') c = '_';
  SM_HANDLE* sm = nullptr;
  int rc = SM_master_create(r.inst, service.c_str(), &r.cfg, r.storage.get(), &sm, r.log);
  if (rc == QO_CORE_OUT_OF_MEMORY) {
    r.error(install ? "Instance shared memory active, shutdown and try again.\n"
                    : "Instance shared memory active, shutdown pemvar and try again.\n");
    return QO_SHARED_STATE_ACTIVE;
  }
  if (rc != 0) {
    if (install)
      r.error("Unable to start up shared memory. Error: %d\nIf pemvar is up and running, shutdown "
              "and try again.\n",
              rc);
    else
      r.error("Unable to start up shared memory. Error: %d\n If pemvar is up and running, "
              "shutdown and try again.\n",
              rc);
    return QO_SHARED_STATE_CANNOT_START;
  }
  if (!install) {
    if (int u = DB_registered_tables_upgrade(r.inst)) {
      r.error("ERROR in upgrading registered tables.\nError: %d\n", u);
      SM_master_destroy(sm);
      return QO_SETUP_UPGRADE_FAILED;
    }
  }
  SM_master_destroy(sm);
  return 0;
}

int release_record(Run& r, int32_t previous) {
  RELEASE_RECORD rel;
  library_release(&rel);
  std::u16string label = r.table_label("version");
  int rc = DB_instance_release_table_exists(r.inst);
  if (rc != 0) {
    if (rc != QO_TABLE_NOEXIST) {
      int d = DB_instance_release_table_drop(r.inst);
      if (d != 0 && d != QO_TABLE_NOEXIST)
        return r.step_fail(QO_SETUP_OLD_RELEASE_TABLE, label, d,
                           "ERROR deleting old %U table.\nError: %d\n", label.c_str(), d);
    }
    r.progress("VERSION/release table being created...\n");
    if (int c = DB_instance_release_table_create(r.inst, &rel, r.storage.get()))
      return r.step_fail(QO_SETUP_CREATE_FAILED, label, c, "ERROR in creating %U table.\nError: %d\n",
                         label.c_str(), c);
    return 0;
  }
  if (r.force_release_update || std::u16string(r.release.desc) != std::u16string(rel.desc)) {
    if (int u = DB_instance_update_release(r.inst, previous, &rel))
      return r.step_fail(QO_SETUP_CONFIG_TABLES, label, u,
                         "ERROR updating %U table with current release.\nError: %d\n", label.c_str(),
                         u);
    char r1[DB_REV_LEN] = {0}, r2[DB_REV_LEN] = {0}, r3[DB_REV_LEN] = {0}, r4[DB_REV_LEN] = {0};
    DB_dbms_get_rev(r1, r2, r3, r4);
    r1[DB_REV_LEN - 1] = r2[DB_REV_LEN - 1] = r3[DB_REV_LEN - 1] = 0;
    r.progress("VERSION/release table updated to:\n\t%s %s %s %s\n", "10.3", r1, r2, r3);
  }
  return 0;
}

// Prologue of the procedures: home, service, settings and lock.
int prologue(Run& r, bool upgrade) {
  if (!vyradm_home_exists()) return upgrade ? QO_HOME_NOT_FOUND : QO_NO_HOME;
  if (int rc = db_setup_server_config_read(r, false)) return rc;
  return db_setup_lock(r, upgrade);
}

}  // namespace

int db_setup_install(Run& r) {
  if (int rc = prologue(r, false)) return rc;
  if (int rc = DB_instance_system_tables_create(r.inst, r.storage.get())) {
    if (rc == QO_INVALID_DATABASE || rc == QO_DATASOURCE_UNUSABLE) {
      r.warn("Warning: Invalid database to create vyr system tables: %d\n", rc);
      r.warn(" If installing instance database, check if a pre-90 vyr database\n");
      r.warn(" exists on the same server.\n");
    }
    return rc;
  }
  if (int rc = DB_instance_shared_memory_create(r.inst, r.storage.get())) return rc;
  if (int rc = logfile_pool(r)) return rc;
  if (r.facts().setup_creates_kwx_schema) {
    if (int rc = DB_instance_kwx_schema_create(r.inst)) {
      r.error("ERROR in creating kwexstore schema.\nError: %d\n", rc);
      return QO_FUNCTION_MISSING;
    }
    r.progress("Kwexstore Schema created...\n");
  }
  if (int rc = functions(r)) return rc;
  if (int rc = ensure(r, "DBTUNE", "dbtune", DB_instance_dbtune_table_exists,
                      DB_instance_dbtune_table_create, &r.made_dbtune)) {
    r.drop_config_tables(false, true);
    return rc;
  }
  if (int rc = ensure(r, "SERVER_CONFIG", "server_config", DB_instance_svr_config_table_exists,
                      DB_instance_svr_config_tables_create, &r.made_server_config)) {
    r.drop_config_tables(false, true);
    return rc;
  }
  if (int rc = procedures(r, false)) return rc;
  if (int rc = kwx_util(r)) return rc;
  if (r.made_dbtune)
    if (int rc = load_dbtune(r)) return rc;
  if (r.made_server_config)
    if (int rc = load_server_config(r)) return rc;
  if (int rc = instances_row(r)) return rc;
  if (int rc = coordinate_systems(r, true)) return rc;
  return shared_state_start(r, true);
}

int db_setup_upgrade(Run& r) {
  if (int rc = prologue(r, true)) return rc;
  if (int rc = db_setup_base_tables(r)) return rc;
  int32_t previous = r.release.release;

  bool states_new = false;
  if (int rc = ensure(r, "STATES", "states", DB_instance_states_table_exists,
                      DB_instance_states_table_create, &states_new))
    return rc;
  if (int rc = ensure(r, "VERSIONS", "versions", DB_instance_versions_table_exists,
                      DB_instance_versions_table_create))
    return rc;
  if (int rc = ensure(r, "MVTABLES_MODIFIED", "mvtables_modified",
                      DB_instance_modified_table_exists, DB_instance_modified_table_create))
    return rc;
  if (r.facts().setup_grants_modified_table) {
    if (int rc = DB_instance_modified_table_grant(r.inst)) {
      r.error("Unable to granting privileges to MVTABLES_MODIFIED or SYSDUMMY1 table. Error:%d\n", rc);
      return QO_SETUP_GRANT_FAILED;
    }
  }

  int rc = DB_instance_lineages_table_exists(r.inst);
  std::u16string lin = r.table_label("state_lineages");
  if (rc == 0) {
    if (int c = DB_instance_lineages_convert_iot_table(r.inst, r.storage.get())) return c;
  } else if (rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST) {
    int older = (previous >= 81000 && previous <= 81199) || rc == QO_COLUMN_NOEXIST;
    r.progress("STATE_LINEAGES table being created...\n");
    if (int c = DB_instance_lineages_table_create(r.inst, r.storage.get(), older, states_new ? 1 : 0))
      return r.step_fail(QO_SETUP_CREATE_FAILED, lin, c, "ERROR in creating %U table.\nError: %d\n",
                         lin.c_str(), c);
    r.progress("STATE_LINEAGES table created...\n");
  } else {
    return r.step_fail(QO_SETUP_VERIFY_FAILED, lin, rc,
                       "Unable to verify the existence of the %U table. Error:%d\n", lin.c_str(), rc);
  }

  if (int u = upgraded(r, "states", DB_instance_states_table_upgrade(r.inst), QO_SETUP_UPGRADE_FAILED,
                       "ERROR in upgrading %U table schema.\nError: %d\n"))
    return u;
  if (DB_instance_update_table_stats(r.inst, r.table_label("states").c_str()) != 0)
    r.warn("Warning: Unable to update statistics for STATES table.\n");

  rc = DB_instance_rascol_table_exists(r.inst);
  if (rc == 0) {
    if (int u = upgraded(r, "raster_columns", DB_instance_raster_tables_upgrade(r.inst),
                         QO_SETUP_UPGRADE_FAILED, "ERROR in upgrading %U tables.\nError: %d\n"))
      return u;
  } else if (rc == kRascolConstraintOld) {
    if (int u = upgraded(r, "raster_columns",
                         DB_instance_rascol_constraint_upgrade(r.inst, r.storage.get()),
                         QO_SETUP_CONSTRAINT_FAILED,
                         "ERROR in updating %U table constraint.\nError: %d\n"))
      return u;
  } else if (int e = ensure(r, "RASTER_COLUMNS", "raster_columns", DB_instance_rascol_table_exists,
                            DB_instance_rascol_table_create)) {
    return e;
  }

  if (int e = ensure(r, "METADATA", "metadata", DB_instance_metadata_table_exists,
                     DB_instance_metadata_table_create))
    return e;
  if (int e = ensure(r, "LOCATORS", "locators", DB_instance_vyrlocators_table_exists,
                     DB_instance_vyrlocators_table_create))
    return e;
  if (DB_instance_xmltags_table_exists(r.inst) != 0) {
    r.progress("XML tables being created...\n");
    if (int c = DB_instance_xml_tables_create(r.inst, r.storage.get()))
      return r.step_fail(QO_SETUP_CREATE_FAILED, u"VYR_xml_index_tags", c,
                         "ERROR in creating %U table.\nError: %d\n", u"VYR_xml_index_tags", c);
    r.progress("XML tables created...\n");
  }

  if (DB_instance_column_registry_table_exists(r.inst) == 0) {
    if (int u = upgraded(r, "column_registry",
                         DB_instance_column_registry_table_upgrade(r.inst, r.storage.get()),
                         QO_SETUP_UPGRADE_FAILED, "ERROR in upgrading %U table.\n Error = %d.\n"))
      return u;
  } else if (int e = ensure(r, "COLUMN_REGISTRY", "column_registry",
                            DB_instance_column_registry_table_exists,
                            DB_instance_column_registry_table_create)) {
    return e;
  }

  if (int e = ensure(r, "ARCHIVES", "archives", DB_instance_archives_table_exists,
                     DB_instance_archives_table_create))
    return e;
  if (r.schema == u"vyr" || r.schema == u"VYR") {
    int e = DB_instance_instances_table_exists(r.inst);
    if (e == QO_TABLE_NOEXIST) {
      r.progress("Instances tables being created...\n");
      if (int c = DB_instance_instances_table_create(r.inst, r.storage.get()))
        return r.step_fail(QO_SETUP_CREATE_FAILED, u"instances", c,
                           "ERROR in creating %U table.\nError: %d\n", u"instances", c);
    } else if (e != 0) {
      return r.step_fail(QO_SETUP_VERIFY_FAILED, u"instances", e,
                         "Unable to verify the existence of the %U table. Error:%d\n", u"instances", e);
    }
  }
  if (DB_instance_layer_stats_table_exists(r.inst) == 0) {
    if (int u = upgraded(r, "layer_stats",
                         DB_instance_layer_stats_table_upgrade(r.inst, r.storage.get()),
                         QO_SETUP_UPGRADE_FAILED, "ERROR in upgrading %U table.\n Error = %d.\n"))
      return u;
  } else if (int e = ensure(r, "LAYER_STATS", "layer_stats", DB_instance_layer_stats_table_exists,
                            DB_instance_layer_stats_table_create, nullptr, true)) {
    return e;
  }

  if (int s = DB_instance_shared_memory_create(r.inst, r.storage.get())) return s;
  RELEASE_RECORD stored{};
  if (int g = DB_instance_get_release(r.inst, &stored)) {
    r.error("ERROR getting VYR server Release.\nError: %d\n", g);
    return QO_SETUP_RELEASE_FAILED;
  }
  if (stored.release > 0) previous = stored.release;
  RELEASE_RECORD previous_record = stored.release > 0 ? stored : r.release;

  if (previous <= 40002) {
    r.progress("Upgrading MVTABLES_MODIFIED table ...\n");
    if (int u = upgraded(r, "mvtables_modified", DB_instance_modified_table_upgrade(r.inst),
                         QO_SETUP_UPGRADE_FAILED, "ERROR in upgrading %U table.\n Error = %d.\n"))
      return u;
  }
  if (int e = logfile_pool(r)) return e;
  if (int e = functions(r)) return e;

  // SERVER_CONFIG
  std::u16string scfg = r.table_label("server_config");
  if (DB_instance_svr_config_table_exists(r.inst) == 0) {
    if (previous <= 94004) {
      if (r.cfg.maxblobsize != -1)
        if (int e = db_setup_server_config_reset(r, u"MAXBLOBSIZE", &r.cfg.maxblobsize, -1)) return e;
      auto failed = std::make_unique<SERVER_CONFIG_PROPERTY>();
      if (int m = DB_svr_config_table_migrate(r.inst, failed.get())) {
        r.step_fail(0, scfg, m, "ERROR in upgrading %U table.\n Error = %d.\n", scfg.c_str(), m);
        if (failed->name[0])
          r.error("%U \n\tParameter %U failed to load,\n%U \twith Parameter value: %d\n", scfg.c_str(),
                  failed->name, scfg.c_str(), failed->numeric_value);
        return QO_SETUP_CONFIG_TABLES;
      }
    }
    if (previous <= 103004)
      if (int e = db_setup_server_config_reset(r, u"CONNECTIONS", &r.cfg.connections, 999999)) return e;
  } else {
    if (int e = ensure(r, "SERVER_CONFIG", "server_config", DB_instance_svr_config_table_exists,
                       DB_instance_svr_config_tables_create, &r.made_server_config))
      return e;
  }

  // DBTUNE
  bool dbtune_older = false;
  rc = DB_instance_dbtune_table_exists(r.inst);
  if (rc == QO_INVALID_COLUMN_TYPE && r.facts().dbtune_older_layout_by_column_type) {
    dbtune_older = true;
  } else if (rc != 0) {
    if (int e = ensure(r, "DBTUNE", "dbtune", DB_instance_dbtune_table_exists,
                       DB_instance_dbtune_table_create, &r.made_dbtune)) {
      r.drop_config_tables(true, false);
      return e;
    }
  }
  if (int e = procedures(r, dbtune_older)) return e;
  if (int e = kwx_util(r)) return e;

  if (!r.made_dbtune) {
    auto err = std::make_unique<DBTUNE_ERROR_INFO>();
    if (int m = DB_dbtune_table_migrate(r.inst, r.storage.get(), err.get())) {
      std::u16string dl = r.table_label("dbtune");
      r.step_fail(0, dl, m, "ERROR in upgrading %U table.\n Error = %d.\n", dl.c_str(), m);
      if (err->keyword[0])
        r.error("%U \tParameter %U of keyword %U failed to load.\n", dl.c_str(), err->parameter_name,
                err->keyword);
      r.drop_config_tables(true, false);
      return QO_SETUP_CONFIG_TABLES;
    }
  } else if (int e = load_dbtune(r)) {
    return e;
  }
  if (r.made_server_config)
    if (int e = load_server_config(r)) return e;
  if (int e = instances_row(r)) return e;
  if (int e = coordinate_systems(r, false)) return e;
  if (int e = shared_state_start(r, false)) return e;

  if (r.facts().setup_converts_shared_state) {
    int c = SM_convert(r.inst, 1, &previous_record, r.log);
    if (c == QO_NO_PERMISSIONS) {
      if (r.facts().convert_refusal_lists_grants) {
        VYRWCHAR current[64] = {0};
        DB_instance_get_current_user(r.inst, current);
        std::u16string who = wstr(current);
        r.error("To upgrade your vyr for Oracle \nkwexstore, you will also have to grant the "
                "following\nadditional permissions to the %U user to accomplish\nthe upgrade:\n%U",
                who.c_str(), grant_lines(GrantList::kConvert, who).c_str());
      } else {
        r.error("The %s user cannot perform the upgrade.\nA user with dbo privileges is required.\n",
                narrow(r.user).c_str());
      }
      return QO_NO_PERMISSIONS;
    }
    if (c != 0) {
      r.error("Tables not converted to DBS.\nError: %d\n", c);
      return c;
    }
  }
  if (previous <= 103003 && r.facts().upgrades_kwx_tab_schema) {
    if (int k = DB_kwx_tab_schema_upgrade(r.inst, &previous_record)) return k;
  }
  if (int e = release_record(r, previous)) return e;
  if (previous <= 94003) return DB_layer_upgrade_user_triggers(r.inst);
  return 0;
}

// ---- ST_Geometry and ST_Raster ----

void report_stgeom_failure(Run& r, VYRWCHAR* reason) {
  r.error("ERROR setting up st_geometry type.\n");
  if (reason && reason[0]) {
    r.error("%U\n", reason);
    r.set_message(reason);
  } else {
    r.set_message(u"ERROR setting up st_geometry type.\n");
  }
  std::free(reason);
  auto x = std::make_unique<DB_XERR>();
  vyr_xerr_clear(x.get());
  DB_instance_get_xerr(x.get(), r.inst);
  r.error("DBMS error code: %d\n%U\n%U\n", x->dbms_code, x->message, x->text);
}

namespace {

int type_prologue(Run& r) {
  if (int rc = prologue(r, false)) return rc;
  VYRWCHAR admin[64] = {0};
  DB_instance_get_admin_user(r.inst, admin);
  return 0;
}

}  // namespace

int db_setup_st_geometry_install(Run& r) {
  if (int rc = type_prologue(r)) return rc;
  // Flag 1: a real test (a null or 0 flag answers "nothing to do" without asking).
  int32_t check = 1;
  int rc = DB_instance_st_geometry_exists(r.inst, &check);
  if (rc == 1) {
    VYRWCHAR* msg = nullptr;
    int c = DB_instance_st_geometry_create(r.inst, r.storage.get(), &msg);
    if (c != 0) {
      report_stgeom_failure(r, msg);
      return c == QO_NO_PERMISSIONS ? c : QO_SETUP_STGEOMETRY_FAILED;
    }
    std::free(msg);
  } else if (rc != 0) {
    return rc;
  }
  if (r.facts().coordinate_systems == CoordinateSystemsSetup::kFromFile) {
    RELEASE_RECORD rel{};
    if (DB_instance_get_release(r.inst, &rel) == 0 && rel.release == -1)
      return coordinate_systems(r, true, QO_SETUP_CONFIG_TABLES);
  }
  return 0;
}

int db_setup_st_geometry_upgrade(Run& r, bool drop) {
  if (int rc = type_prologue(r)) return rc;
  int rc = DB_instance_st_geometry_upgrade(r.inst, r.storage.get(), drop ? 1 : 0);
  if (rc == QO_INVALID_DATABASE || rc == QO_DATASOURCE_UNUSABLE)
    r.warn("Warning: Invalid database to create ST_GEOMETRY TYPE and functions: Error %d\n", rc);
  else if (rc == 3)
    r.warn("Warning: Drop ST_GEOMETRY TYPE and functions is required: \n");
  return rc;
}

int db_setup_st_raster_install(Run& r) {
  if (int rc = type_prologue(r)) return rc;
  int rc = DB_instance_st_raster_create(r.inst, r.storage.get());
  if (rc == QO_INVALID_DATABASE || rc == QO_DATASOURCE_UNUSABLE)
    r.warn("Warning: Invalid database to create ST_RASTER TYPE and functions: Error %d\n", rc);
  return rc;
}

int db_setup_st_raster_upgrade(Run& r, bool drop) {
  if (int rc = type_prologue(r)) return rc;
  int rc = DB_instance_st_raster_upgrade(r.inst, r.storage.get(), drop ? 1 : 0);
  if (rc == QO_INVALID_DATABASE || rc == QO_DATASOURCE_UNUSABLE)
    r.warn("Warning: Invalid database to create ST_RASTER TYPE and functions: Error %d\n", rc);
  else if (rc == 6)
    r.warn("Warning: Drop ST_RASTER TYPE and functions is required: \n");
  return rc;
}

}  // namespace vyr::setup

// The installation's remaining steps on Informix: the release table, the column registry,
// the SERVER_CONFIG probe and its migration, and the answers for steps whose objects
// Informix does not have or makes in this release's layout already.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_probes.h"
#include "catalog/ifx_release.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/cli/instance/server_config_migrate.h"
#include "vyr/cli/registry/column_registry_fill.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

constexpr char16_t kReleaseColumns[] =
    u"MAJOR integer not null,MINOR integer not null,BUGFIX integer not null,DESCRIPTION varchar(96) not "
    u"null,RELEASE integer not null,VYRSVR_REL_LOW integer not null ";

constexpr char16_t kColumnRegistryColumns[] =
    u"database_name VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT NULL, owner VARCHAR(32) NOT NULL, "
    u"column_name VARCHAR(32) NOT NULL, vyr_type INTEGER NOT NULL, column_size INTEGER, decimal_digits INTEGER, "
    u"description VARCHAR(65), object_flags INTEGER NOT NULL, object_id INTEGER, PRIMARY KEY "
    u"(database_name, table_name, owner, column_name) CONSTRAINT colregistry_pk";

// A table this run made, dropped again after a later step of its creation failed; the
// failure stays the instance's extended error.
int drop_keeping_error(DB_INSTANCE* inst, std::u16string_view table, int rc) {
  const DB_XERR kept = inst->common.xerr;
  (void)db_execute_ddlsql(inst, u"DROP TABLE " + systab(inst, table), false, kCommit);
  inst->common.xerr = kept;
  return rc;
}

// A property's rows counted (its name bound) and, when there are any, deleted.
int remove_property(DB_INSTANCE* inst, const char16_t* property, bool* existed) {
  *existed = false;
  DB_instance_clear_xerr(inst);
  const std::u16string table = systab(inst, u"server_config");
  const vyr::cli::PrimaryCalls& calls = ifx_primary_calls();
  const vyr::common::CursorParam name[] = {{DB_CT_STRING, 32}};
  {
    vyr::odbc::CliCursor count;
    int rc = calls.prepare(count, inst, u"SELECT count(*) FROM " + table + u" WHERE prop_name = ?", name, true);
    if (rc == 0) rc = calls.set_text(count, 1, property);
    if (rc == 0) rc = count.executeQuery();
    bool is_null = false;
    int64_t rows = 0;
    if (rc == 0) rc = calls.int64(count, 1, &is_null, &rows);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc) return rc;
    *existed = !is_null && rows > 0;
  }
  if (!*existed) return 0;
  vyr::odbc::CliCursor remove;
  int rc = calls.prepare(remove, inst, u"DELETE FROM " + table + u" WHERE prop_name = ?", name, true);
  if (rc == 0) rc = calls.set_text(remove, 1, property);
  if (rc == 0) rc = calls.execute_count(remove, nullptr);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  return rc == 0 ? calls.commit(inst) : rc;
}

}  // namespace

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_instance_release_table_create(DB_INSTANCE* inst, const RELEASE_RECORD* rel, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  const std::u16string table = systab(inst, u"version");
  int rc = create_table(inst, st, table, kReleaseColumns, DB_SYSTAB_B_STORAGE, kCommit);
  if (rc == QO_INVALID_PARAM_VALUE) return rc;
  if (rc == QO_OBJECT_EXISTS) return QO_NAME_IN_USE;
  if (rc) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_create_release_table() ODBC execute Error(%d).\n",
                     rc);
    return QO_DB_IO_ERROR;
  }
  rc = db_release_row_write(inst,
                            u"INSERT INTO " + table +
                                u" (major, minor, bugfix, description, release,vyrsvr_rel_low) VALUES (?, ?, ?, ?, ?, ?)",
                            rel, "DB_instance_create_release_table() ODBC Prepare Error(%d).\n");
  // A table without its row would read as a release-less schema on the next run, which
  // would then fail to create it: it goes with the row.
  if (rc) return drop_keeping_error(inst, u"version", QO_DB_IO_ERROR);
  return grant_select(inst, u"version");
}

int DB_instance_release_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = db_check_table_columns(inst, u"vyrsvr_rel_low", systab(inst, u"version"))) return rc;
  return grant_select(inst, u"version");
}

int DB_instance_release_table_drop(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return db_execute_ddlsql(inst, u"DROP TABLE " + systab(inst, u"version"), kRecord, kCommit);
}

// Made with a row for every column of each registered table; a fill that stops leaves
// no new table behind.
int DB_instance_column_registry_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = create_and_grant(inst, st, u"column_registry", kColumnRegistryColumns, kCommitDdl)) return rc;
  int32_t registrations = 0;
  int rc = ifx_primary_calls().fetch_int(inst, u"SELECT COUNT(*) FROM " + systab(inst, u"table_registry"),
                                         &registrations);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return drop_keeping_error(inst, u"column_registry", rc);
  if (registrations == 0) return 0;
  if ((rc = vyr::cli::column_registry_fill(inst)) != 0) return drop_keeping_error(inst, u"column_registry", rc);
  return 0;
}

int DB_instance_svr_config_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return db_check_table_columns(inst, u"prop_name", systab(inst, u"server_config"));
}

// An older table loses the retired property; the stored settings are then written back
// through the installed routines, each committing its row.
int DB_svr_config_table_migrate(DB_INSTANCE* inst, SERVER_CONFIG_PROPERTY* failed) {
  if (!inst) return QO_INVALID_POINTER;
  static const vyr::cli::ServerConfigMigration kMigration{remove_property, DB_instance_load_svr_config_table};
  return vyr::cli::db_server_config_migrate(inst, failed, kMigration);
}

// GEOMETRY_COLUMNS belongs to the spatial extension: probed, never made here.
int DB_instance_geocol_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return db_check_table_columns(inst, u"*", systab(inst, u"geometry_columns"));
}
int DB_instance_geocol_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}

// The versioning functions are SPL routines on Informix, installed with the other
// procedures: there is no separate set to test or make.
int DB_instance_functions_exists(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_functions_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}

// Informix keeps no list of instances.
int DB_sp_instances_def_insert(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

// The lineage table is an ordinary table with its index on Informix: nothing to convert.
int DB_instance_lineages_convert_iot_table(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}

// STATES and RASTER_COLUMNS are made in this release's layout and no earlier Informix
// release left another (the raster-columns probe never answers the older constraint):
// an upgrade finds nothing to change and sends nothing.
int DB_instance_states_table_upgrade(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_raster_tables_upgrade(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_rascol_constraint_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}

}  // extern "C"

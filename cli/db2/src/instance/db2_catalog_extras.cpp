// The installation's tables beside the Spatial Extender's catalogue: the engine's
// settings of each spatial reference system (SPATIAL_REFERENCE_AUX), the Spatial
// Extender's geometry columns (its own, never made here), the registry's probe with its
// older view-name width, the column registry, the log-file pool's table, and the check
// that every system table is there.
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_probes.h"
#include "catalog/db2_system_ddl.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "instance/db2_upgrade_forms.h"
#include "logfile/db2_log.h"
#include "registry/db2_column_registry.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using std::u16string;

constexpr char16_t kSpatialRefAuxColumns[] =
    u"srs_id INTEGER NOT NULL, object_flags INTEGER DEFAULT 0 NOT NULL, xycluster_tol FLOAT, zcluster_tol FLOAT, "
    u"mcluster_tol FLOAT";
constexpr char16_t kColumnRegistryColumns[] =
    u"database_name VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT NULL, owner VARCHAR(32) NOT NULL, column_name "
    u"VARCHAR(32) NOT NULL, vyr_type INTEGER NOT NULL, column_size INTEGER, decimal_digits INTEGER, description "
    u"VARCHAR(65), object_flags INTEGER NOT NULL, object_id INTEGER, CONSTRAINT colregistry_pk PRIMARY KEY "
    u"(database_name, table_name, owner, column_name)";
constexpr char16_t kLogfilePoolColumns[] =
    u"table_id INTEGER NOT NULL, vyr_id INTEGER, CONSTRAINT logfile_pool_pk PRIMARY KEY (table_id)";

// The answer for a database whose Spatial Extender is not enabled.
constexpr int kSpatialExtenderMissing = -163;

// The registry's view names are 128 characters wide since the multiversioned views.
constexpr int64_t kViewNameWidth = 128;

// The tables the check names, in its order; the log-file pool's comes from its own builder.
constexpr SystemTable kCheckedBefore[] = {
    SystemTable::kLayers,          SystemTable::kSpatialReferenceSystems, SystemTable::kTableRegistry,
    SystemTable::kVersions,        SystemTable::kGeometryColumns,         SystemTable::kRasterColumns,
    SystemTable::kStates,          SystemTable::kStateLineages,           SystemTable::kLineagesModified,
    SystemTable::kMvtablesModified, SystemTable::kMetadata,               SystemTable::kLocators,
    SystemTable::kServerConfig,    SystemTable::kColumnRegistry,          SystemTable::kXmlIndexTags,
};
constexpr SystemTable kCheckedAfter[] = {SystemTable::kDbtune, SystemTable::kLayerStats,
                                         SystemTable::kSpatialReferenceAux};

int drop_keeping_error(DB_INSTANCE* inst, const u16string& table, int rc) {
  const DB_XERR kept = inst->common.xerr;
  (void)db_execute_ddlsql(inst, u"DROP TABLE " + table, false, kDb2KeepOpen);
  inst->common.xerr = kept;
  return rc;
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_instance_spatial_ref_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = db_make_system_table_name(inst, SystemTable::kSpatialReferenceAux);
  if (int rc = db_system_table_create(inst, st, table, kSpatialRefAuxColumns)) return rc;
  return db_grant_select_to_public(inst, table);
}

// The Spatial Extender's catalogue first (not enabled: -163), then the engine's own
// settings table, whose missing tolerances mark the upgrade.
int DB_instance_spatial_ref_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->spatial_ref_aux_upgrade = 0;
  int rc = db_system_table_probe(inst, SystemTable::kSpatialReferenceSystems, u"srs_id");
  if (rc == QO_TABLE_NOEXIST) return kSpatialExtenderMissing;
  if (rc != 0) return rc;
  rc = db_system_table_probe(inst, SystemTable::kSpatialReferenceAux, u"xycluster_tol");
  if (rc == QO_COLUMN_NOEXIST) inst->spatial_ref_aux_upgrade = 1;
  return rc;
}

// A failed ALTER is returned and the mark kept: the next run tries again.
int DB_instance_spatial_ref_table_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!inst->spatial_ref_aux_upgrade) return 0;
  const std::u16string alter =
      u"ALTER TABLE " + db_make_system_table_name(inst, SystemTable::kSpatialReferenceAux) + u" ADD COLUMN ";
  for (const char16_t* column : {u"xycluster_tol", u"zcluster_tol", u"mcluster_tol"}) {
    const int rc = db_execute_ddlsql(inst, alter + column + u" FLOAT", true, kDb2KeepOpen);
    if (rc != 0 && rc != kDb2NoRow) return rc;
  }
  inst->spatial_ref_aux_upgrade = 0;
  return 0;
}

// ST_GEOMETRY_COLUMNS is the Spatial Extender's: the engine never makes it.
int DB_instance_geocol_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
int DB_instance_geocol_table_exists(DB_INSTANCE* inst) {
  return db_system_table_probe(inst, SystemTable::kGeometryColumns, u"*");
}

// An older registry's view names are widened.
int DB_instance_registry_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  const std::u16string table = db_make_system_table_name(inst, SystemTable::kTableRegistry);
  int64_t width = 0;
  {
    vyr::odbc::CliCursor st;
    int rc = st.prepare(inst, nullptr, u"SELECT imv_view_name FROM " + table);
    if (rc == QO_TABLE_NOEXIST) {
      db_instance_xerr_clear(inst);
      return rc;
    }
    if (rc != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      return rc;
    }
    if (st.columnCount() < 1) return QO_NOTHING_TO_DESCRIBE;
    width = st.columnSize(1);
  }
  if (width >= kViewNameWidth) return 0;
  const int rc = db_execute_ddlsql(
      inst, u"ALTER TABLE " + table + u" ALTER COLUMN imv_view_name SET DATA TYPE VARCHAR(128)", true, kDb2KeepOpen);
  return rc == kDb2NoRow ? 0 : rc;
}

// Made with a row for every column of each registered table; a fill that stops leaves
// no new table behind.
int DB_instance_column_registry_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = db_make_system_table_name(inst, SystemTable::kColumnRegistry);
  if (int rc = db_system_table_create(inst, st, table, kColumnRegistryColumns)) return rc;
  if (int rc = db_grant_select_to_public(inst, table)) return drop_keeping_error(inst, table, rc);
  // The registrations are counted on this connection first: a registry made in the same
  // unit of work (an install) is not read from the autonomous connection, whose scan
  // would wait on that unit's locks.
  int64_t registrations = 0;
  if (int rc = db2_primary_calls().fetch_int64(
          inst, u"SELECT COUNT(*) FROM " + db_make_system_table_name(inst, SystemTable::kTableRegistry),
          &registrations);
      rc != 0 && rc != QO_NO_MORE_ROWS)
    return drop_keeping_error(inst, table, rc);
  if (registrations == 0) return 0;
  // The registered tables' rows; a table that cannot be described stops the fill.
  if (int rc = db_column_registry_fill(inst)) return drop_keeping_error(inst, table, rc);
  return 0;
}

// The XML columns of the registry of older releases given their size and storage kind.
int DB_instance_column_registry_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  int rc = db_execute_ddlsql(
      inst, db_column_registry_upgrade_sql(db_make_system_table_name(inst, SystemTable::kColumnRegistry)), true,
      kDb2KeepOpen);
  if (rc == 0 || rc == kDb2NoRow) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "DB_instance_column_registry_table_upgrade - error updating column sizes and object flags (%d)\n",
                   rc);
  return rc;
}

// The pool's table (a table there already is kept), then its tables for the pool size.
int DB_instance_logfile_pool_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, int32_t pool_size) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = db_make_logfile_pool_table_name(inst);
  int rc = db_system_table_create(inst, st, table, kLogfilePoolColumns);
  if (rc == QO_OBJECT_EXISTS) db_instance_xerr_clear(inst);
  else if (rc != 0) return rc;
  rc = db_execute_ddlsql(inst, u"GRANT SELECT, REFERENCES ON " + table + u" TO PUBLIC", true, kDb2KeepOpen);
  if (rc != 0 && rc != kDb2NoRow) return rc;
  return db_update_logfile_pool(inst, pool_size);
}

int DB_instance_logfile_pool_tables_exist(DB_INSTANCE* inst, int32_t pool_size) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = db_table_check_columns(inst, u"table_id", db_make_logfile_pool_table_name(inst))) return rc;
  return db_update_logfile_pool(inst, pool_size);
}

// One statement over every system table, prepared and never run; then the shared state.
int DB_instance_system_tables_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  std::u16string sql = u"SELECT 1 FROM ";
  for (SystemTable t : kCheckedBefore) sql += db_make_system_table_name(inst, t) + u", ";
  sql += db_make_logfile_pool_table_name(inst);
  for (SystemTable t : kCheckedAfter) sql += u", " + db_make_system_table_name(inst, t);
  {
    vyr::odbc::CliCursor st;
    if (st.prepare(inst, nullptr, sql) != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      return QO_DB_IO_ERROR;
    }
  }
  return DB_instance_shared_memory_exists(inst);
}

}  // extern "C"

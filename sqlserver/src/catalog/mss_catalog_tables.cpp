// The catalogue tables' create and exists exports: each table from its resource file by
// the storage rule, then SELECT to PUBLIC; the exists probes answer 0, -37 (table
// missing) or -38 (column missing), and some bring an older layout up to date.
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr std::u16string_view kFillFactor = u"WITH FILLFACTOR = 75";

int probe(DB_INSTANCE* inst, std::u16string_view column, std::u16string_view table) {
  return db_probe_column(inst, column, db_make_systab_name(inst, table));
}

int create_views(DB_INSTANCE* inst) {
  int rc = db_execute_immediate(inst, db_sql_object_text(inst, "ST_SPATIAL_REFERENCE_SYSTEMS"), true, 1);
  if (rc != 0) return rc;
  rc = db_execute_immediate(inst, db_sql_object_text(inst, "ST_GEOMETRY_COLUMNS"), true, 1);
  if (rc == 0) rc = db_grant_select_to_public(inst, u"ST_SPATIAL_REFERENCE_SYSTEMS");
  if (rc == 0) rc = db_grant_select_to_public(inst, u"ST_GEOMETRY_COLUMNS");
  if (rc != 0) {
    const DB_XERR kept = inst->common.xerr;
    for (const char16_t* view : {u"ST_SPATIAL_REFERENCE_SYSTEMS", u"ST_GEOMETRY_COLUMNS"})
      db_execute_immediate(inst, u"drop view " + db_make_vyr_object_name(inst, view), false, 1);
    inst->common.xerr = kept;
  }
  return rc;
}

std::u16string dbtune_view(DB_INSTANCE* inst) { return db_admin_owner(inst) + u".dbtune"; }

int create_dbtune_view(DB_INSTANCE* inst) {
  int rc = db_execute_immediate(
      inst, u"create view " + dbtune_view(inst) + u" as select * from " + db_make_systab_name(inst, u"VYR_dbtune"),
      true, 1);
  if (rc == 0) rc = db_grant_select_to_public(inst, u"dbtune");
  return rc;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_instance_release_table_create(DB_INSTANCE* inst, const RELEASE_RECORD* rel, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  std::u16string sql = db_sql_object_text(inst, "VYR_version",
                                          {{"index_text", db_systab_index_text(st, DB_SYSTAB_B_INDEX_USER)},
                                           {"table_text", db_systab_table_text(st, DB_SYSTAB_B_STORAGE)}});
  int rc = db_execute_immediate(inst, sql, true, 1);
  if (rc == QO_OBJECT_EXISTS) return QO_NAME_IN_USE;
  if (rc != 0) return rc;
  auto number = [](int32_t n) { return vyr::core::widen(std::to_string(n)); };
  sql = u"INSERT INTO " + db_make_systab_name(inst, u"VYR_version") +
        u" (MAJOR, MINOR, BUGFIX, DESCRIPTION, RELEASE, VYRSVR_REL_LOW) VALUES (" + number(rel->major) + u", " +
        number(rel->minor) + u", " + number(rel->bugfix) + u", N'" + db_sql_literal(vyr::core::wstr(rel->desc)) +
        u"', " + number(rel->release) + u", " + number(rel->release_low) + u")";
  if ((rc = db_execute_immediate(inst, sql, true, 1)) != 0) return rc;
  return db_grant_select_to_public(inst, u"VYR_version");
}

int DB_instance_release_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return probe(inst, u"VYRSVR_REL_LOW", u"VYR_version");
}

int DB_instance_layers_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return db_create_system_table(inst, {"VYR_layers", kFillFactor}, st);
}

int DB_instance_layers_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  inst->sref_upgrade_bits = 0;
  int rc = probe(inst, u"minz", u"VYR_layers");
  return rc == QO_TABLE_NOEXIST ? QO_LAYERS_TABLE_MISSING : rc;
}

int DB_instance_spatial_ref_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return db_create_system_table(inst, {"VYR_spatial_references", kFillFactor}, st);
}

int DB_instance_spatial_ref_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  inst->sref_upgrade_bits = 0;
  int rc = probe(inst, u"object_flags", u"VYR_spatial_references");
  if (rc == QO_COLUMN_NOEXIST)
    inst->sref_upgrade_bits |= kSrefObjectFlagsMissing;
  else if (rc != 0)
    return rc;
  rc = probe(inst, u"xycluster_tol", u"VYR_spatial_references");
  if (rc == QO_COLUMN_NOEXIST) inst->sref_upgrade_bits |= kSrefTolerancesMissing;
  return rc;
}

int DB_instance_spatial_ref_table_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  std::u16string added;
  if (inst->sref_upgrade_bits & kSrefObjectFlagsMissing) added += u" object_flags integer NOT NULL DEFAULT 0,";
  if (inst->sref_upgrade_bits & kSrefTolerancesMissing)
    added += u" xycluster_tol DOUBLE PRECISION NULL, zcluster_tol DOUBLE PRECISION NULL, mcluster_tol DOUBLE "
             u"PRECISION NULL,";
  inst->sref_upgrade_bits = 0;
  if (added.empty()) return 0;
  added.pop_back();
  return db_execute_immediate(inst, u"ALTER TABLE " + db_make_systab_name(inst, u"VYR_spatial_references") + u" ADD" +
                                        added,
                              true, 1);
}

int DB_instance_geocol_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = db_create_system_table(inst, {"VYR_geometry_columns", kFillFactor}, st);
  return rc != 0 ? rc : create_views(inst);
}

int DB_instance_geocol_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int rc = probe(inst, u"*", u"VYR_geometry_columns");
  if (rc != 0) return rc;
  rc = probe(inst, u"*", u"ST_SPATIAL_REFERENCE_SYSTEMS");
  return rc == QO_TABLE_NOEXIST ? create_views(inst) : rc;
}

int DB_instance_rascol_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return db_create_system_table(inst, {"VYR_raster_columns", kFillFactor}, st);
}

int DB_instance_registry_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return db_create_system_table(inst, {"VYR_table_registry", kFillFactor}, st);
}

int DB_instance_metadata_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return db_create_system_table(inst, {"VYR_metadata", u""}, st);
}

int DB_instance_metadata_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string metadata = db_make_systab_name(inst, u"VYR_metadata");
  int rc = db_probe_column(inst, u"object_database", metadata);
  if (rc != QO_COLUMN_NOEXIST) return rc;
  // An older layout: the column is added and filled from the registrations.
  rc = db_execute_immediate(inst, u"ALTER TABLE " + metadata + u" ADD object_database NVARCHAR(32) NULL", true, 0);
  if (rc != 0) return rc;
  return db_execute_immediate(inst,
                              u"UPDATE m SET m.object_database = r.database_name FROM " + metadata + u" m LEFT JOIN " +
                                  db_make_systab_name(inst, u"VYR_table_registry") +
                                  u" r ON m.object_name = r.table_name AND m.object_owner = r.owner AND "
                                  u"m.object_type = 1",
                              true, 1);
}

int DB_instance_vyrlocators_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return db_create_system_table(inst, {"VYR_locators", kFillFactor}, st);
}

int DB_instance_vyrlocators_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return probe(inst, u"type", u"VYR_locators");
}

int DB_instance_archives_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  return db_create_system_table(inst, {"VYR_archives", u"", false, true}, nullptr);
}

int DB_instance_archives_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return probe(inst, u"*", u"VYR_archives");
}

int DB_instance_layer_stats_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return db_create_system_table(inst, {"VYR_layer_stats", u""}, st);
}

int DB_instance_layer_stats_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return probe(inst, u"*", u"VYR_layer_stats");
}

int DB_instance_column_registry_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return probe(inst, u"*", u"VYR_column_registry");
}

int DB_instance_column_registry_table_upgrade(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) { return 0; }

int DB_instance_dbtune_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = db_create_system_table(inst, {"VYR_dbtune", kFillFactor}, st);
  if (rc != 0) return rc;
  rc = create_dbtune_view(inst);
  if (rc == QO_OBJECT_EXISTS) {
    db_execute_immediate(inst, u"drop view " + dbtune_view(inst), false, 1);
    rc = create_dbtune_view(inst);
  }
  return rc;
}

int DB_instance_dbtune_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = probe(inst, u"keyword", u"VYR_dbtune");
  if (rc != 0) return rc;
  rc = db_probe_column(inst, u"keyword", dbtune_view(inst));
  return rc == QO_TABLE_NOEXIST ? create_dbtune_view(inst) : rc;
}

int DB_instance_states_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return probe(inst, u"lineage_name", u"VYR_states");
}

int DB_instance_versions_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return probe(inst, u"*", u"VYR_versions");
}

int DB_instance_modified_table_upgrade(DB_INSTANCE*) { return 0; }
int DB_instance_modified_table_grant(DB_INSTANCE*) { return 0; }

}  // extern "C"

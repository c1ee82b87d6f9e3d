// Installation and upgrade of the spatial type for the set-up driver. The ST_Geometry type
// binds a native library that the PostgreSQL server loads and that is not part of this
// system, so only a kwexstore that keeps its geometry in PostGIS (the PostGIS-installation
// and PostGIS-only flags both on) can be set up here; it gets the tables and functions the
// type step prepares and no ST_Geometry objects.
#include <string>

#include "statement/pg_cursor.h"
#include "instance/pg_install.h"
#include "catalog/pg_systab_util.h"
#include "instance/pg_systables.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

bool postgis_kwexstore(DB_INSTANCE* inst) { return inst->postgis_install && inst->postgis_only; }

void log_line(DB_INSTANCE* inst, int level, const char* text) { MUB_print_vyrerr(inst->common.log, level, "%s", text); }

// A missing table is created; the messages follow the table driver's.
int ensure_table(DB_INSTANCE* inst, const char* word, const char* create_word, int (*exists)(DB_INSTANCE*),
                 int (*create)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*), const DB_SYSTAB_STORAGE_CONFIG* st) {
  int rc = exists(inst);
  if (rc == 0) return 0;
  if (rc != QO_TABLE_NOEXIST) {
    MUB_print_vyrerr(inst->common.log, 0, "Unable to verify the existence of the %s table, error = %d.\n", word, rc);
    db_print_dbms_error(inst, 0);
    return rc;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "%s table being created...\n", word);
  if (int c = create(inst, st)) {
    MUB_print_vyrerr(inst->common.log, 0, "ERROR in creating %s table.\nError: %d\n", create_word, c);
    db_print_dbms_error(inst, 0);
    return QO_FAILURE;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "%s table created...\n", word);
  return 0;
}

// Base functions a former ST_Geometry installation may have left in the admin schema.
void drop_base_functions(DB_INSTANCE* inst) {
  static const char* const kBase[] = {
      "ST_Geometry_Out(st_geometry)", "ST_Geometry_In(cstring)", "ST_Geometry_Recv(internal)",
      "ST_Geometry_Send(st_geometry)", "ST_ENVELOPE_Out(st_envelope)", "ST_ENVELOPE_In(cstring)",
      "ST_register_spatial_column", "ST_unregister_spatial_column(text, text, text, text)",
      "ST_isregistered_spatial_column(text, text, text, text, int)", "ST_refresh_cache()", "ST_EqualSRS(int, int)",
      "st_geo_analyze(internal)", "ST_Geometry_Version()", "ST_Geometry_Release()",
      "ST_get_coord_dimension(text, text, text, int)"};
  for (const char* f : kBase)
    db_sql_run(inst, std::string("DROP FUNCTION IF EXISTS ") + db_admin_schema(inst) + "." + f, 0, 3);
}

int db_stgeom_install(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!postgis_kwexstore(inst)) {
    log_line(inst, 0, "The ST_Geometry type library is not available: install with PostGIS geometry.\n");
    return QO_OPERATION_NOT_AVAILABLE;
  }
  // Only the coordinate-system and spatial-reference part exists: geometry is PostGIS's.
  log_line(inst, VYR_LOG_INFO, "Spatial-type support (PostGIS geometry) being installed...\n");
  RELEASE_RECORD rel{};
  if (DB_instance_get_release(inst, &rel) == 0 && rel.release == -1) {
    if (int rc = ensure_table(inst, "COORDINATE_SYSTEMS", "COORDINATE_SYSTEMS", DB_instance_csys_table_exists,
                              DB_instance_csys_table_create, st))
      return rc;
    if (int rc = ensure_table(inst, "SPATIAL_REFERENCES", "SPATIAL_REFERENCE", DB_instance_spatial_ref_table_exists,
                              DB_instance_spatial_ref_table_create, st))
      return rc;
    // A PostGIS kwexstore keeps no geometry-columns table of its own.
    if (int rc = db_install_spatial_ref_functions(inst)) return rc;
    if (int rc = db_install_coord_sys_functions(inst)) return rc;
  }
  drop_base_functions(inst);
  return 0;
}

}  // namespace
}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

VYR_EXPORT int DB_instance_st_geometry_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, VYRWCHAR**) {
  if (!inst) return QO_INVALID_POINTER;
  return db_stgeom_install(inst, st);
}

VYR_EXPORT int DB_stgeom_create_schema(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, VYRWCHAR**) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = db_stgeom_install(inst, st)) return rc;
  RELEASE_RECORD rel{};
  if (int rc = DB_instance_get_release(inst, &rel)) return rc;
  if (rel.release != -1) return 0;
  if (int rc = DB_coordinate_sys_load(inst)) {
    if (rc == QO_TEMP_FILE_WRITE)
      log_line(inst, 0, "ERROR loading vyr_coordinate_systems table. \nMake sure %DIZUVEV%/etc/gcspcs.cref exist. \n");
    else
      MUB_print_vyrerr(inst->common.log, 0, "ERROR loading vyr_coordinate_systems table.\n Error: %d\n", rc);
    return QO_SETUP_CONFIG_TABLES;
  }
  int rc = DB_spatial_ref_create_default(inst);
  if (rc == 0 || rc == QO_SPATIALREF_EXISTS) return 0;
  MUB_print_vyrerr(inst->common.log, 0, "ERROR inserting default entry in vyr_spatial_references table.\nError: %d\n", rc);
  return QO_SETUP_UPGRADE_FAILED;
}

// A PostGIS kwexstore has no ST_Geometry to upgrade. Otherwise an installed type that is
// current needs nothing; any other needs the type library, which is not available.
VYR_EXPORT int DB_instance_st_geometry_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) {
  if (!inst) return QO_INVALID_POINTER;
  if (postgis_kwexstore(inst)) return 0;
  int rc = DB_instance_st_geometry_exists(inst, nullptr);
  if (rc == 0) {
    log_line(inst, 0, "ST_GEOMETRY is already at an acceptable release.\n");
    return 0;
  }
  if (rc < 0) {
    log_line(inst, 0, "DB_instance_st_geometry_upgrade prepare error.\n");
    return rc;
  }
  log_line(inst, 0, "The ST_Geometry type library is not available: it cannot be upgraded here.\n");
  return QO_OPERATION_NOT_AVAILABLE;
}

}  // extern "C"

// Installation and upgrade of the ST_Geometry type for the set-up driver: the release
// test, the installation by what the installed release lacks (types, the function set,
// operators), the minor and patch upgrades, and a kwexstore that keeps its geometry in
// PostGIS, which gets the tables and functions the type step prepares and no
// ST_Geometry objects.
//
// The type binds a native library that the PostgreSQL server loads and that is not part
// of this system: where the server refuses the first native function (the library is
// missing, or the administrator may not make functions of language c), the
// installation takes away what it made (release function included), so that the
// instance still asks for an installation.
#include "instance/pg_stgeom.h"

#include <cstdio>
#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_session.h"
#include "instance/pg_install.h"
#include "instance/pg_stgeom_objects.h"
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


// The installed release from the release function: 0 with its text, -471 when there is
// none, or the failure.
int installed_release(DB_INSTANCE* inst, std::string* text) {
  text->clear();
  int rc = db_function_exists(inst, db_systab_name(inst, "st_geometry_release_installed"));
  if (rc != 0) return rc;
  DBCursor cur;
  const std::u16string sql = from_utf8("select " + db_systab_name(inst, "st_geometry_release_installed") + "()");
  if ((rc = cur.prepare(inst, nullptr, sql.c_str())) != 0) return rc;
  if (cur.execute() != 0) return 0;
  char buf[64] = {};
  int ind = 0;
  cur.getString(1, &ind, buf, sizeof buf);
  *text = buf;
  return 0;
}

// What the installed release lacks of the built-in one, compared as one number.
struct Lacks {
  bool full, functions, operators;
};
Lacks lacks_of(const std::string& installed) {
  int major = 0, minor = 0, patch = 0;
  std::sscanf(installed.c_str(), "%d.%d.%d", &major, &minor, &patch);
  Lacks l{};
  l.full = major < kStgeomMajor;
  l.functions = major == kStgeomMajor && minor < kStgeomMinor;
  l.operators = major == kStgeomMajor && minor == kStgeomMinor && patch < kStgeomPatch;
  return l;
}

// Columns of the type or its domains in any table: dropping the type with CASCADE would
// drop them.
int type_columns(DB_INSTANCE* inst, int64_t* count) {
  return db_sql_int64(inst,
                      "SELECT count(*) FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
                      "JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace LEFT JOIN pg_catalog.pg_type b ON "
                      "b.oid = t.typbasetype WHERE n.nspname = '" +
                          std::string(db_admin_schema(inst)) +
                          "' AND a.attnum > 0 AND NOT a.attisdropped AND (t.typname = 'st_geometry' OR b.typname = "
                          "'st_geometry')",
                      count);
}

// The search path the session had before the installation set its own.
struct SavedPath {
  char path[1024] = {};
  bool saved = false;
};

int db_stgeom_set_search_path(StgeomContext& c, SavedPath* saved) {
  if (c.run == db_stgeom_run_primary) saved->saved = db_get_search_path(c.inst, saved->path, sizeof saved->path) == 0;
  const std::string sql = std::string("SET SEARCH_PATH TO ") + db_admin_schema(c.inst);
  int rc = c.run(c.inst, sql, 1, 3);
  if (rc != 0) MUB_print_vyrerr(c.inst->common.log, 1, "Error(%d): SQL_STMT: %s \n", rc, sql.c_str());
  return rc;
}

// The session's own path again: the engine names every object with its schema.
int reset_search_path(StgeomContext& c, const SavedPath& saved) {
  if (c.run != db_stgeom_run_primary) return c.run(c.inst, "RESET SEARCH_PATH", 0, 3);
  if (saved.saved) return db_set_search_path(c.inst, saved.path);
  return db_set_search_path(c.inst, nullptr);
}

// The tables and functions the type needs on an instance without system tables.
int prepare_tables(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (int rc = ensure_table(inst, "COORDINATE_SYSTEMS", "COORDINATE_SYSTEMS", DB_instance_csys_table_exists,
                            DB_instance_csys_table_create, st))
    return rc;
  if (int rc = ensure_table(inst, "SPATIAL_REFERENCES", "SPATIAL_REFERENCE", DB_instance_spatial_ref_table_exists,
                            DB_instance_spatial_ref_table_create, st))
    return rc;
  if (!postgis_kwexstore(inst)) {
    int rc = DB_instance_geocol_table_exists(inst);
    if (rc == QO_TABLE_NOEXIST) {
      if (ensure_table(inst, "GEOMETRY_COLUMNS", "GEOMETRY_COLUMNS", DB_instance_geocol_table_exists,
                       DB_instance_geocol_table_create, st) != 0)
        return QO_FAILURE;
    } else if (rc == QO_VIEW_NOEXIST) {
      log_line(inst, VYR_LOG_INFO, "ST_GEOMETRY_COLUMNS view being created...\n");
      if (int v = DB_instance_geocol_view_create(inst, 0)) {
        MUB_print_vyrerr(inst->common.log, 0, "ERROR in creating ST_GEOMETRY_COLUMNS view.\nError: %d\n", v);
        db_print_dbms_error(inst, 0);
        return QO_FAILURE;
      }
    } else if (rc == QO_INVALID_COLUMN_TYPE) {
      log_line(inst, 0, "Inconsistent data type in GEOMETRY_COLUMNS table.\n");
      return QO_FAILURE;
    } else if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, 0, "Unable to verify the existence of the GEOMETRY_COLUMNS table, error = %d.\n",
                       rc);
      db_print_dbms_error(inst, 0);
      return rc;
    }
  }
  if (int rc = db_install_spatial_ref_functions(inst)) return rc;
  return db_install_coord_sys_functions(inst);
}

// Whatever a failed step made goes again: the functions on the list (the release
// function among them) and, when this run made them, the types with their domains.
int undo(StgeomContext& c, bool types_made, int rc) {
  db_function_list_drop_all(c);
  if (types_made) db_stgeom_drop_types(c);
  return rc;
}

}  // namespace

int db_stgeom_install(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, StgeomRunner run) {
  std::string installed;
  int rc = installed_release(inst, &installed);
  if (rc != 0 && rc != QO_FUNCTION_MISSING) return rc;  // not a missing release: nothing is decided on it
  const Lacks lacks = rc == QO_FUNCTION_MISSING ? Lacks{true, true, true} : lacks_of(installed);
  DB_FUNCTION_LIST* list = nullptr;
  if ((rc = db_function_list_create(kStgeomListCapacity, &list)) != 0) return rc;
  StgeomContext c{inst, run, list};
  struct Free {
    DB_FUNCTION_LIST* l;
    ~Free() { db_function_list_free(l); }
  } keep{list};
  log_line(inst, VYR_LOG_INFO, "ST_GEOMETRY support being installed...\n");
  SavedPath saved;
  if ((rc = db_stgeom_set_search_path(c, &saved)) != 0) return rc;
  RELEASE_RECORD rel{};
  if (DB_instance_get_release(inst, &rel) == 0 && rel.release == -1 && (rc = prepare_tables(inst, st)) != 0) {
    reset_search_path(c, saved);
    return rc;
  }
  if (postgis_kwexstore(inst)) {
    // Geometry is PostGIS's: only stale base functions of a former type go.
    db_stgeom_drop_base_functions(c, 0);
    return reset_search_path(c, saved);
  }
  if (!lacks.full && !lacks.functions && !lacks.operators) return reset_search_path(c, saved);  // current
  bool types_made = false;
  if (lacks.full) {
    int64_t columns = 0;
    if ((rc = type_columns(inst, &columns)) != 0 || columns > 0) {
      if (rc == 0) {
        log_line(inst, 0, "ST_GEOMETRY columns exist: the type is dropped and made again only on a reinstall.\n");
        rc = QO_NAME_IN_USE;
      }
      reset_search_path(c, saved);
      return rc;
    }
  }
  if ((rc = db_stgeom_create_release_function(c)) != 0) {
    reset_search_path(c, saved);
    return undo(c, false, rc);
  }
  if (lacks.full) {
    db_stgeom_drop_base_functions(c, 1);
    types_made = true;
    rc = db_stgeom_create_types(c);
    if (rc == 0) rc = db_stgeom_create_functions(c);
    if (rc == 0) db_stgeom_drop_operators(c, 1);
    if (rc == 0) rc = db_stgeom_create_operators(c);
  } else if (lacks.functions) {
    rc = db_stgeom_create_functions(c);
  } else if (lacks.operators) {
    db_stgeom_drop_operators(c, 1);
    rc = db_stgeom_create_operators(c);
  }
  if (rc != 0) {
    undo(c, types_made, rc);
    reset_search_path(c, saved);
    return rc;
  }
  rc = reset_search_path(c, saved);
  log_line(inst, VYR_LOG_INFO, "ST_GEOMETRY support installed...\n");
  return rc;
}

int db_stgeom_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, int32_t reinstall, StgeomRunner run) {
  if (postgis_kwexstore(inst)) return 0;  // no ST_Geometry to upgrade
  std::string installed;
  int rc = installed_release(inst, &installed);
  if (rc != 0 && rc != QO_FUNCTION_MISSING) {
    log_line(inst, 0, "DB_instance_st_geometry_upgrade prepare error.\n");
    return rc;
  }
  int major = 0, minor = 0, patch = 0;
  std::sscanf(installed.c_str(), "%d.%d.%d", &major, &minor, &patch);
  if (rc == 0 && lacks_of(installed).full == false && lacks_of(installed).functions == false &&
      lacks_of(installed).operators == false) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "ST_GEOMETRY is already at an acceptable release:%s.\n", installed.c_str());
    return 0;
  }
  DB_FUNCTION_LIST* list = nullptr;
  if ((rc = db_function_list_create(kStgeomListCapacity, &list)) != 0) return rc;
  struct Free {
    DB_FUNCTION_LIST* l;
    ~Free() { db_function_list_free(l); }
  } keep{list};
  StgeomContext c{inst, run, list};
  MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "ST_GEOMETRY support being upgraded...\n   Upgrade from release %s to %d.%d.%d \n",
                   installed.c_str(), kStgeomMajor, kStgeomMinor, kStgeomPatch);
  const Lacks lacks = rc == QO_FUNCTION_MISSING ? Lacks{true, true, true} : lacks_of(installed);
  if (lacks.full) {
    if (!reinstall) return 3;  // a major upgrade: only when the administrator asks
    if ((rc = db_stgeom_install(inst, st, run)) != 0) {
      MUB_print_vyrerr(inst->common.log, 0, "Error creating ST_GEOMETRY TYPE and functions:%d.\n", rc);
      return rc;
    }
    return 0;
  }
  if (lacks.functions) {
    db_stgeom_drop_upgrade_functions(c);
    if ((rc = db_stgeom_create_upgrade_functions(c)) != 0) return undo(c, false, rc);
    if ((rc = db_stgeom_create_release_function(c)) != 0) return rc;
    log_line(inst, VYR_LOG_INFO, "ST_GEOMETRY support upgraded...\n");
  }
  if (lacks.operators) {
    db_stgeom_drop_operators(c, 1);
    if ((rc = db_stgeom_create_operators(c)) != 0) return rc;
    if ((rc = db_stgeom_create_release_function(c)) != 0) return rc;
    log_line(inst, VYR_LOG_INFO, "ST_GEOMETRY support upgraded...\n");
  }
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

VYR_EXPORT int DB_instance_st_geometry_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, VYRWCHAR**) {
  if (!inst) return QO_INVALID_POINTER;
  return db_stgeom_install(inst, st, db_stgeom_run_primary);
}

VYR_EXPORT int DB_stgeom_create_schema(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, VYRWCHAR**) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = db_stgeom_install(inst, st, db_stgeom_run_primary)) return rc;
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

VYR_EXPORT int DB_instance_st_geometry_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, int32_t reinstall) {
  if (!inst) return QO_INVALID_POINTER;
  return db_stgeom_upgrade(inst, st, reinstall, db_stgeom_run_primary);
}

}  // extern "C"

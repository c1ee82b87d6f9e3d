// The installation's side of the catalogue tables: every system table created in its
// fixed order, the release table's removal, the tests of TABLE_REGISTRY and
// RASTER_COLUMNS that bring an older layout up to date, and COLUMN_REGISTRY made and
// filled from the registered tables.
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/cli/instance/release_plan.h"
#include "vyr/cli/registry/column_registry_fill.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/system_tables.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int kRascolConstraintDue = -314;
constexpr int32_t kImvViewWidth = 128;
constexpr int32_t kLibraryReleaseLow = 93001;
constexpr int32_t kAcceptHigh = 109999;

void copy_text(VYRWCHAR* out, size_t capacity, std::u16string_view text) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  text.copy(out, n);
  out[n] = 0;
}

int keep_error_and_drop_column_registry(DB_INSTANCE* inst, int rc) {
  const DB_XERR kept = inst->common.xerr;
  db_execute_immediate(inst, u"drop table " + db_make_systab_name(inst, u"VYR_column_registry"), false, 1);
  inst->common.xerr = kept;
  return rc;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_instance_release_table_drop(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = db_make_systab_name(inst, u"VYR_version");
  TableNameParts parts;
  if (int rc = db_parse_table_name(table, db_admin_owner(inst), &parts)) return rc;
  if (db_compare_names(inst, parts.database.c_str(), inst->current_database) != 0) return QO_INVALID_DATABASE;
  return db_execute_immediate(inst, u"drop table " + table, true, 1);
}

// -314 while RASTER_COLUMNS still lets database_name be NULL (its key is of an older form).
int DB_instance_rascol_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = db_make_systab_name(inst, u"VYR_raster_columns");
  int16_t count = 0;
  DB_COLUMN_DEF* columns = nullptr;
  int rc = DB_table_describe_from_dbms(inst, table.c_str(), nullptr, &count, &columns);
  if (rc != 0) return rc;
  for (int16_t i = 0; i < count; ++i)
    if (vyr::core::wequal_nocase(vyr::core::wstr(columns[i].name), u"database_name") && columns[i].nullable)
      rc = kRascolConstraintDue;
  std::free(columns);
  return rc;
}

int DB_instance_rascol_constraint_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = db_make_systab_name(inst, u"VYR_raster_columns");
  int rc = db_execute_immediate(inst, u"ALTER TABLE " + table + u" ALTER COLUMN database_name NVARCHAR(32) NOT NULL",
                                true, 1);
  if (rc != 0) return rc;
  rc = db_execute_immediate(inst, u"ALTER TABLE " + table + u" DROP CONSTRAINT rascol_pk", true, 1);
  if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
  return db_execute_immediate(inst,
                              u"ALTER TABLE " + table +
                                  u" ADD CONSTRAINT rascol_pk PRIMARY KEY (database_name, owner, table_name, "
                                  u"raster_column) " +
                                  db_systab_index_text(st, DB_SYSTAB_B_INDEX_USER) +
                                  db_systab_table_text(st, DB_SYSTAB_B_STORAGE),
                              true, 1);
}

// Also brings an older registry up to date: the wider view-name column, and the rule that
// keeps registrations in their database (a check, or a trigger once several databases
// are registered).
int DB_instance_registry_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    const std::u16string registry = db_make_systab_name(inst, u"VYR_table_registry");
    int32_t width = kImvViewWidth;
    {
      vyr::odbc::CliCursor cursor;
      int rc = cursor.prepareOnPrimary(inst, nullptr, u"SELECT imv_view_name FROM " + registry);
      if (rc != 0) return rc;
      int16_t n = 0;
      DB_COLUMN_DEF* defs = nullptr;
      int32_t* sizes = nullptr;
      if (cursor.getColumnDefs(&n, &defs, &sizes, nullptr) == 0 && n > 0) width = defs[0].size;
      std::free(defs);
      std::free(sizes);
    }
    int rc = 0;
    if (width < kImvViewWidth &&
        (rc = db_execute_immediate(inst, u"ALTER TABLE " + registry + u" ALTER COLUMN imv_view_name NVARCHAR(128) NULL",
                                   true, 1)) != 0)
      return rc;
    int32_t triggers = 0, checks = 0;
    if ((rc = db_fetch_int(inst, u"SELECT COUNT(*) FROM sys.triggers WHERE name = 'table_registry_ins'", &triggers)))
      return rc;
    if (triggers > 0) return 0;
    if ((rc = db_fetch_int(
             inst, u"SELECT COUNT(*) FROM INFORMATION_SCHEMA.CHECK_CONSTRAINTS WHERE CONSTRAINT_NAME = 'registry_chk'",
             &checks)))
      return rc;
    if (checks > 0) return 0;
    int32_t databases = 0;
    if ((rc = db_fetch_int(inst, u"SELECT COUNT(DISTINCT database_name) FROM " + registry, &databases))) return rc;
    if (databases < 2)
      return db_execute_immediate(
          inst, u"ALTER TABLE " + registry + u" ADD CONSTRAINT registry_chk CHECK (database_name = DB_NAME())", true, 1);
    return db_execute_immediate(inst, db_sql_object_text(inst, "table_registry_ins"), true, 1);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_column_registry_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    int32_t level = 0;
    if (int rc = db_get_server_version_level(inst, &level)) return rc;
    const std::u16string foreign_key =
        level > 1 ? u", CONSTRAINT colregistry_fk FOREIGN KEY (table_name, owner, database_name) REFERENCES " +
                        db_make_systab_name(inst, u"VYR_table_registry") +
                        u" (table_name, owner, database_name) ON DELETE CASCADE ON UPDATE CASCADE"
                  : u"";
    int rc = db_create_system_table(inst, {"VYR_column_registry", u"WITH FILLFACTOR=75", true}, st,
                                    {{"foreign_key", foreign_key}});
    if (rc != 0) return rc;
    rc = vyr::cli::column_registry_fill(inst);
    return rc == 0 ? 0 : keep_error_and_drop_column_registry(inst, rc);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_system_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (int rc = db_check_admin_database_conflict(inst)) return rc;
    if (inst->single_database && !inst->schema_name.empty() &&
        db_compare_names(inst, inst->schema_name.c_str(), inst->admin_schema) != 0)
      copy_text(inst->admin_schema, MSS_NAME_LEN, inst->schema_name);
    if (int rc = DB_trans_def_start(inst)) {
      const DB_XERR& x = inst->common.xerr;
      MUB_print_vyrerr(inst->common.log, 0, "DBMS error code: %d\n%U\n%U\n", int(x.dbms_code), x.message, x.text);
      MUB_print_vyrerr(inst->common.log, 0, "ERROR starting default transaction. (%d).\n", rc);
      return rc;
    }
    vyr::common::SystemTablesPlan plan = vyr::cli::library_release_plan(kLibraryReleaseLow, kAcceptHigh);
    // SQL Server keeps neither a coordinate-systems table nor an instances list.
    plan.coordinate_systems_table = false;
    plan.instances_table = false;
    if (int rc = vyr::common::db_system_tables_create(inst, st, plan)) return rc;
    inst->system_tables = 1;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

extern "C" {

// SQL Server keeps no list of instances (its catalogue has no INSTANCES table): the
// set-up's step that adds this instance to the list has nothing to write.
int DB_sp_instances_def_insert(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

}  // extern "C"

extern "C" {

// The states table's older layouts predate this back-end: nothing is left to do.
int DB_instance_states_table_upgrade(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
// SQL Server has no index-organised tables to convert.
int DB_instance_lineages_convert_iot_table(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}

}  // extern "C"

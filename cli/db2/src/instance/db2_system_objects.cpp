// The release table and the server configuration table of the engine's schema, made in
// the installation's unit of work (the installer commits or rolls back the whole), and
// the instance services DB2 answers with a fixed result: it keeps no instances table, no
// collection types and no version constraints.
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_probes.h"
#include "catalog/db2_release.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

// Passing kDb2KeepOpen leaves the grant in the same unit of work as the CREATE TABLE before it, so
// a rollback takes both back together.
int grant_select_to_public(DB_INSTANCE* inst, const std::u16string& table) {
  return db_execute_ddlsql(inst, u"GRANT SELECT ON " + table + u" TO PUBLIC", true, kDb2KeepOpen);
}

// "CREATE TABLE <table> (<columns>)" with the record's checked storage clause.
int create_table(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, const std::u16string& table,
                 std::u16string_view columns) {
  int rc = 0;
  // The clause is built before any SQL is sent, so a storage record that fails its check returns
  // its code here and leaves the schema untouched.
  const std::u16string storage = db_storage_clause(st, DB_SYSTAB_B_STORAGE, &rc);
  if (rc != 0) return rc;
  return db_execute_ddlsql(inst, u"CREATE TABLE " + table + u" (" + std::u16string(columns) + u")" + storage, true,
                           kDb2KeepOpen);
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

// Runs in three steps that depend on each other: make the table, insert the one row that describes
// the release in rel, then open it to readers. A failure at any step returns at once and undoes
// nothing here; the caller's rollback has to do that. st is not tested for null, it goes straight
// to the storage clause.
int DB_instance_release_table_create(DB_INSTANCE* inst, const RELEASE_RECORD* rel, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  const std::u16string table = db_make_system_table_name(inst, SystemTable::kRelease);
  int rc = create_table(inst, st, table,
                        u"MAJOR integer not null,MINOR integer not null,BUGFIX integer not null,DESCRIPTION "
                        u"varchar(96) not null,RELEASE integer not null,VYRSVR_REL_LOW integer not null");
  // These two results are sorted out before the log line below, so neither is written to the log
  // as an ODBC error. Any other failure is logged with its code and reaches the caller as
  // QO_DB_IO_ERROR.
  if (rc == QO_INVALID_PARAM_VALUE) return rc;
  if (rc == QO_TABLE_NOEXIST) return QO_NAME_IN_USE;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_create_release_table() ODBC execute Error(%d).\n",
                     rc);
    return QO_DB_IO_ERROR;
  }
  vyr::odbc::CliCursor insert;
  // The six markers, the six columns named and the 6 given to db_release_params have to change
  // together, in the order db_release_bind fills them.
  rc = insert.prepareWithParams(inst, nullptr,
                                u"INSERT INTO " + table +
                                    u" (major, minor, bugfix, description, release, vyrsvr_rel_low) VALUES (?, ?, ?, ?, "
                                    u"?, ?)",
                                db_release_params(6));
  if (rc == 0) rc = db_release_bind(insert, rel);
  if (rc == 0) rc = insert.execute();
  // An INSERT yields no result rows, so the end-of-rows code from execute counts as success.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    // The error is copied to the instance while the cursor still exists, since insert is destroyed
    // on return.
    db_instance_set_cursor_xerr(inst, insert.lastError());
    return QO_DB_IO_ERROR;
  }
  return grant_select_to_public(inst, table);
}

// Testing for vyrsvr_rel_low checks the layout as well as the name. When the check succeeds the
// grant is sent again, so this test also writes to the unit of work and can fail because of the
// grant.
int DB_instance_release_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = db_make_system_table_name(inst, SystemTable::kRelease);
  if (int rc = db_table_check_columns(inst, u"vyrsvr_rel_low", table)) return rc;
  return grant_select_to_public(inst, table);
}

// Unlike the release table's creator, this one passes creation failures on unchanged and inserts
// no row. The unique constraint allows one row per prop_name, and both value columns may be null.
int DB_instance_svr_config_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = db_make_system_table_name(inst, SystemTable::kServerConfig);
  const int rc = create_table(inst, st, table,
                              u"prop_name VARCHAR(32) NOT NULL, char_prop_value VARCHAR(512), num_prop_value "
                              u"INTEGER, CONSTRAINT server_config_uk UNIQUE (prop_name)");
  if (rc != 0) return rc;
  return grant_select_to_public(inst, table);
}

int DB_instance_svr_config_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return db_table_check_columns(inst, u"prop_name", db_make_system_table_name(inst, SystemTable::kServerConfig));
}

// The copy is bounded by kUserLen and not by the real size of the buffer, so the caller must
// supply room for at least that many characters.
int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  vyr::core::wcopy(name, kUserLen, kAdminSchema);
  return 0;
}

int DB_instance_has_dbs_tables(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_instances_table_exists(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
// The scan ends on its first call and leaves the caller's DB_INSTANCE_INFO unwritten, so its
// contents must not be read.
int DB_instance_scan(DB_INSTANCE* inst, int32_t, DB_INSTANCE_INFO*) { return inst ? QO_NO_MORE_ROWS : QO_INVALID_POINTER; }
int DB_sp_instances_def_insert(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_sp_instances_def_delete(DB_INSTANCE* inst, int32_t) { return inst ? 0 : QO_INVALID_POINTER; }
// Answers 1 where its neighbours answer 0, so a caller has to tell 1 from QO_INVALID_POINTER and
// cannot treat every nonzero result as a failure.
int DB_instance_instancename_exists(DB_INSTANCE* inst) { return inst ? 1 : QO_INVALID_POINTER; }
int DB_instance_system_multiset_create(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_system_multiset_exists(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_instances_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
// Returns QO_FUNCTION_NOT_SUPPORTED and not 0, so a caller cannot take the constraints to be in
// force.
int DB_instance_enforce_version_constraints(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) {
  return inst ? QO_FUNCTION_NOT_SUPPORTED : QO_INVALID_POINTER;
}
int DB_instance_disable_version_constraints(DB_INSTANCE* inst) {
  return inst ? QO_FUNCTION_NOT_SUPPORTED : QO_INVALID_POINTER;
}

}  // extern "C"

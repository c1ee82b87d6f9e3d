#include "instance/db2_routines.h"

#include <map>
#include <string>

#include "catalog/db2_install_form.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_probes.h"
#include "catalog/db2_sql_texts.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "instance/db2_install_objects.h"
#include "instance/db2_routine_groups.h"
#include "shared_state/db2_sequences.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/sql_resources.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

int drop(DB_INSTANCE* inst, const std::u16string& name, bool function) {
  return db_execute_ddlsql(inst, (function ? u"DROP FUNCTION " : u"DROP PROCEDURE ") + db_make_vyr_object_name(name),
                           false, kDb2KeepOpen);
}

// The GUID function over the Java archive: without the archive it is not made, and the
// functions' installation goes on.
int create_guid_function(DB_INSTANCE* inst, std::vector<std::u16string>* created) {
  if (db_install_java_archive(inst) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "WARNING: retrieve_GUID is not created without its archive.\n");
    return 0;
  }
  return db_create_routine_group(inst, {{{"retrieve_GUID", true}}, {}}, created);
}

// The Spatial Extender's procedures that the engine's users call through it, each
// authorized for them once. Written on the administrator's installation path only.
constexpr const char16_t* kSpatialProcedures[] = {
    u"ST_ALTER_COORDSYS", u"ST_ALTER_SRS", u"ST_CREATE_COORDSYS", u"ST_CREATE_SRS",
    u"ST_DROP_COORDSYS",  u"ST_DROP_SRS",  u"ST_REGISTER_SPATIAL_COLUMN", u"ST_UNREGISTER_SPATIAL_COLUMN",
};

int authorize_spatial_procedures(DB_INSTANCE* inst) {
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 320}};
  for (const char16_t* procedure : kSpatialProcedures) {
    int64_t count = 0;
    if (int rc = db_catalog_count(
            inst, u"SELECT COUNT(*) FROM DB2GSE.GSE_AUTHORIZATION WHERE user_name = ? AND procedure_name = ?",
            {u"PUBLIC", procedure}, &count))
      return rc;
    if (count > 0) continue;
    vyr::odbc::CliCursor insert;
    int rc = insert.prepareWithParams(
        inst, nullptr, u"INSERT INTO DB2GSE.GSE_AUTHORIZATION (user_name, procedure_name) VALUES (?, ?)", params);
    if (rc == 0) rc = insert.setWString(1, 0, u"PUBLIC");
    if (rc == 0) rc = insert.setWString(2, 0, procedure);
    if (rc == 0) rc = insert.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    // Written meanwhile by another installation: what was asked for holds.
    if (rc != 0 && std::string(insert.lastError().sqlstate).rfind("23505", 0) == 0) rc = 0;
    if (rc != 0) {
      db_instance_set_cursor_xerr(inst, insert.lastError());
      return rc;
    }
  }
  return 0;
}

constexpr int32_t kFunctionsRevision = 27;

// The row of METADATA that records the installed functions' revision and build date,
// written or brought up to date in the installation's unit of work. Its failures are
// silent: the functions' check then asks for another installation run.
void write_functions_version(DB_INSTANCE* inst) {
  const std::u16string metadata = db_make_system_table_name(inst, SystemTable::kMetadata);
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}};
  int64_t record = -1;
  {
    vyr::odbc::CliCursor st;
    int rc = calls.prepare(st, inst, u"SELECT record_id FROM " + metadata + u" WHERE object_name = ? AND property = ?",
                           names, false);
    if (rc == 0) rc = calls.set_text(st, 1, kFunctionsVersionObject);
    if (rc == 0) rc = calls.set_text(st, 2, kFunctionsVersionProperty);
    if (rc == 0) rc = st.execute();
    bool null = false;
    if (rc == 0) rc = calls.int64(st, 1, &null, &record);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return;
    if (rc == QO_NO_MORE_ROWS || null) record = -1;
  }
  char suffix[DB_REV_LEN] = {}, date[DB_REV_LEN] = {}, build[DB_REV_LEN] = {}, release[DB_REV_LEN] = {};
  DB_dbms_get_rev(suffix, date, build, release);
  date[DB_REV_LEN - 1] = 0;
  const std::u16string value =
      vyr::core::widen("Revision: " + std::to_string(kFunctionsRevision) + ", Date: " + std::string(date));
  vyr::odbc::CliCursor st;
  if (record >= 0) {
    const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 255}, {DB_CT_INT64, 8}};
    int rc = calls.prepare(st, inst,
                           u"UPDATE " + metadata +
                               u" SET prop_value = ?, creation_date = CURRENT TIMESTAMP WHERE record_id = ?",
                           params, false);
    if (rc == 0) rc = calls.set_text(st, 1, value);
    if (rc == 0) rc = st.setInt64(2, 0, record);
    if (rc == 0) (void)st.execute();
    return;
  }
  // A new row takes its id from the metadata sequence; without it no row is written now.
  const int next = db_sequence_get_next(inst, kMetadataIdSequence, &record);
  if (next == QO_SEQUENCE_NOEXIST && kInstallMakesMetadataSequence) {
    int64_t largest = 0;
    if (db_table_get_max_id(inst, metadata, u"record_id", &largest) == 0)
      (void)db_sequence_create(inst, kMetadataIdSequence, largest + 1, 1, INT64_MAX, false, 1);
  }
  if (next != 0) return;
  const vyr::common::CursorParam params[] = {{DB_CT_INT64, 8},      {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32},
                                             {DB_CT_NSTRING, 32},   {DB_CT_INTEGER, 4},   {DB_CT_NSTRING, 32},
                                             {DB_CT_NSTRING, 32},   {DB_CT_NSTRING, 255}};
  int rc = calls.prepare(st, inst,
                         u"INSERT INTO " + metadata +
                             u" (record_id, object_name, object_database, object_owner, object_type, class_name, "
                             u"property, prop_value, creation_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, CURRENT TIMESTAMP)",
                         params, false);
  if (rc == 0) rc = st.setInt64(1, 0, record);
  if (rc == 0) rc = calls.set_text(st, 2, kFunctionsVersionObject);
  if (rc == 0) rc = calls.set_text(st, 3, vyr::core::wstr(inst->database));
  if (rc == 0) rc = calls.set_text(st, 4, kAdminSchema);
  if (rc == 0) rc = st.setInt(5, 0, 2);
  if (rc == 0) rc = calls.set_text(st, 6, u"VYR internal");
  if (rc == 0) rc = calls.set_text(st, 7, kFunctionsVersionProperty);
  if (rc == 0) rc = calls.set_text(st, 8, value);
  if (rc == 0) (void)st.execute();
}

// After a failure where each procedure was committed on its own: the failed one's open
// work rolled back (an earlier release's procedure of that name stays), then what this
// run made dropped by qualified name, each drop committed. The failure's error is kept.
void undo_run(DB_INSTANCE* inst, const std::vector<std::u16string>& made) {
  const DB_XERR kept = inst->common.xerr;
  (void)db_rollback_ddlsql(inst);
  for (const std::u16string& name : made) {
    (void)drop(inst, name, false);
    (void)db_commit_ddlsql(inst);
  }
  inst->common.xerr = kept;
}

}  // namespace

std::u16string db_routine_text(const char* resource) {
  std::u16string text = db_sql_text(resource);
  vyr::common::sql_resource_fill(&text, u"release", vyr::core::widen(std::to_string(kProcedureSetRelease)));
  // A procedure's language clause carries the options this DBMS asks for, unless its text
  // gives them already.
  static const std::u16string language = u") LANGUAGE SQL ";
  const size_t at = text.find(language);
  if (text.rfind(u"CREATE PROCEDURE ", 0) == 0 && at != std::u16string::npos &&
      text.find(kRoutineOptions) == std::u16string::npos)
    text.replace(at, language.size(), u") " + std::u16string(kRoutineOptions) + u" ");
  return text;
}

std::vector<std::string> db_routine_resource_names() {
  std::vector<std::string> names;
  for (const auto& [name, text] : db_sql_texts()) names.push_back(name);
  return names;
}

int db_create_routine_group(DB_INSTANCE* inst, const Db2RoutineGroup& group, std::vector<std::u16string>* created) {
  // Committed one by one, a routine is dropped in its own commit, so a failure never
  // leaves one dropped and not made again.
  if (!kInstallCommitsEach)
    for (const Db2Routine& r : group.routines) (void)drop(inst, vyr::core::widen(r.resource), r.function);
  for (const char16_t* retired : group.retired) (void)drop(inst, retired, false);
  for (const Db2Routine& r : group.routines) {
    if (kInstallCommitsEach) (void)drop(inst, vyr::core::widen(r.resource), r.function);
    const std::u16string text = db_routine_text(r.resource);
    if (text.empty()) return QO_INVALID_PARAM_VALUE;
    if (int rc = db_execute_ddlsql(inst, text, true, kDb2KeepOpen)) return rc;
    const std::u16string name = db_make_vyr_object_name(vyr::core::widen(r.resource));
    if (!r.internal) {
      const int rc = db_execute_ddlsql(
          inst, (r.function ? u"GRANT EXECUTE ON FUNCTION " : u"GRANT EXECUTE ON PROCEDURE ") + name + u" TO PUBLIC",
          true, kDb2KeepOpen);
      if (rc != 0) return QO_DB_IO_ERROR;
    }
    if (kInstallCommitsEach)
      if (int rc = db_commit_ddlsql(inst)) return rc;
    if (created) created->push_back(vyr::core::widen(r.resource));
  }
  return 0;
}

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_instance_stored_procedures_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // The groups in the installation's order.
  int rc = 0;
  std::vector<std::u16string> made;
  try {
    for (const Db2RoutineGroup& g : db_stored_procedure_groups())
      if ((rc = db_create_routine_group(inst, g, &made)) != 0) break;
    if (rc == 0 && kInstallAuthorizesSpatial) rc = authorize_spatial_procedures(inst);
    if (rc == 0) write_functions_version(inst);
  } catch (...) {
    // Out of memory part-way: undone as any other failure.
    rc = QO_OUT_OF_MEMORY;
  }
  if (rc != 0 && kInstallCommitsEach) {
    undo_run(inst, made);
    return rc;
  }
  return db_ddl_unit_end(inst, rc);
}

int DB_instance_functions_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  if (!kInstallFunctions) return 0;
  db_instance_xerr_clear(inst);
  (void)db_create_global_variables(inst);
  // The version functions read the global variables; the GUID function comes last.
  int rc = db_create_routine_group(inst, db_version_function_group(), nullptr);
  if (rc == 0) rc = create_guid_function(inst, nullptr);
  return db_ddl_unit_end(inst, rc);
}

}  // extern "C"

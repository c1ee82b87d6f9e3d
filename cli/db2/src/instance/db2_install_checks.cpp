// Whether the installation must (re)create the engine's procedures and functions: the
// release the procedures' release routine answers, and the functions present with the
// revision their METADATA row records. The checks change nothing: any client can reach
// the procedures' one.
#include <cstdio>
#include <string>

#include "catalog/db2_install_form.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_routine_checks.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

// The releases from which the installed routines are current.
constexpr int32_t kProceduresRelease = 90;
constexpr int32_t kFunctionsRevision = 27;

// The revision the functions-version row of METADATA records ("Revision: <n>, ..."):
// 0 when there is no such row.
int functions_revision(DB_INSTANCE* inst, int32_t* revision) {
  *revision = 0;
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}};
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst,
                         u"SELECT prop_value FROM " + db_make_system_table_name(inst, SystemTable::kMetadata) +
                             u" WHERE object_name = ? AND property = ?",
                         params, false);
  if (rc == 0) rc = calls.set_text(st, 1, kFunctionsVersionObject);
  if (rc == 0) rc = calls.set_text(st, 2, kFunctionsVersionProperty);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  std::u16string value;
  bool null = false;
  if (rc == 0) rc = calls.text(st, 1, &null, &value);
  if (rc != 0) return rc;
  int n = 0;
  if (!null && std::sscanf(vyr::core::narrow(value).c_str(), "Revision: %d,", &n) == 1) *revision = n;
  return 0;
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_instance_stored_procedures_exists(DB_INSTANCE* inst, void* check) {
  if (!inst) return QO_INVALID_POINTER;
  if (!check || *static_cast<const int32_t*>(check) == 0) return 0;
  // Procedures no release makes any more go first (absent ones are no failure).
  for (const char16_t* obsolete : kObsoleteProcedures)
    (void)db_execute_ddlsql(inst, u"DROP PROCEDURE " + db_make_vyr_object_name(obsolete), false, kDb2KeepOpen);
  int32_t release = 0;
  if (db_routine_release(inst, u"vyr_release_proc", "Error retrieving stored procedure release level: %d\n",
                         &release) != 0)
    return 1;
  return release < kProceduresRelease ? 1 : 0;
}

int DB_instance_functions_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!kInstallFunctions) return 0;
  db_instance_xerr_clear(inst);
  int64_t count = 0;
  if (int rc = db_routine_count(inst, {"getappid"}, {}, &count)) return rc;
  if (count == 1) {
    // Functions of an older release: dropped here, made again by the installation.
    for (const char16_t* name : {u"vyr_v_is_writable", u"vyr_current_state", u"getappid"})
      (void)db_execute_ddlsql(inst, u"DROP FUNCTION " + db_make_vyr_object_name(name), false, 2);
    return 1;
  }
  if (int rc = db_routine_count(
          inst, {"vyr_v_is_writable", "vyr_v_not_default", "vyr_current_state", "check_mv_release", "retrieve_GUID"},
          {}, &count))
    return rc;
  if (count != 5) return 1;
  int32_t revision = 0;
  if (functions_revision(inst, &revision) != 0 || revision < kFunctionsRevision) return 1;
  return 0;
}

}  // extern "C"

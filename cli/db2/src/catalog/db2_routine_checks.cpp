/*
 * Decides whether the installed utility routines are complete and recent enough. The check first
 * counts the expected names in DB2's catalogue and, only when the count is exact, calls the
 * release procedure, which is itself one of the names counted. Failure to count is returned as an
 * error, while a wrong count, a failed release call or an old release all give 1.
 */
#include "catalog/db2_routine_checks.h"

#include <string>

#include "catalog/db2_install_form.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

// The names as the catalogue keeps them, as one IN list of literals (the names are the
// engine's own).
std::u16string in_list(std::initializer_list<const char*> names) {
  // Only a to z are raised, independent of locale: get_extent and next_rowid become 'GET_EXTENT',
  // 'NEXT_ROWID'. Quotes inside a name are not doubled, so names must hold none; an empty list
  // gives empty text, which does not make a valid IN ().
  std::u16string list;
  for (const char* n : names) {
    std::u16string upper = vyr::core::widen(n);
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    list += (list.empty() ? u"'" : u", '") + upper + u"'";
  }
  return list;
}

}  // namespace

// The failure text is a printf format that receives the return code as its one argument, so it
// needs exactly one %d.
int db_routine_release(DB_INSTANCE* inst, const char16_t* procedure, const char* failure, int32_t* release) {
  *release = 0;
  const vyr::common::CursorParam param[] = {{DB_CT_INTEGER, 4, vyr::common::ParamDirection::kOutput}};
  vyr::odbc::CliCursor st;
  int rc = st.prepareCall(inst, nullptr, u"CALL " + db_make_vyr_object_name(procedure) + u"(?)", param, false,
                          vyr::common::CursorRole::kAutonomous);
  // A prepare failure goes back with its own code and unlogged; only a failed execution is logged
  // and turned into QO_DB_IO_ERROR.
  if (rc != 0) return rc;
  rc = st.execute();
  // The answer comes in the output parameter, so a call that yields no rows has still succeeded.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failure, rc);
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  bool null = false;
  (void)st.getParamInt(1, release, &null);
  if (null) *release = 0;
  return st.commit();
}

int db_routine_count(DB_INSTANCE* inst, std::initializer_list<const char*> functions,
                     std::initializer_list<const char*> procedures, int64_t* count) {
  const std::u16string schema = u"'" + std::u16string(kAdminSchema) + u"'";
  const std::u16string of_functions =
      u" FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = " + schema + u" AND FUNCNAME IN (" + in_list(functions) + u")";
  // UNION ALL keeps both counts even when they are equal; a plain UNION would merge 6 and 6 into
  // one row and sum to 6. Without procedures the second half is dropped, but the function list
  // must have at least one name.
  const std::u16string sql =
      procedures.size() == 0
          ? u"SELECT COUNT(*)" + of_functions
          : u"SELECT SUM(n) FROM (SELECT COUNT(*) AS n" + of_functions +
                u" UNION ALL SELECT COUNT(*) AS n FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA = " + schema +
                u" AND PROCNAME IN (" + in_list(procedures) + u")) t";
  const int rc = db2_primary_calls().fetch_int64(inst, sql, count);
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return 0;
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_kwx_util_functions_exists(DB_INSTANCE* inst) {
  // A build that installs no functions has nothing to check and answers 0, even for a null
  // instance.
  if (!kInstallFunctions) return 0;
  if (!inst) return QO_INVALID_POINTER;
  int64_t count = 0;
  if (int rc = db_routine_count(inst,
                                {"rowid_name", "is_versioned", "version_view_name", "is_simple", "is_replicated",
                                 "globalid_name", "next_globalid", "is_kwexstore", "geometry_column_type",
                                 "archive_view_name", "is_archive_enabled"},
                                {"kwx_util_rel_proc", "next_rowid", "geometry_columns", "geometry_type",
                                 "spatial_ref_info", "get_extent"},
                                &count))
    return rc;
  // Eleven functions and six procedures make 17. The count is of catalogue rows, and more than 17
  // fails as well as fewer, so this number must change together with the lists above.
  if (count != 17) return 1;
  int32_t release = 0;
  if (db_routine_release(inst, u"kwx_util_rel_proc", "Error retrieving KWX UTIL release level: %d\n", &release) != 0)
    return 1;
  // Release 7 is the lowest accepted: 6, or the 0 that a NULL output becomes, gives 1.
  return release < 7 ? 1 : 0;
}

}  // extern "C"

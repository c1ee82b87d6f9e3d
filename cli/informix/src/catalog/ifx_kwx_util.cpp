// The kwx_util functions: present when all five are under vyr and the release function
// answers 2 or more; made again all five, each granted to every login, a failed run
// dropping what it made by the names it made them under.
#include "catalog/ifx_kwx_util.h"

#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_routine_texts.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_single_values.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/common/sql_resources.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

// The true argument asks for the database form, so with current database stores the name
// is_versioned becomes stores:vyr.is_versioned.
std::u16string function_name(DB_INSTANCE* inst, const char* name) {
  return db_make_vyr_object_name(inst, vyr::core::widen(name), true);
}

int S_get_kwx_util_release(DB_INSTANCE* inst, int32_t* release) {
  return db_routine_release(inst, function_name(inst, "kwx_util_rel_proc"), "Error retrieving KWX UTIL release level: %d\n",
                            release);
}

// The run's functions dropped again; the failure's error stays the instance's.
void drop_created(DB_INSTANCE* inst, const std::vector<std::u16string>& created) {
  // Copied before the DROPs, which run on the same instance and may overwrite it, and put back
  // after the last one. Their return codes are ignored, so one failed DROP does not keep the next
  // from being tried.
  const DB_XERR kept = inst->common.xerr;
  for (const std::u16string& name : created) db_execute_ddlsql(inst, u"DROP FUNCTION " + name, kRecord, kCommit);
  inst->common.xerr = kept;
}

// Drops all the functions first and then makes them one by one in list order; the first error ends
// the run and is what the caller gets back.
int S_create_kwx_util_functions(DB_INSTANCE* inst) {
  // A function that is not there is no failure of its DROP.
  for (const char* name : db_kwx_util_function_names())
    db_execute_ddlsql(inst, u"DROP FUNCTION " + function_name(inst, name), false, kKeepOpen);
  std::vector<std::u16string> created;
  for (const char* name : db_kwx_util_function_names()) {
    const std::u16string qualified = function_name(inst, name);
    const auto found = db_routine_texts().find(name);
    // Stands as the answer when db_routine_texts has no text for the name, so a name added to the
    // list without its text fails the run.
    int rc = QO_INVALID_PARAM_VALUE;
    if (found != db_routine_texts().end()) {
      std::u16string text = vyr::core::widen(found->second);
      vyr::common::sql_resource_fill(&text, u"routine", qualified);
      // The number written into the text is the same constant DB_kwx_util_functions_exists
      // compares with, so raising kKwxUtilRelease makes functions installed earlier count as out
      // of date.
      vyr::common::sql_resource_fill(&text, u"kwx_release", vyr::core::widen(std::to_string(kKwxUtilRelease)));
      rc = db_execute_ddlsql(inst, text, kRecord, kKeepOpen);
    }
    if (rc == 0) rc = grant_execute(inst, qualified);
    if (rc != 0) {
      drop_created(inst, created);
      return rc;
    }
    created.push_back(qualified);
  }
  return 0;
}

}  // namespace

// The creation, the drop and the existence check all walk this one list. It must not be empty,
// since the check reads names[0], and each entry must also be a key of db_routine_texts.
const std::vector<const char*>& db_kwx_util_function_names() {
  static const std::vector<const char*> names = {"kwx_util_rel_proc", "version_view_name", "is_versioned",
                                                 "archive_view_name", "is_archive_enabled"};
  return names;
}

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

// Answers 0 when the functions are present and recent enough, 1 when they need to be made again,
// and another code when the count could not be read.
int DB_kwx_util_functions_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::vector<const char*>& names = db_kwx_util_function_names();
  std::u16string sql = u" SELECT COUNT(*)  FROM informix.sysprocedures  WHERE owner = 'vyr'  AND procname IN ('" +
                       vyr::core::widen(names[0]) + u"'";
  for (size_t i = 1; i < names.size(); ++i) sql += u", '" + vyr::core::widen(names[i]) + u"'";
  sql += u")";
  int32_t count = 0;
  if (int rc = db_fetch_int(inst, sql, &count)) return rc;
  // The count must match exactly: with five names, four rows or six both answer 1.
  if (count != int32_t(names.size())) return 1;
  int32_t release = 0;
  // A release that cannot be read is answered as 1, not as an error, so the caller sees functions
  // to be made again.
  if (S_get_kwx_util_release(inst, &release) != 0) return 1;
  return release >= kKwxUtilRelease ? 0 : 1;
}

int DB_kwx_util_functions_create(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (int rc = DB_trans_updt_start(inst)) return rc;
    if (int rc = S_create_kwx_util_functions(inst)) return rc;
    // Commits on the primary connection, reached only after every function was made and granted.
    if (!SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, true))) return QO_DB_IO_ERROR;
    return 0;
  } catch (...) {
    // Whatever was thrown stops here, so that no exception leaves a function with C linkage.
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

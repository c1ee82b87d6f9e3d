// One value read by a query of its own, and the plan trace switch.
#include "connection/ifx_single_values.h"

#include <string>

#include "connection/ifx_cli_profile.h"
#include "connection/ifx_statement.h"
#include "vyr/cli/connection/plan_trace.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

template <typename T, typename Read>
int fetch_one(DB_INSTANCE* inst, std::u16string_view sql, T* value, Read read) {
  if (!inst || !value) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  vyr::odbc::CliCursor cursor;
  int rc = db_cli_prepare_stmt(inst, &cursor, sql);
  // The execution reads the first row.
  if (rc == 0) rc = cursor.executeQuery();
  int ind = 0;
  T v{};
  if (rc == 0) rc = read(cursor, &ind, &v);
  if (rc == 0) {
    *value = ind == 0 ? v : T{};
    return 0;
  }
  if (rc != QO_NO_MORE_ROWS) db_cli_set_instance_xerr(inst, cursor.lastError());
  return rc;
}

}  // namespace

int db_fetch_int(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value) {
  return fetch_one(inst, sql, value,
                   [](vyr::odbc::CliCursor& c, int* ind, int32_t* v) { return c.getInt(1, ind, v); });
}

int db_fetch_int64(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value) {
  return fetch_one(inst, sql, value,
                   [](vyr::odbc::CliCursor& c, int* ind, int64_t* v) { return c.getInt64(1, ind, v); });
}

int db_analyze_sql(DB_INSTANCE* inst, bool on) {
  static const vyr::cli::PlanTraceTexts kTexts{u"SET EXPLAIN ON", u"SET EXPLAIN OFF", db_cli_set_instance_xerr};
  return vyr::cli::db_analyze_sql(inst, on, kTexts);
}

}  // namespace vyr::informix

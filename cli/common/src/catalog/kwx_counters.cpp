/*
 * Reads the modification counters kept per table name, for one table or for all of them. The
 * caller names the counter table, which is joined into the SQL because an identifier cannot be a
 * parameter. Exceptions, such as a failed string allocation, are turned into QO_OUT_OF_MEMORY and
 * do not leave these functions.
 */
#include "vyr/cli/catalog/kwx_counters.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/backend/table_catalog.h"
#include "vyr/common/kwx_timestamps.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

int db_kwxtable_get_timestamp(DB_INSTANCE* inst, std::u16string_view counters, const VYRWCHAR* table,
                              uint32_t* counter) {
  if (!inst || !table || !counter) return QO_INVALID_POINTER;
  try {
    const std::u16string sql = u"SELECT last_modified_count FROM " + std::u16string(counters) + u" WHERE table_name = ?";
    const int32_t pairs[] = {DB_CT_NSTRING, DB_KWX_TABLE_NAME_LEN};
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareWithParams(inst, nullptr, sql, 1, pairs);
    // The name is bound as given: the database's collation decides how case matches.
    if (rc == 0) rc = cursor.setWString(1, 0, table);
    if (rc != 0) return rc;
    rc = cursor.execute();
    // The execute fetches the first row too, so no rows means the table has no counter entry. That
    // is told apart from an entry whose counter is null, which succeeds with 0.
    if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
    if (rc != 0) {
      MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "Error in DB_kwxtable_get_timestamp(), SQL: %U\n", sql.c_str());
      return rc;
    }
    *counter = 0;
    int null = 0;
    uint32_t value = 0;
    if ((rc = cursor.getUInt(1, &null, &value)) != 0) return rc;
    if (!null) *counter = value;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_kwxtable_get_timestamp_list(DB_INSTANCE* inst, std::u16string_view counters, DB_KWX_TABLE_TIMESTAMP** list,
                                   int32_t* count) {
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    const std::u16string sql = u"SELECT table_name, last_modified_count FROM " + std::u16string(counters);
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareAndExecuteRowset(inst, nullptr, sql, vyr::odbc::kCursorDefault, 100);
    // rc goes in untested, so the collector deals with a failed execute as well as with the rows.
    // The lambda holds the cursor by reference and may be called only while the cursor exists.
    return vyr::common::db_kwx_timestamps_collect(
        cursor, rc, [&](int* null, uint32_t* value) { return cursor.getUInt(2, null, value); }, list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli

/*
 * Collects all the row ids before the first row is changed, then hands them one by one to the
 * caller's function. The set-up marks the update as row by row and makes the XML state that the
 * later row calls use.
 */
#include "stream/db2_update_each_row.h"

#include <vector>

#include "connection/db2_errors.h"
#include "stream/db2_stream_xml.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {
constexpr int32_t kIdBlock = 100;
}

int db_update_each_row_init(DB_STREAM* s, const DB_REGINFO& reg, const std::vector<std::u16string>& columns,
                            const std::u16string& target, const std::u16string& rowid, bool* each_row,
                            std::u16string* key) {
  if (rowid.empty()) return QO_FUNCTION_NOT_SUPPORTED;
  *each_row = true;
  *key = rowid;
  return db_stream_xml_update_set_up(s, &reg, columns, target, rowid);
}

int db_update_each_row(DB_STREAM* s, const std::u16string& target, const std::u16string& rowid,
                       const std::u16string& where, const std::u16string& restriction,
                       const std::function<int()>& before, const std::function<int(int64_t id)>& row) {
  if (rowid.empty()) return QO_NO_VYR_ROWID_COLUMN;
  DB_INSTANCE* inst = s->common.instance;
  std::u16string sql = u"SELECT " + rowid + u" FROM " + target;
  if (!where.empty()) sql += u" WHERE (" + where + u")";
  sql += restriction + u" FOR UPDATE";
  std::vector<int64_t> ids;
  {
    vyr::odbc::CliCursor c;
    int rc = c.prepareOnPrimary(inst, s, sql);
    if (rc == 0) rc = c.executeRowset(kIdBlock);
    rc = vyr::common::db_fetch_ids_checked(c, rc, &ids, true);
    // QO_NO_MORE_ROWS is the one good end, as it says the read reached the last id; after any
    // other code the list may be incomplete, so no row is touched.
    if (rc != QO_NO_MORE_ROWS) {
      db_cli_set_stream_xerr(s, db_cli_record(c.lastError(), -1));
      return rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST || rc == QO_NO_PERMISSIONS ? rc : QO_DB_IO_ERROR;
    }
  }
  if (int rc = before()) return rc;
  bool updated = false;
  for (int64_t id : ids) {
    const int rc = row(id);
    if (rc == QO_NO_ROWS_UPDATED) continue;
    if (rc != 0) return rc;
    updated = true;
  }
  // For ids 4, 7 and 9 with only 7 passed over the result is 0; with all three passed over, or no
  // ids found, it is QO_NO_ROWS_UPDATED.
  return updated ? 0 : QO_NO_ROWS_UPDATED;
}

}  // namespace vyr::db2

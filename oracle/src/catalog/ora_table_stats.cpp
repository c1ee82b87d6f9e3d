/*
 * Runs DBMS_STATS on a table, either unconditionally or after ALL_TABLES shows that it has no
 * analysis date. In both functions each step runs only while rc is 0, so the first failure decides
 * the answer.
 */
#include "catalog/ora_table_stats.h"

#include "catalog/ora_names.h"
#include "statement/ora_cursor.h"
#include "vyr/errors.h"

namespace vyr::ora {

int db_table_gather_stats(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;");
  if (rc == 0) rc = c.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, table.c_str());
  if (rc == 0) rc = c.execute();
  // Prefers Oracle's own error number and falls back to the cursor's code when none was recorded.
  return rc == 0 ? 0 : (c.lastError().native ? int(c.lastError().native) : rc);
}

int db_table_analyze_if_needed(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table) {
  // ALL_TABLES holds names without quotes and the query compares them exactly.
  const std::u16string bare_owner = db_strip_identifier_quotes(owner), bare = db_strip_identifier_quotes(table);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT last_analyzed FROM ALL_TABLES WHERE owner = :owner AND table_name = :table_name");
  if (rc == 0) rc = c.setWString(1, 0, bare_owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, bare.c_str());
  if (rc == 0) rc = c.execute();
  // The table is not listed for this user, which counts as nothing to do.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return QO_DB_IO_ERROR;
  VYRWCHAR when[64] = {};
  int ind = 0;
  if (c.getWString(1, &ind, when, 64) != 0) return QO_DB_IO_ERROR;
  c.close();
  // Analysed once: the table is left alone, so repeated conversions stay cheap.
  if (ind != vyr::common::kCursorNull) return 0;
  return db_table_gather_stats(inst, bare_owner, bare);
}

}  // namespace vyr::ora

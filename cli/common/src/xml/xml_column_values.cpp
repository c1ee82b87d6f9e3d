/*
 * Tells whether an XML column is still empty by counting its non-null values in the business table
 * and, when there is one, the adds table; it returns 0 only if each count is zero.
 */
#include "vyr/cli/xml/xml_column_values.h"

#include "vyr/common/cursor_ids.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

int xml_column_holds_no_values(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                               const std::u16string& column,
                               void (*set_error)(DB_INSTANCE* inst, const vyr::common::CursorError& error)) {
  // UNION merges equal counts, which does not change the answer: 0 and 0 give one row of 0, while
  // 0 and 3 give two rows and the 3 yields QO_XML_COLUMN_HAS_VALUES.
  const std::u16string sql = !adds.empty()
                                 ? u"SELECT COUNT(*) FROM " + adds + u" WHERE " + column +
                                       u" IS NOT NULL UNION SELECT COUNT(*) FROM " + business + u" WHERE " + column +
                                       u" IS NOT NULL "
                                 : u"SELECT COUNT(*) FROM " + business + u" WHERE " + column + u" IS NOT NULL";
  vyr::odbc::CliCursor c;
  int rc = c.prepareOnPrimary(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  rc = vyr::common::db_each_first_column<int32_t>(
      c, rc, [](bool, int32_t count) { return count != 0 ? QO_XML_COLUMN_HAS_VALUES : 0; });
  if (rc == QO_XML_COLUMN_HAS_VALUES) return rc;
  if (rc == QO_NO_MORE_ROWS) return 0;
  set_error(inst, c.lastError());
  return rc;
}

}  // namespace vyr::cli

// The identity column of a table, as Oracle's catalogue names it (12.1 on).
#include "catalog/ora_identity_column.h"

#include <string>

#include "catalog/ora_names.h"
#include "statement/ora_cursor.h"
#include "vyr/errors.h"

namespace vyr::ora {

int db_table_get_identity_column(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table, std::u16string* column,
                                 int32_t* found) {
  *found = 0;
  column->clear();
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name "
                     u"AND identity_column = :id_col");
  // The catalogue stores names without their quotes, so a name bound with them would match no row.
  const std::u16string o = db_strip_identifier_quotes(owner), t = db_strip_identifier_quotes(table);
  if (rc == 0) rc = c.setWString(1, 0, o.c_str());
  if (rc == 0) rc = c.setWString(2, 0, t.c_str());
  if (rc == 0) rc = c.setWString(3, 0, u"YES");
  if (rc == 0) rc = c.execute();
  // execute() also brings the first row, which is why no fetch precedes the read below. No row is
  // a normal answer: success with *found still 0 and *column empty.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return QO_DB_IO_ERROR;
  // Room for 128 units and the terminator. The outputs are set only after this read succeeds, so a
  // failure leaves *found 0.
  VYRWCHAR name[129] = {};
  int ind = 0;
  if (c.getWString(1, &ind, name, 129) != 0) return QO_DB_IO_ERROR;
  *column = name;
  *found = 1;
  return 0;
}

}  // namespace vyr::ora

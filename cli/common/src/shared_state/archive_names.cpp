#include "vyr/cli/shared_state/archive_names.h"

#include <algorithm>

#include "vyr/archive_record.h"
#include "vyr/errors.h"

namespace vyr::cli {

int db_archive_table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                               VYRWCHAR* out) {
  if (!out) return QO_INVALID_POINTER;
  VYRWCHAR name[DB_ARCHIVE_TABLE_LEN * 2] = {};
  if (int rc = DB_table_make_name(database, owner, table, name)) return rc;
  const VYRWCHAR* end = std::find(name, name + DB_ARCHIVE_TABLE_LEN * 2, VYRWCHAR(0));
  if (end - name >= DB_ARCHIVE_TABLE_LEN) return QO_INVALID_NAME;
  std::copy(static_cast<const VYRWCHAR*>(name), end + 1, out);
  return 0;
}

}  // namespace vyr::cli

// A registered table's metadata rows deleted by a condition: the ids are selected here
// with the table's owner and name bound and the caller's condition checked as one
// parenthesised fragment, and metadata_util gets the ids, never the condition.
#include <string>
#include <vector>

#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "stream/ora_metadata_rows.h"
#include "vyr/backend/registry.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/errors.h"
#include "vyr/common/cursor_ids.h"

using namespace vyr::ora;

extern "C" int DB_sp_metadata_def_delete_by_where(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* where) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  std::u16string condition;
  if (int rc = vyr::common::db_sql_edit_where(where, &condition)) return rc;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT m.record_id FROM " + db_make_metadata_table_name(inst) +
                         u" m WHERE m.object_type = 1 AND m.object_owner = :owner AND m.object_name = :table_name" +
                         (condition.empty() ? u"" : u" AND (" + condition + u")"));
  if (rc == 0) rc = c.setWString(1, 0, reg->owner);
  if (rc == 0) rc = c.setWString(2, 0, reg->table_name);
  if (rc == 0) rc = c.execute();
  std::vector<int32_t> ids;
  rc = vyr::common::db_fetch_ids(c, rc, &ids);
  if (rc != QO_NO_MORE_ROWS) return c.lastError().native == 904 || c.lastError().native == 920 ? QO_SQL_SYNTAX_ERROR : rc;
  if (ids.empty()) return 0;
  return db_metadata_delete_ids(inst, ids);
}

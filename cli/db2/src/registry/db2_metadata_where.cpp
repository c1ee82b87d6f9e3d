// A registered table's metadata rows deleted under a client's condition. The condition
// is checked as one expression and can only narrow the table's own rows: it selects
// record ids inside a subquery that the table's bound conditions then restrict.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "stream/db2_metadata_rows.h"
#include "vyr/backend_api.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

extern "C" int DB_sp_metadata_def_delete_by_where(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* where) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    std::u16string condition;
    if (vyr::common::db_sql_edit_where(where, &condition) != 0) return QO_INVALID_PARAM_VALUE;
    std::u16string database = vyr::core::wstr(reg->database_name);
    if (database.empty()) database = vyr::core::wstr(inst->database);
    const std::u16string table = vyr::db2::db_make_system_table_name(inst, vyr::db2::SystemTable::kMetadata);
    std::u16string query = u"SELECT m.record_id FROM " + table +
                           u" m WHERE m.object_type = 1 AND m.object_database = ? AND m.object_owner = ? AND "
                           u"m.object_name = ?";
    if (!condition.empty())
      query += u" AND m.record_id IN (SELECT record_id FROM " + table + u" WHERE (" + condition + u"))";
    return vyr::db2::db_metadata_delete_by_query(
        inst, query, {database, vyr::core::wstr(reg->owner), vyr::core::wstr(reg->table_name)});
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

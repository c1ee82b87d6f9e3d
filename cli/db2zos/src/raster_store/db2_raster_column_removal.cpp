// DB2 for z/OS drops no column: the raster column stays, set to NULL in every row of the
// business table and of its adds table, and the change is committed.
#include "raster_store/db2_raster_column_removal.h"

#include <string>

#include "catalog/db2_primary_calls.h"
#include "connection/db2_execute.h"
#include "tables/db2_table_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

int db_rastercolumn_remove_column(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                                  const VYRWCHAR* column) {
  const std::u16string name = db_statement_part(vyr::core::wstr(column));
  if (name.empty()) return QO_INVALID_NAME;
  for (const std::u16string* table : {&business, &adds}) {
    if (table->empty()) continue;
    if (!db_table_name_as_given(*table)) return QO_INVALID_NAME;
    const int rc = db_execute_ddlsql(inst, u"UPDATE " + *table + u" SET " + name + u" = NULL", true, kDb2KeepOpen);
    if (rc != 0 && rc != kDb2NoRow) return rc;
  }
  return db2_primary_calls().commit(inst);
}

}  // namespace vyr::db2

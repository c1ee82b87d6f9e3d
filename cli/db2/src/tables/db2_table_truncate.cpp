// A table emptied at once (a file of its own: the z/OS build's TRUNCATE takes no
// IMMEDIATE).
#include <new>
#include <string>

#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_names.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

int DB_table_truncate(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    vyr::db2::db_instance_xerr_clear(inst);
    const std::u16string name = vyr::core::wstr(table);
    if (!vyr::db2::db_table_name_as_given(name)) return QO_INVALID_NAME;
    // The truncate starts a unit of work of its own and stays in it.
    if (int rc = vyr::db2::db_commit_ddlsql(inst)) return rc;
    const int rc =
        vyr::db2::db_execute_ddlsql(inst, u"TRUNCATE TABLE " + name + u" IMMEDIATE", false, vyr::db2::kDb2KeepOpen);
    return rc == vyr::db2::kDb2NoRow ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

// The largest row id a registered table uses on Informix: its business table's, and for
// a multiversioned table its adds table's below the ids reserved above 2136997887.
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_single_values.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Adds rows at or above this id are not the generator's.
constexpr int64_t kRowidLimit = 2136997887;

// One pass: 0 with the value, an empty table 0; -37 for a missing table, -51 otherwise.
int largest_rowid(DB_INSTANCE* inst, const DB_REGINFO& r, const std::u16string& sql, int64_t* value) {
  *value = 0;
  const int rc = vyr::informix::db_fetch_int64(inst, sql, value);
  if (rc == 0 || rc == QO_NO_MORE_ROWS || rc == QO_COLUMN_NOEXIST) {
    if (rc != 0) *value = 0;
    return 0;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_get_max_rowid(%U,%U) ODBC Exec/Fet Error(%d)\n",
                   r.table_name, r.rowid_column, rc);
  return rc == QO_TABLE_NOEXIST ? rc : QO_DB_IO_ERROR;
}

}  // namespace

extern "C" int DB_registered_table_get_max_rowid(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t* max_id) {
  if (!inst || !registration || !max_id) return QO_INVALID_POINTER;
  *max_id = 0;
  try {
    const DB_REGINFO& r = *registration;
    const std::u16string column = vyr::core::wstr(r.rowid_column);
    // The names come from the registry; still, no text but a name goes into the statement.
    if (!vyr::informix::db_plain_name(column) || !vyr::informix::db_plain_name(vyr::core::wstr(r.owner)) ||
        !vyr::informix::db_plain_name(vyr::core::wstr(r.table_name)))
      return QO_INVALID_PARAM_VALUE;
    const std::u16string table = vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
    int64_t base = 0, adds = 0;
    if (int rc = largest_rowid(inst, r, u"SELECT MAX(" + column + u") FROM   " + table, &base)) return rc;
    if (r.object_flags & DB_REG_MULTIVERSION) {
      const std::u16string a =
          vyr::informix::db_make_delta_table_name(inst, u'a', r.registration_id, r.database_name, r.owner);
      if (int rc = largest_rowid(inst, r,
                           u"SELECT MAX(" + column + u") FROM   " + a + u" WHERE  " + column + u" < " +
                               vyr::core::widen(std::to_string(kRowidLimit)),
                           &adds))
        return rc;
    }
    *max_id = base > adds ? base : adds;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

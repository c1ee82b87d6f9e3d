// The DBMS's current moment in UTC, read where the archives read it.
#include "catalog/ifx_moments.h"

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// Gives one row with two columns; the function is named without its database, as
// vyr.current_UTC_time.
std::u16string db_archive_moments_sql(const DB_INSTANCE* inst) {
  return u"SELECT   " + db_make_vyr_object_name(inst, u"current_UTC_time", false) +
         u"(),   CURRENT FROM sysmaster:informix.sysdual";
}

int db_dbms_utc_moment(DB_INSTANCE* inst, SQL_TIMESTAMP_STRUCT* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  *out = SQL_TIMESTAMP_STRUCT{};
  vyr::odbc::CliCursor c;
  // The select shared with the archives returns both moments, but only the first column is read
  // here.
  int rc = c.prepareAndExecute(inst, nullptr, db_archive_moments_sql(inst), vyr::odbc::kCursorPrimaryDefault);
  int null = 0;
  if (rc == 0) rc = c.getDate(1, &null, out);
  // A null moment and a missing row both become an I/O error, so 0 means that out was filled.
  if (rc == 0 && null) rc = QO_DB_IO_ERROR;
  if (rc == QO_NO_MORE_ROWS) rc = QO_DB_IO_ERROR;
  if (rc != 0) db_cli_set_instance_xerr(inst, c.lastError());
  return rc;
}

}  // namespace vyr::informix

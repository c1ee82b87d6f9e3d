// The administrator's DBADM check, and the lineage clean-up when a compress ends.
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

// One integer of a one-row query; a query without a row is a failure.
int fetch_int(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value) {
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr, sql);
  if (rc == 0) rc = st.execute();
  int ind = 0;
  if (rc == 0) rc = st.getInt(1, &ind, value);
  st.close();
  return rc;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

// A failed query cannot be told from a missing privilege: both refuse.
int DB_check_special_privileges(DB_INSTANCE* inst, int32_t) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::db2::db_instance_xerr_clear(inst);
  int32_t count = 0;
  if (vyr::db2::fetch_int(inst, vyr::db2::kAdminDbaQuery, &count) != 0)
    return QO_NO_PERMISSIONS;
  return count < 1 ? QO_NO_PERMISSIONS : 0;
}

// Leaving compress mode removes the lineage rows no state names any more, committed on
// their own; a failure is the caller's to read but leaves the extended error as it was.
int DB_trans_set_compress_mode(DB_INSTANCE* inst, int32_t mode) {
  if (!inst) return QO_INVALID_POINTER;
  if (mode != 0) return 0;
  using vyr::db2::SystemTable;
  const std::u16string sql =
      u"DELETE FROM " + vyr::db2::db_make_system_table_name(inst, SystemTable::kStateLineages) +
      u" WHERE LINEAGE_NAME NOT IN (SELECT LINEAGE_NAME FROM " +
      vyr::db2::db_make_system_table_name(inst, SystemTable::kStates) + u")";
  const DB_XERR kept = inst->common.xerr;
  vyr::odbc::CliCursor st;
  int32_t rows = 0;
  int rc = st.prepare(inst, nullptr, sql);
  if (rc == 0) rc = st.executeCount(&rows);
  st.close();
  if (rc == 0) rc = vyr::db2::db_commit_ddlsql(inst);
  inst->common.xerr = kept;
  return rc;
}

}  // extern "C"

// The shared-state tables of older releases brought to the current layout: the lock
// tables' lock_time column, PROCESS_INFORMATION's dropped unique constraint and its
// wider app_id.
#include <string>

#include "catalog/db2_catalogue_queries.h"
#include "catalog/db2_names.h"
#include "catalog/db2_probes.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_lock_time.h"
#include "shared_state/db2_store.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using std::u16string;

// The pending PROCESS_INFORMATION changes.
constexpr int32_t kDropUniqueConstraint = 1;
constexpr int32_t kWidenAppId = 2;
constexpr int32_t kAppIdWidth = 128;

int run_altering(DB_INSTANCE* inst, const u16string& sql) {
  const int rc = db_execute_ddlsql(inst, sql, true, 1);
  return rc == kDb2NoRow ? 0 : rc;
}

}  // namespace

int db_constraint_exists(DB_INSTANCE* inst, std::u16string_view schema, std::u16string_view table,
                         std::u16string_view constraint) {
  if (!inst) return QO_INVALID_POINTER;
  TableName parts;
  if (int rc = db_parse_table_name(inst, table, schema, false, &parts)) return rc;
  // The names are bound, never written into the text.
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  const u16string owner(schema), name(constraint);
  int rc = st.prepareWithParams(inst, nullptr, kConstraintCountQuery, params, vyr::common::CursorRole::kAutonomous);
  if (rc == 0) rc = st.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = st.setWString(2, 0, parts.table.c_str());
  if (rc == 0) rc = st.setWString(3, 0, name.c_str());
  if (rc == 0) rc = st.execute();
  int64_t count = 0;
  int ind = 0;
  if (rc == 0) rc = st.getInt64(1, &ind, &count);
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_constraint_exists: %d, %U %U\n", x.dbms_code, x.text,
                     x.message);
    return QO_DB_IO_ERROR;
  }
  return !ind && count > 0 ? kDb2ConstraintExists : 0;
}

int Db2SharedStateStore::lock_time_column_add(DB_INSTANCE* inst, SystemTable table) {
  if (!inst) return QO_INVALID_POINTER;
  if (table != SystemTable::kLayerLocks && table != SystemTable::kStateLocks && table != SystemTable::kTableLocks &&
      table != SystemTable::kObjectLocks)
    return QO_INVALID_PARAM_VALUE;
  return run_altering(inst, u"ALTER TABLE " + db_make_system_table_name(inst, table) +
                       u" ADD lock_time TIMESTAMP NOT NULL " VYR_DB2_LOCK_TIME_DEFAULT);
}

int Db2SharedStateStore::pinfo_table_check(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  inst->pinfo_changes = 0;
  const u16string name = db_make_system_table_name(inst, SystemTable::kProcessInformation);
  int found = db_constraint_exists(inst, kAdminSchema, name, u"PROCESS_UK");
  if (found == kDb2ConstraintExists) inst->pinfo_changes |= kDropUniqueConstraint;
  else if (found != 0) return found;
  vyr::odbc::CliCursor st;
  if (int rc = st.prepare(inst, nullptr, u"SELECT app_id FROM " + name)) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return rc;
  }
  if (st.columnCount() < 1) return QO_NOTHING_TO_DESCRIBE;
  if (st.columnSize(1) < kAppIdWidth) {
    inst->pinfo_changes |= kWidenAppId;
    return QO_NAME_TOO_LONG;
  }
  return found;
}

int Db2SharedStateStore::pinfo_table_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  const u16string name = db_make_system_table_name(inst, SystemTable::kProcessInformation);
  if (inst->pinfo_changes & kDropUniqueConstraint)
    if (int rc = run_altering(inst, u"ALTER TABLE " + name + u" DROP CONSTRAINT process_uk")) return rc;
  if (inst->pinfo_changes & kWidenAppId)
    if (int rc = run_altering(inst, u"ALTER TABLE " + name + u" ALTER COLUMN app_id SET DATA TYPE VARCHAR(128)")) return rc;
  inst->pinfo_changes = 0;
  return 0;
}

}  // namespace vyr::db2

/*
 * Looks after what accompanies a registered table in the database: its modified records, the admin
 * user's privileges and the unique index on its row-id column. Making the index first drops a
 * primary key found on that column, and each of the two statements is committed on its own, so a
 * failed index does not bring the key back. Several outcomes that DB2 reports as errors count as
 * success here; for those the extended error saved before the call is put back, so callers see no
 * trace of them. The functions share no state but the instance.
 */
#include "registry/db2_side_tables.h"

#include <string>
#include <vector>

#include "catalog/db2_dbtune.h"
#include "catalog/db2_index_catalogue.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_procs.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/column_def.h"
#include "vyr/common/cursor.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// vyr_clear_modified's code for a registration without modified records.
constexpr int32_t kNothingModified = -20020;
// Commit kinds: committed after success.
constexpr int kCommitted = 1, kCommittedDdl = 3;

}  // namespace

// Having nothing to clear is success: code -20020 becomes 0 and the earlier extended error
// returns. Unlike the registry writes, this neither commits nor rolls back, so ending the unit of
// work on the primary connection is left to the caller.
int db_registered_table_clear_modified(DB_INSTANCE* inst, int32_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  const char16_t* procedure = u"vyr_clear_modified";
  const DB_XERR kept = inst->common.xerr;
  PrimaryProcAnswer answer;
  const int rc = db_primary_procedure(inst, procedure, db_primary_call_text(procedure, 3),
                                      {primary_int(registration_id)}, &answer);
  if (rc != 0 && answer.code == kNothingModified) {
    inst->common.xerr = kept;
    return 0;
  }
  return rc;
}

// A statement that touched no row counts as success. A missing table and missing permissions keep
// their own codes so the caller can tell them apart; any other failure becomes -51, with the SQL
// and the caller's context in the log.
int S_execute_dmlsql(DB_INSTANCE* inst, const Text& sql, int commit_kind, const Text& context) {
  if (!inst) return QO_INVALID_POINTER;
  const int rc = db_execute_ddlsql(inst, sql, false, commit_kind);
  if (rc == 0 || rc == kDb2NoRow) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_dmlsql (\"%U\") Execute Immediate error (%d).\n",
                   sql.c_str(), rc);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%U\n", context.c_str());
  return rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS ? rc : QO_DB_IO_ERROR;
}

int S_grant_all_privileges_to_vyr(DB_INSTANCE* inst, const Text& table) {
  if (!inst) return QO_INVALID_POINTER;
  // The DBMS's diagnostic of a failure becomes the extended error; what counts as
  // success leaves the one before it.
  const DB_XERR before = inst->common.xerr;
  const int rc = db_execute_ddlsql(
      inst, u"GRANT SELECT,DELETE,UPDATE,INSERT ON " + table + u" TO USER " + Text(kAdminSchema), true, kCommitted);
  // A user who may not grant on the table is no failure: the work goes on without the grant.
  if (rc == 0 || rc == kDb2NoRow || rc == QO_NO_PERMISSIONS) {
    inst->common.xerr = before;
    return 0;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_grant_all_privileges_to_vyr: Execute Immediate error (%d).\n",
                   rc);
  return rc == QO_TABLE_NOEXIST ? rc : QO_DB_IO_ERROR;
}

int db_registered_table_drop_rowid_primary_key(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  ColumnName name;
  db_parse_column_name(inst,
                       vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name) + u"." +
                           vyr::core::wstr(reg->rowid_column),
                       vyr::core::wstr(inst->current_user), false, &name);
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  // Each step runs only while rc is 0, so the first failure reaches the checks below unchanged.
  int rc = st.prepareWithParams(inst, nullptr, kColumnKeyQuery, params, vyr::common::CursorRole::kPrimary);
  if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
  if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
  if (rc == 0) rc = st.setWString(3, 0, name.column.c_str());
  if (rc == 0) rc = st.execute();
  // No row means the column has no key to drop, so the table is left alone.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  // Closed before the ALTER, so the catalogue query is not still open while the table is changed.
  st.close();
  return db_execute_ddlsql(inst, u"ALTER TABLE " + name.owner + u"." + name.table + u" DROP PRIMARY KEY ", false,
                           kCommittedDdl);
}

int db_registered_table_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const Text& index) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  // Both names go into the SQL text, where an empty one would make a malformed statement.
  if (index.empty() || !reg->rowid_column[0]) return QO_INVALID_NAME;
  // The key goes first because DB2 backs it with a unique index of its own, which would stand in
  // the way of a second one on the same column.
  if (int rc = db_registered_table_drop_rowid_primary_key(inst, reg)) return rc;
  Text storage;
  // Without a keyword there is no storage clause and DB2's defaults apply.
  if (reg->config_keyword[0]) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg->object_flags, reg->config_keyword, &k)) return rc;
    if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
    storage = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kB_INDEX_ROWID));
    // A storage text that could end the statement is refused, not run.
    if (vyr::common::db_dbtune_clause_ends_ddl(storage)) return QO_INVALID_PARAM_VALUE;
  }
  // The table is named with its owner: the index never lands on the current schema's.
  Text sql = u"CREATE UNIQUE INDEX " + index + u" on " + vyr::core::wstr(reg->owner) + u"." +
             vyr::core::wstr(reg->table_name) + u" (" + vyr::core::wstr(reg->rowid_column) + u" ASC) ";
  // The text so far ends in a space, so the clause can follow directly: "CREATE UNIQUE INDEX
  // R7_RK1 on GIS.ROADS (ID ASC) " and then the storage.
  if (!storage.empty()) sql += storage;
  // DB2 names an index already there by the object-exists state (42710); that is no
  // failure and leaves no extended error.
  const DB_XERR kept = inst->common.xerr;
  const int rc = db_execute_ddlsql(inst, sql, true, kCommittedDdl);
  // Success and real failures both leave here with their own code; only an index already there
  // goes on to become 0.
  if (rc != QO_INDEX_EXISTS && rc != QO_OBJECT_EXISTS) return rc;
  inst->common.xerr = kept;
  return 0;
}

}  // namespace vyr::db2

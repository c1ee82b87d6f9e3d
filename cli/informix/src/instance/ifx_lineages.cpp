// The state-lineage table on Informix: made, checked for its root row and index, and
// rebuilt from the states table under the lineage names the states carry, so that every
// state reads after a rebuild exactly the states it read before.
#include <algorithm>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_probes.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

namespace {

// Rows sent per execution of the INSERT. 600 rows go as 250, 250 and 100.
constexpr SQLULEN kInsertBlock = 250;
// A parameter array whose rows stay in the transaction: the index after them commits.
constexpr int32_t kParamArrayOpen = 9;
constexpr char16_t kUndo[] = u"DROP TABLE state_lineages";

// Turns a failed ODBC call on the statement into a product code and keeps its diagnostics in the
// instance's error. Without a statement handle there are no diagnostics to read: the code stays
// QO_DB_IO_ERROR and the record goes to the instance as constructed.
int record_raw(DB_INSTANCE* inst, vyr::odbc::CliCursor& statement, SQLHDBC connection) {
  vyr::common::CursorError record;
  int rc = QO_DB_IO_ERROR;
  if (statement.statement())
    rc = vyr::odbc::cli_read_error(SQL_HANDLE_STMT, statement.statement(), connection, &raw_statement_rules(),
                                   &record);
  db_cli_set_instance_xerr(inst, record);
  return rc;
}

// Makes the index for DB_instance_lineages_table_exists, committed at once.
// DB_instance_lineages_table_create issues the same CREATE INDEX itself, because there the
// statement also commits the rows and a failure takes the table back.
int add_lineage_id_index(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  const int rc = db_execute_ddlsql(inst, u"CREATE INDEX lineage_id_idx ON state_lineages ( lineage_id ) ", kRecord,
                                   kCommitDdl);
  if (rc)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_instance_add_lineage_id_index:Error creating index (%d)Error: << %U >>\n",
                     int(inst->common.xerr.dbms_code), inst->common.xerr.message);
  return rc;
}

// The states table's tree with each state's lineage name, ascending by id.
int read_states(DB_INSTANCE* inst, std::vector<vyr::common::StateParent>* tree, std::vector<int64_t>* names) {
  vyr::odbc::CliCursor scan;
  int rc = scan.prepare(inst, nullptr,
                        u"SELECT state_id, parent_state_id, lineage_name FROM " + systab(inst, u"states") +
                            u" ORDER BY state_id",
                        vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = scan.executeQuery();
  // The execution has already read the first row, so the body handles a row before fetch() asks
  // for the next. Starting with a fetch would lose the lowest state id.
  for (; rc == 0; rc = scan.fetch()) {
    int null = 0;
    int64_t id = 0, parent = 0, name = 0;
    if ((rc = scan.getInt64(1, &null, &id)) != 0 || (rc = scan.getInt64(2, &null, &parent)) != 0 ||
        (rc = scan.getInt64(3, &null, &name)) != 0)
      return rc;
    // Both vectors grow together: names[i] is the lineage name of tree[i], and db_lineage_rows is
    // given the two side by side.
    tree->push_back({id, parent});
    names->push_back(name);
  }
  // Running out of rows is the normal end, so an empty states table gives 0 and two empty vectors.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The rows in blocks of parameter arrays, left uncommitted.
int insert_rows(DB_INSTANCE* inst, const std::vector<vyr::common::LineageRow>& rows) {
  // Each column gets its own contiguous array because the parameters are bound column by column.
  // Both are filled before the first bind: growing them later could move the memory the driver
  // reads.
  std::vector<SQLBIGINT> names, ids;
  for (const auto& [name, id] : rows) {
    names.push_back(name);
    ids.push_back(id);
  }
  vyr::odbc::CliCursor statement;
  SQLRETURN r = statement.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r))
    r = statement.prepareStatementText(u"INSERT INTO vyr.state_lineages (lineage_name,         lineage_id) VALUES (?,?)");
  if (!SQL_SUCCEEDED(r)) {
    record_raw(inst, statement, inst->primary);
    return QO_DB_IO_ERROR;
  }
  for (size_t at = 0; at < rows.size(); at += kInsertBlock) {
    const SQLULEN block = std::min<SQLULEN>(kInsertBlock, rows.size() - at);
    // Bound again for every block, since the address moves on by 250 elements each time. The null
    // indicator pointer tells ODBC that no value in the array is NULL.
    r = statement.bindParameterTo(1, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &names[at], sizeof(SQLBIGINT), nullptr);
    if (SQL_SUCCEEDED(r))
      r = statement.bindParameterTo(2, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &ids[at], sizeof(SQLBIGINT), nullptr);
    if (!SQL_SUCCEEDED(r)) {
      record_raw(inst, statement, inst->primary);
      return QO_DB_IO_ERROR;
    }
    if (int rc = db_odbc_execute_stmt(inst, &statement, true, block, nullptr, kParamArrayOpen)) return rc;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_instance_lineages_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  const std::u16string lineages = systab(inst, u"state_lineages");
  vyr::odbc::CliCursor statement;
  SQLINTEGER count = 0;
  SQLBIGINT top = 0;
  // max() over no matching row is NULL, and ODBC delivers a NULL only to a column bound with an
  // indicator. Without top_ind the fetch would fail just when the root row is missing.
  SQLLEN count_ind = 0, top_ind = 0;
  SQLRETURN r = statement.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r))
    r = statement.prepareStatementText(u"SELECT count(*),max(lineage_name) FROM  " + lineages +
                                       u" WHERE  lineage_name = 0 AND lineage_id = 0");
  if (SQL_SUCCEEDED(r)) r = statement.bindColumnTo(1, SQL_C_SLONG, &count, sizeof count, &count_ind);
  if (SQL_SUCCEEDED(r)) r = statement.bindColumnTo(2, SQL_C_SBIGINT, &top, sizeof top, &top_ind);
  int rc = 0;
  if (!SQL_SUCCEEDED(r)) {
    rc = record_raw(inst, statement, inst->primary);
  } else {
    SQLULEN fetched = 0;
    rc = db_odbc_execute_stmt(inst, &statement, true, 1, &fetched, kFetchAfter);
    // No row at all counts as a missing root row, not as an error.
    if (rc == kNoRowFetched) rc = count = 0;
  }
  statement.close();
  // A missing table or column keeps its own code, so that the caller can tell it from other
  // failures, which become QO_DB_IO_ERROR.
  if (rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST) return rc;
  if (rc) return QO_DB_IO_ERROR;
  // The root row (0, 0) is selected from the states table, so nothing is inserted when state 0 is
  // not there.
  if (count_ind == SQL_NULL_DATA || count == 0)
    db_execute_ddlsql(inst,
                      u"INSERT INTO " + lineages + u" SELECT state_id,state_id FROM   " + systab(inst, u"states") +
                          u" WHERE  state_id = 0",
                      kRecord, kCommit);
  rc = db_index_exists(inst, u"STATE_LINEAGES", u"LINEAGE_ID_IDX");
  // A successful CREATE INDEX sets rc to 0 in this condition. Any other code of the probe skips
  // the creation and is what the function returns at its end.
  if (rc == QO_INDEX_NOEXIST && (rc = add_lineage_id_index(inst, nullptr)) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_instance_lineages_table_exists:Error creating STATE_LINEAGE(lineage_id) index (%d)", rc);
    return rc;
  }
  // The result is ignored: a trigger that is not there changes nothing for the caller.
  db_execute_ddlsql(inst, u"DROP TRIGGER VYR_LINEAGE_DELETE", false, kKeepOpen);
  return rc;
}

// Reads the states and works out all rows before it creates anything, so a state without its
// parent is refused with the database unchanged. From the CREATE TABLE on, a failed grant, insert
// or index drops the table again.
int DB_instance_lineages_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, int,
                                      int create_empty) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = check_slots(st, {DB_SYSTAB_STATE_LINEAGES_TABLE})) return rc;
  std::vector<vyr::common::LineageRow> rows;
  if (!create_empty) {
    std::vector<vyr::common::StateParent> tree;
    std::vector<int64_t> names;
    if (int rc = read_states(inst, &tree, &names)) return rc;
    int64_t orphan = 0;
    if (vyr::common::db_lineage_rows(tree, &rows, &orphan, &names) != 0) {
      // Looked up only for the message.
      int64_t parent = 0;
      for (const auto& [id, p] : tree)
        if (id == orphan) parent = p;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "State ID %lld's parent state ID %lld not found, please contact TULO support. \n",
                       static_cast<long long>(orphan), static_cast<long long>(parent));
      return QO_STATE_NOEXIST;
    }
  }
  const std::u16string lineages = systab(inst, u"state_lineages");
  int rc = db_execute_ddlsql(inst,
                             u"CREATE TABLE " + lineages +
                                 u"   (lineage_name    BIGINT NOT NULL,   lineage_id      BIGINT NOT NULL,   PRIMARY "
                                 u"KEY (lineage_name,lineage_id)    CONSTRAINT lineage_pks ) " +
                                 slot_text(st, DB_SYSTAB_STATE_LINEAGES_TABLE),
                             false, kCommitDdl);
  // Returns without undo: the CREATE may have failed because the table already exists, and the
  // drop would then destroy it.
  if (rc) return rc;
  // The CREATE TABLE is already committed, so a rollback would not remove it and it has to be
  // dropped. The error is saved around the DROP, which could otherwise replace the cause the
  // caller should see.
  const auto undo = [&](int code) {
    const DB_XERR kept = inst->common.xerr;
    db_execute_ddlsql(inst, kUndo, kRecord, kCommitDdl);
    inst->common.xerr = kept;
    return code;
  };
  // Readers need SELECT only: nobody passes it on.
  if ((rc = grant_select(inst, u"state_lineages")) != 0) return undo(rc);
  // An empty table still needs its root row and index, and the check adds both.
  if (create_empty) return DB_instance_lineages_table_exists(inst);
  if (rows.empty()) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "No states found in %s.STATES table.\n", "vyr");
    return 0;
  }
  if ((rc = insert_rows(inst, rows)) != 0) return undo(rc);
  // This statement also commits the rows insert_rows left open, so rows and index become permanent
  // together.
  if ((rc = db_execute_ddlsql(inst, u"CREATE INDEX lineage_id_idx ON state_lineages ( lineage_id ) ", false,
                              kCommitDdl)) != 0)
    return undo(rc);
  return 0;
}

}  // extern "C"

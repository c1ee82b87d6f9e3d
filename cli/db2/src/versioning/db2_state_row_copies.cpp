// Listed rows of a multiversioned table moved between states: copied from another
// state into the edit state, or their edits taken back (the edit state's own, or the
// latest anywhere in its lineage). The row ids travel as temporary log files whose data
// tables the statements join; every log file made here is deleted on every path, and the
// lineage restore's session table is dropped on every path after it was declared. The
// lineages are written from the ids given and bound, never the caller's text. Rasters
// that removed rows orphan are deleted after the rows, and documents that removed adds
// rows leave without a row go after them (versioning/db2_xml_state_logs.h), both with
// the operation's unit of work.
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "logfile/db2_log.h"
#include "registry/db2_delta_rows.h"
#include "registry/db2_side_tables.h"
#include "stream/db2_version_sql.h"
#include "transactions/db2_transactions.h"
#include "versioning/db2_removed_rasters.h"
#include "versioning/db2_xml_state_logs.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/versioning/bound_state_rows.h"
#include "vyr/column_def.h"
#include "vyr/common/log_files.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2::state_row_copies {
namespace {

using Text = std::u16string;

constexpr int32_t kWorkingLogFlags = 10;

// The versioned read of the registration's listed rows as the state sees them.
int versioned_rows(DB_INSTANCE* inst, DB_STATE_SELECT& select, const Text& business, Text* out) {
  SQL_STRING s;
  db_sql_string_init(&s);
  const int rc = db_state_select_generate_sql(inst, nullptr, select, nullptr, business.c_str(), nullptr, 0, &s);
  if (rc == 0) *out = vyr::core::wstr(s.text);
  db_sql_string_free(&s);
  return rc;
}

int move_names(DB_INSTANCE* inst, const DB_REGINFO& reg, vyr::cli::BoundMoveNames* out) {
  const Db2DeltaNames n = db_delta_names(inst, reg);
  const Text r = db_delimited_identifier(n.rowid);
  if (r.empty()) return QO_INVALID_PARAM_VALUE;
  *out = vyr::cli::BoundMoveNames{n.business, n.adds, n.deletes, r, n.table};
  return 0;
}

class MovedRasters : public vyr::cli::MovedRowRasters {
 public:
  MovedRasters(DB_INSTANCE* inst, const DB_REGINFO& reg, const vyr::cli::BoundMoveNames& n)
      : rasters_(inst, reg), adds_(n.adds) {}
  int collect(const DB_LOGFILE_INFO& rows, int64_t state) override { return rasters_.collect(adds_, rows, state); }
  int remove_orphans() override { return rasters_.remove_orphans(); }

 private:
  Db2RemovedRasters rasters_;
  Text adds_;
};

class MovedDocuments : public vyr::cli::MovedRowDocuments {
 public:
  MovedDocuments(DB_INSTANCE* inst, const DB_REGINFO& reg) : inst_(inst), names_(db_delta_names(inst, reg)), logs_(inst, reg) {}
  int collect(const DB_LOGFILE_INFO& rows, int64_t state) override {
    return db_xml_deleted_logfiles_by_logfile(inst_, names_, rows, state, &logs_);
  }
  int delete_orphans() override { return logs_.delete_orphans(); }
  void finish() override { logs_.finish(); }

 private:
  DB_INSTANCE* inst_;
  Db2DeltaNames names_;
  Db2XmlLogs logs_;
};

const vyr::cli::BoundRowMovePolicy kRowMoves = {
    move_names,
    versioned_rows,
    S_execute_bound_stmt,
    db_delta_read_ids,
    db_delta_column_names,
    // The condition on the data id a shared data table needs.
    [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) { return db_log_data_table(inst, log); },
    [](const DB_LOGFILE_INFO& log) { return !vyr::common::db_log_in_own_table(log) || log.pool_table > 0; },
    db_commit_ddlsql,
    [](DB_INSTANCE* inst) { (void)db_rollback_ddlsql(inst); },
    kDb2KeepOpen,
    kWorkingLogFlags,
    [](DB_INSTANCE* inst, const DB_REGINFO& reg, const vyr::cli::BoundMoveNames& n)
        -> std::unique_ptr<vyr::cli::MovedRowRasters> { return std::make_unique<MovedRasters>(inst, reg, n); },
    [](DB_INSTANCE* inst, const DB_REGINFO& reg, const vyr::cli::BoundMoveNames&)
        -> std::unique_ptr<vyr::cli::MovedRowDocuments> { return std::make_unique<MovedDocuments>(inst, reg); },
};

int rolled_back(DB_INSTANCE* inst, int rc) {
  const DB_XERR kept = inst->common.xerr;
  db_rollback_ddlsql(inst);
  inst->common.xerr = kept;
  return rc;
}

// The lineage restore's latest edits, kept in a session table of the connection.
class SessionTable {
 public:
  SessionTable(DB_INSTANCE* inst, int32_t registration)
      : inst_(inst), name_(u"SESSION.t" + vyr::core::widen(std::to_string(registration))) {}
  ~SessionTable() {
    if (!declared_) return;
    const DB_XERR kept = inst_->common.xerr;
    S_execute_dmlsql(inst_, u"DROP TABLE " + name_, kDb2KeepOpen, u"Error dropping temporary table.");
    inst_->common.xerr = kept;
  }
  SessionTable(const SessionTable&) = delete;
  SessionTable& operator=(const SessionTable&) = delete;
  int declare(const Text& rowid, const Text& adds) {
    const int rc = S_execute_dmlsql(inst_,
                                    u"DECLARE GLOBAL TEMPORARY TABLE " + name_ + u" AS (SELECT " + rowid + u", " +
                                        kStateIdColumn + u" FROM " + adds +
                                        u" WHERE 1 = 2 ) DEFINITION ONLY WITH REPLACE ON COMMIT PRESERVE ROWS ",
                                    kDb2KeepOpen, u"Error creating temporary table.");
    declared_ = rc == 0;
    return rc;
  }
  const Text& name() const { return name_; }

 private:
  DB_INSTANCE* inst_;
  Text name_;
  bool declared_ = false;
};

}  // namespace
}  // namespace vyr::db2::state_row_copies

namespace rc_ = vyr::db2::state_row_copies;

extern "C" {

// The listed rows as the source state sees them become the target's: the target's own
// edits of them go, the versions it sees get deletes rows, the source's versions come in
// as its adds rows. One unit, committed at the end.
int DB_registered_table_copy_state_rows(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t source,
                                        const VYRWCHAR*, int64_t source_lineage_name, int64_t target,
                                        const VYRWCHAR*, int64_t target_lineage_name, const int64_t* row_ids,
                                        int64_t count) {
  return vyr::cli::db_bound_copy_state_rows(rc_::kRowMoves, inst, reg, source, source_lineage_name, target,
                                            target_lineage_name, row_ids, count);
}

// What the state itself wrote for the listed rows goes: its adds rows and the deletes
// rows it made. Left to the caller's unit of work, which a failure rolls back.
int DB_registered_table_restore_rows(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t state, const int64_t* row_ids,
                                     int32_t count) {
  return vyr::cli::db_bound_restore_rows(rc_::kRowMoves, inst, reg, state, row_ids, count);
}

// For each listed row the latest edit anywhere in the state's lineage goes (an update's
// adds and deletes rows of one state both), so that the version before it shows again.
// Left to the caller's unit of work, which a failure rolls back.
int DB_registered_table_restore_rows_from_lineage_by_rowid(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t state,
                                                           int64_t lineage_name, const int64_t* row_ids,
                                                           int64_t count) {
  using namespace vyr::db2;
  if (!inst || !reg || count < 0 || (count > 0 && !row_ids) || count > INT32_MAX) return QO_INVALID_POINTER;
  const char* op = "DB_registered_table_restore_rows_from_lineage_by_rowid()";
  return vyr::db2::db_delta_guarded([&]() -> int {
    const Db2DeltaNames n = db_delta_names(inst, *reg);
    const std::u16string r = db_delimited_identifier(n.rowid);
    if (r.empty()) return QO_INVALID_PARAM_VALUE;
    // Declared first, gone last: the log file goes before the session table.
    rc_::SessionTable session(inst, reg->registration_id);
    vyr::cli::BoundWorkingLog listed(rc_::kRowMoves, inst);
    if (int rc = listed.make(*reg, n.business, row_ids, int32_t(count))) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error creating rowid logfile, result = %d.\n", op, rc);
      return rc;
    }
    if (int rc = session.declare(r, n.adds)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error creating temporary table.\n", op);
      return rc_::rolled_back(inst, rc);
    }
    std::u16string ids = u"SELECT vyr_row_id FROM " + listed.data_table() + u" ";
    if (listed.keyed()) ids += u" WHERE logfile_data_id = ?";
    int rc = 0;
    const std::u16string m = vyr::cli::db_bound_lineage_text(inst, state, lineage_name, &rc);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error creating state lineage string, result = %d.\n", op,
                       rc);
      return rc_::rolled_back(inst, rc);
    }
    const std::u16string s = kStateIdColumn, dr = kDeletesRowIdColumn, da = kDeletedAtColumn, tt = session.name();
    const std::u16string fill =
        u"INSERT INTO " + tt + u" (SELECT a." + r + u", a." + s + u"  FROM " + n.adds + u" a,  (SELECT " + r +
        u", MAX(" + s + u") AV_ST   FROM " + n.adds + u"   WHERE " + r + u" IN ( " + ids + u" ) AND   " + s +
        u" IN ( " + m + u" )   GROUP BY " + r + u") AV_   WHERE a." + r + u" = AV_." + r + u" AND a." + s +
        u" = AV_.AV_ST  UNION ALL  SELECT d." + dr + u", d." + da + u"  FROM " + n.deletes + u" d,  (SELECT " + dr +
        u", MAX(" + da + u") DV_ST   FROM " + n.deletes + u"   WHERE " + dr + u" IN ( " + ids + u" ) AND   " + da +
        u" IN ( " + m + u" )   GROUP BY " + dr + u") DV_  WHERE d." + dr + u" = DV_." + dr + u" and d." + da +
        u" = DV_.DV_ST)";
    {
      // Per half of the union: the log file's data id, the lineage name, the state.
      std::vector<vyr::common::CursorParam> params;
      for (int half = 0; half < 2; ++half) {
        if (listed.keyed()) params.push_back({DB_CT_INTEGER, 4});
        params.push_back({DB_CT_INT64, 8});
        params.push_back({DB_CT_INT64, 8});
      }
      vyr::odbc::CliCursor st;
      rc = st.prepareWithParams(inst, nullptr, fill, params, vyr::common::CursorRole::kPrimary);
      int marker = 1;
      for (int half = 0; rc == 0 && half < 2; ++half) {
        if (listed.keyed()) rc = st.setInt(marker++, 0, listed.info.data_id);
        if (rc == 0) rc = st.setInt64(marker++, 0, lineage_name);
        if (rc == 0) rc = st.setInt64(marker++, 0, state);
      }
      if (rc != 0) {
        db_instance_set_cursor_xerr(inst, st.lastError());
        const DB_XERR& x = inst->common.xerr;
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_restore_rows_from_lineage_by_rowid: %d, %U\n%U\n",
                         x.dbms_code, x.text, x.message);
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "%s: Error initializing fetch on adds and deletes table.\n", op);
        return rc_::rolled_back(inst, QO_DB_IO_ERROR);
      }
      int32_t touched = 0;
      rc = st.executeCount(&touched);
      if (rc != 0 && rc != QO_NO_MORE_ROWS) {
        db_instance_set_cursor_xerr(inst, st.lastError());
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error selecting rows from adds and deletes table.\n", op);
        return rc_::rolled_back(inst, QO_DB_IO_ERROR);
      }
    }
    const std::u16string latest = u"SELECT TT." + r + u", TT." + s + u" FROM " + tt + u" TT, (SELECT " + r + u", MAX(" +
                                  s + u") T_ST  FROM " + tt + u" GROUP BY " + r + u") T_ WHERE TT." + r + u" = T_." + r +
                                  u" AND TT." + s + u" = T_.T_ST";
    Db2RemovedRasters rasters(inst, *reg);
    if ((rc = rasters.collect_where(n.adds, u"(" + r + u"," + s + u") IN (" + latest + u")"))) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error closing delete rasterlogfile, result = %d.\n", op,
                       rc);
      return rc_::rolled_back(inst, rc);
    }
    // The documents of the adds rows that go, logged before they go.
    Db2XmlLogs documents(inst, *reg);
    if ((rc = db_xml_deleted_logfiles_by_sql(n, u"(" + r + u"," + s + u") IN ( " + latest + u" )", &documents))) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error creating xml deleted logfiles by sql, result = %d.\n",
                       op, rc);
      return rc_::rolled_back(inst, rc);
    }
    rc = S_execute_dmlsql(inst, u"DELETE FROM " + n.adds + u" WHERE (" + r + u"," + s + u") IN ( " + latest + u" )",
                          kDb2KeepOpen, u"Error when removing rows from the adds table");
    if (rc == 0)
      rc = S_execute_dmlsql(inst, u"DELETE FROM " + n.deletes + u" WHERE (" + dr + u"," + da + u") IN ( " + latest + u" )",
                            kDb2KeepOpen, u"Error when removing rows from the deletes table");
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error removing rows from adds table, result = %d.\n", op,
                       rc);
      return rc_::rolled_back(inst, rc);
    }
    if ((rc = rasters.remove_orphans())) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error removing orphan raster, result = %d.\n", op, rc);
      return rc_::rolled_back(inst, rc);
    }
    if ((rc = documents.delete_orphans())) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error removing orphan xml docs, result = %d.\n", op, rc);
      return rc_::rolled_back(inst, rc);
    }
    documents.finish();
    return 0;
  });
}

}  // extern "C"

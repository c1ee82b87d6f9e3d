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

// A working log file: made, filled and closed; deleted when this goes (after a failure
// with the first failure's extended error kept; after success a log file that cannot be
// deleted is told, not failed).
class WorkingLog {
 public:
  explicit WorkingLog(DB_INSTANCE* inst) : inst_(inst) {}
  ~WorkingLog() { drop(); }
  WorkingLog(const WorkingLog&) = delete;
  WorkingLog& operator=(const WorkingLog&) = delete;

  // Named, described by the registration and opened for writing.
  int open(const DB_REGINFO& reg, const Text& table) {
    info = DB_LOGFILE_INFO{};
    if (int rc = DB_log_make_name(inst_, info.name)) return rc;
    vyr::core::wcopy(info.table_name, DB_LOG_TABLE_LEN, table);
    info.registration_id = reg.registration_id;
    info.flags = kWorkingLogFlags;
    info.reginfo = reg;
    if (int rc = DB_log_open(inst_, &info, 1, &descriptor_)) return rc;
    made_ = true;
    return 0;
  }
  int add(const int64_t* ids, int32_t count) { return count > 0 ? DB_log_add_id_list(inst_, descriptor_, ids, count) : 0; }
  int close() {
    const int rc = DB_log_close(inst_, descriptor_);
    descriptor_ = 0;
    return rc;
  }
  // The ids' log file whole: open, add, close.
  int make(const DB_REGINFO& reg, const Text& table, const int64_t* ids, int32_t count) {
    if (int rc = open(reg, table)) return rc;
    if (int rc = add(ids, count)) return rc;
    return close();
  }
  void drop() {
    if (!made_) return;
    made_ = false;
    const DB_XERR kept = inst_->common.xerr;
    if (descriptor_ != 0) DB_log_close(inst_, descriptor_);
    descriptor_ = 0;
    if (DB_log_delete(inst_, info.name) != 0)
      MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, "Unable to delete working logfile %U.\n", info.name);
    inst_->common.xerr = kept;
  }
  // The condition on the data id a shared data table needs.
  bool keyed() const { return !vyr::common::db_log_in_own_table(info) || info.pool_table > 0; }
  Text data_table() const { return db_log_data_table(inst_, info); }
  DB_LOGFILE_INFO info{};

 private:
  DB_INSTANCE* inst_;
  int32_t descriptor_ = 0;
  bool made_ = false;
};

// A state's lineage with markers: lineage name, then state id.
Text bound_lineage(DB_INSTANCE* inst, int64_t state, int64_t lineage_name, int* rc) {
  DB_STATE_INFO s{};
  s.state_id = state;
  s.lineage_name = lineage_name;
  VYRWCHAR* t = nullptr;
  *rc = DB_state_lineage_string(inst, &s, nullptr, 0, &t, 1, 0, 6);
  Text out = t ? vyr::core::wstr(t) : Text();
  std::free(t);
  return out;
}

// The versioned read of the registration's listed rows (kind 4) as the state sees them.
int versioned_rows(DB_INSTANCE* inst, const Db2DeltaNames& n, DB_STATE_SELECT& select, Text* out) {
  SQL_STRING s;
  db_sql_string_init(&s);
  const int rc = db_state_select_generate_sql(inst, nullptr, select, nullptr, n.business.c_str(), nullptr, 0, &s);
  if (rc == 0) *out = vyr::core::wstr(s.text);
  db_sql_string_free(&s);
  return rc;
}

int rolled_back(DB_INSTANCE* inst, int rc) {
  const DB_XERR kept = inst->common.xerr;
  db_rollback_ddlsql(inst);
  inst->common.xerr = kept;
  return rc;
}

// The documents' logs could not be made: nothing has changed yet.
int documents_failed(DB_INSTANCE* inst, int rc) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error when removing rows from the adds table.\n");
  return rolled_back(inst, rc);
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
  using namespace vyr::db2;
  if (!inst || !reg || count < 0 || (count > 0 && !row_ids) || count > INT32_MAX) return QO_INVALID_POINTER;
  return vyr::db2::db_delta_guarded([&]() -> int {
    const Db2DeltaNames n = db_delta_names(inst, *reg);
    const std::u16string r = db_delimited_identifier(n.rowid);
    if (r.empty()) return QO_INVALID_PARAM_VALUE;
    const std::u16string t = db_state_text(target);
    rc_::WorkingLog listed(inst);
    if (int rc = listed.make(*reg, n.business, row_ids, int32_t(count))) return rc;
    rc_::WorkingLog seen(inst);
    if (int rc = seen.open(*reg, n.table)) return rc;
    // The listed rows the source sees.
    int rc = 0;
    const std::u16string source_lineage = rc_::bound_lineage(inst, source, source_lineage_name, &rc);
    if (rc != 0) return rc;
    const VYRWCHAR* pair[] = {kStateIdColumn, reg->rowid_column};
    DB_STATE_SELECT_TABLE entry{};
    entry.registration_id = reg->registration_id;
    vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, n.table);
    vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, reg->rowid_column);
    entry.column_count = 2;
    entry.columns = pair;
    DB_STATE_SELECT select{};
    select.filter_type = 4;
    select.table_count = 1;
    select.tables = &entry;
    select.state_id = source;
    select.lineage_name = source_lineage_name;
    select.lineage_text = source_lineage.c_str();
    select.log = &listed.info;
    std::u16string rows;
    if ((rc = rc_::versioned_rows(inst, n, select, &rows))) return rc;
    std::vector<int64_t> ids;
    if ((rc = db_delta_read_ids(inst, u"SELECT DISTINCT " + n.table + u"." + r + u" FROM " + rows, &select, &ids)))
      return rc;
    if ((rc = seen.add(ids.data(), int32_t(ids.size())))) return rc;
    if ((rc = seen.close())) return rc;
    listed.drop();
    Db2RemovedRasters rasters(inst, *reg);
    if ((rc = rasters.collect(n.adds, seen.info, target))) return rc_::rolled_back(inst, rc);
    Db2XmlLogs documents(inst, *reg);
    if ((rc = db_xml_deleted_logfiles_by_logfile(inst, n, seen.info, target, &documents)))
      return rc_::documents_failed(inst, rc);
    // The target's own edits of those rows go.
    std::u16string del = u"DELETE FROM " + n.adds + u" WHERE  " + kStateIdColumn + u" = ? AND " + r +
                         u" IN (SELECT l.vyr_row_id FROM   " + seen.data_table() + u" l ";
    const int32_t data_id = seen.info.data_id;
    if (seen.keyed()) del += u" WHERE  l.logfile_data_id = ?";
    del += u") ";
    if ((rc = S_execute_bound_stmt(inst, del, &target, nullptr, seen.keyed() ? &data_id : nullptr, kDb2KeepOpen,
                                   u"Error when deleting new rows before copy between states.")))
      return rc_::rolled_back(inst, rc);
    if ((rc = rasters.remove_orphans())) return rc_::rolled_back(inst, rc);
    // The versions the target sees are deleted in it.
    const std::u16string target_lineage = rc_::bound_lineage(inst, target, target_lineage_name, &rc);
    if (rc != 0) return rc_::rolled_back(inst, rc);
    select.state_id = target;
    select.lineage_name = target_lineage_name;
    select.lineage_text = target_lineage.c_str();
    select.log = &seen.info;
    if ((rc = rc_::versioned_rows(inst, n, select, &rows))) return rc_::rolled_back(inst, rc);
    if ((rc = S_execute_bound_stmt(inst,
                                   u"INSERT INTO " + n.deletes + u" SELECT " + n.table + u"." + kStateIdColumn + u"," +
                                       n.table + u"." + r + u"," + t + u" FROM " + rows,
                                   nullptr, &select, nullptr, kDb2KeepOpen,
                                   u"Error when adding delete entries for copy between states.")))
      return rc_::rolled_back(inst, rc);
    // The source's versions become the target's adds rows.
    std::vector<std::u16string> columns;
    if ((rc = db_delta_column_names(inst, n.adds, *reg, &columns))) return rc_::rolled_back(inst, rc);
    std::u16string insert_list, select_list;
    std::vector<std::u16string> read_columns;
    for (const std::u16string& c : columns) {
      const bool state = vyr::core::wequal_nocase(c, kStateIdColumn);
      insert_list += (insert_list.empty() ? u"" : u",") + c;
      select_list += (select_list.empty() ? u"" : u",") + (state ? t : c);
      read_columns.push_back(state ? t : c);
    }
    std::vector<const VYRWCHAR*> read_names;
    for (const std::u16string& c : read_columns) read_names.push_back(c.c_str());
    entry.column_count = int16_t(read_names.size());
    entry.columns = read_names.data();
    select.state_id = source;
    select.lineage_name = source_lineage_name;
    select.lineage_text = source_lineage.c_str();
    if ((rc = rc_::versioned_rows(inst, n, select, &rows))) return rc_::rolled_back(inst, rc);
    if ((rc = S_execute_bound_stmt(inst,
                                   u"INSERT INTO " + n.adds + u" (" + insert_list + u")SELECT " + select_list +
                                       u" FROM   " + rows,
                                   nullptr, &select, nullptr, kDb2KeepOpen, u"Error when copying rows between states.")))
      return rc_::rolled_back(inst, rc);
    if ((rc = documents.delete_orphans())) return rc_::rolled_back(inst, rc);
    seen.drop();
    if ((rc = db_commit_ddlsql(inst)) == 0) documents.finish();
    return rc;
  });
}

// What the state itself wrote for the listed rows goes: its adds rows and the deletes
// rows it made. Left to the caller's unit of work, which a failure rolls back.
int DB_registered_table_restore_rows(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t state, const int64_t* row_ids,
                                     int32_t count) {
  using namespace vyr::db2;
  if (!inst || !reg || count < 0 || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  return vyr::db2::db_delta_guarded([&]() -> int {
    const Db2DeltaNames n = db_delta_names(inst, *reg);
    const std::u16string r = db_delimited_identifier(n.rowid);
    if (r.empty()) return QO_INVALID_PARAM_VALUE;
    rc_::WorkingLog listed(inst);
    if (int rc = listed.make(*reg, n.business, row_ids, count)) return rc;
    Db2XmlLogs documents(inst, *reg);
    if (int rc = db_xml_deleted_logfiles_by_logfile(inst, n, listed.info, state, &documents))
      return rc_::documents_failed(inst, rc);
    const std::u16string data = listed.data_table();
    const int32_t data_id = listed.info.data_id;
    const int32_t* bound_id = listed.keyed() ? &data_id : nullptr;
    const std::u16string keyed = listed.keyed() ? u" WHERE logfile_data_id = ?" : u"";
    Db2RemovedRasters rasters(inst, *reg);
    if (int rc = rasters.collect(n.adds, listed.info, state)) return rc_::rolled_back(inst, rc);
    int rc = S_execute_bound_stmt(inst,
                                  u"DELETE FROM " + n.adds + u" WHERE  " + kStateIdColumn + u" = ? AND " + r +
                                      u" IN (SELECT vyr_row_id FROM   " + data + u" " + keyed + u") ",
                                  &state, nullptr, bound_id, kDb2KeepOpen, u"Error when removing rows from the adds table");
    if (rc == 0)
      rc = S_execute_bound_stmt(inst,
                                u"DELETE FROM " + n.deletes + u" WHERE  " + kDeletedAtColumn + u" = ? AND " +
                                    kDeletesRowIdColumn + u" IN (SELECT vyr_row_id FROM   " + data + keyed + u")",
                                &state, nullptr, bound_id, kDb2KeepOpen,
                                u"Error when removing rows from the deletes table");
    if (rc == 0) rc = rasters.remove_orphans();
    if (rc == 0 && (rc = documents.delete_orphans()) == 0) documents.finish();
    return rc == 0 ? 0 : rc_::rolled_back(inst, rc);
  });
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
    rc_::WorkingLog listed(inst);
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
    const std::u16string m = rc_::bound_lineage(inst, state, lineage_name, &rc);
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

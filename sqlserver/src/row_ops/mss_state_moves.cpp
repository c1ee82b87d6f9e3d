// Rows moved between states of one multiversioned table: a source's changes written again
// as changes of a new state, given rows of one state replaced by their versions as
// another sees them, what a state wrote for given rows taken back (or the newest change
// of a lineage), and a stretch of a lineage trimmed onto its high state. Lineages are
// written here from the caller's typed values; state lists are read as numbers.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "editing/mss_edit.h"
#include "logfile/mss_log.h"
#include "row_ops/mss_raster_log.h"
#include "row_ops/mss_row_ops.h"
#include "vyr/cli/versioning/state_row_moves.h"
#include "state_edits/mss_state_edit.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/state_moves.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/kept_copies.h"
#include "vyr/common/log_files.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using U = std::u16string;

constexpr int32_t kTrimStateAttempts = 5;
constexpr int32_t kTrimStatePauseMs = 2000;
constexpr int32_t kDeadlockVictim = 1205;

U m16(int64_t v) { return vyr::common::db_decimal(v); }

void print(DB_INSTANCE* inst, const char* text) { MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s", text); }

// A failure once rows may have changed: the primary connection rolled back, the first
// failure's error kept.
int undo(DB_INSTANCE* inst, int rc) {
  MssKeptError keep(inst);
  db_trans_rollback_work(inst);
  return rc;
}

// A statement of the trim with the high state's marker, then those of both segment
// selections (lineage name, high and low id each), on the primary connection.
int S_execute_trim_update(DB_INSTANCE* inst, const U& sql, int64_t high, const DB_LINEAGE_SUBQUERY& k1,
                          const DB_LINEAGE_SUBQUERY& k2) {
  return db_delta_run_bound(
      inst, sql, {high, k1.lineage_name, k1.high_id, k1.low_id, k2.lineage_name, k2.high_id, k2.low_id},
      kCursorPrimary);
}

// One attempt of a trim, one transaction on the primary connection: a failure rolls it
// back. The removed states' shapes, rasters and XML documents are logged in the first
// attempt only.
int S_trim_states_once(DB_INSTANCE* inst, int attempt, const DB_REGINFO& r, const QO_LAYER* layer, int64_t high,
                       const std::vector<int64_t>& removed, const DB_LINEAGE_SUBQUERY* k1, const DB_LINEAGE_SUBQUERY* k2,
                       const DB_LINEAGE_SUBQUERY* k3, const DB_LINEAGE_SUBQUERY* k4, bool* logs_made,
                       MssFeatureLog& features, MssRasterLog& rasters, MssXmlLogs& documents, bool leaf) {
  MssDeltaNames n;
  if (int rc = db_delta_table_names(inst, r, &n)) return rc;
  const U x = m16(high);
  const bool bound = k3->bind != 0;
  const U list = db_delta_state_list_text(removed);
  // The segment selections, from the stretch's first state (the records' low id, itself
  // removed) up to the high state, as the records' own texts select it: a low state left
  // out kept its rows from the move and lost them to the removal below. Their markers
  // take the records' values (S_execute_trim_update).
  std::vector<int64_t> seg;
  const U s1 = db_delta_lineage_select(inst, *k1, MssLineageLow::kFrom, &seg);
  const U s2 = db_delta_lineage_select(inst, *k2, MssLineageLow::kFrom, &seg);
  std::vector<int64_t> gone;
  const U r1 = bound ? db_delta_lineage_select(inst, *k3, MssLineageLow::kFrom, &gone) : list;
  const U r2 = bound ? db_delta_lineage_select(inst, *k4, MssLineageLow::kFrom, &gone) : list;
  const std::vector<int64_t> gone_first(gone.begin(), gone.begin() + (bound ? 3 : 0));
  auto failed = [&](int rc, const char* text) {
    MssKeptError keep(inst);
    if (text) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_trim_state (%U,%U) Execute Immediate error (%d).\n",
                       n.business.c_str(), x.c_str(), rc);
      print(inst, text);
    }
    db_trans_rollback_work(inst);
    return rc;
  };
  int rc = 0;
  if (db_delta_cad_side_table(layer)) {
    const U g = db_make_geometry_table_name(layer->layer_id, layer->database_name, layer->owner);
    rc = S_execute_trim_update(
        inst,
        db_delta_format(u"UPDATE g SET %s = ? FROM %s g INNER JOIN (SELECT %s, %s FROM %s a WHERE    a.%s IN (%s) AND NOT "
                        u"EXISTS   (SELECT * FROM (SELECT %s,%s FROM %s WHERE  %s IN (%s)) d   WHERE a.%s = d.%s AND a.%s = "
                        u"d.%s)) aa ON g.GEOMETRY_ID = aa.%s AND   g.%s = aa.%s",
                        {u"VYR_STATE_ID", g, n.rowid, u"VYR_STATE_ID", n.adds, u"VYR_STATE_ID", s1, u"VYR_DELETES_ROW_ID",
                         u"VYR_STATE_ID", n.deletes, u"DELETED_AT", s2, n.rowid, u"VYR_DELETES_ROW_ID", u"VYR_STATE_ID",
                         u"VYR_STATE_ID", n.rowid, u"VYR_STATE_ID", u"VYR_STATE_ID"}),
        high, *k1, *k2);
    if (rc != 0) return failed(rc, "Error when updating kept rows in geometry table.\n");
  }
  rc = S_execute_trim_update(
      inst,
      db_delta_format(u"UPDATE a SET %s = ? FROM %s a WHERE a.%s IN (%s) AND NOT EXISTS   (SELECT * FROM (SELECT %s,%s FROM "
                      u"%s WHERE  %s IN (%s)) d   WHERE a.%s = d.%s AND a.%s = d.%s)",
                      {u"VYR_STATE_ID", n.adds, u"VYR_STATE_ID", s1, u"VYR_DELETES_ROW_ID", u"VYR_STATE_ID", n.deletes,
                       u"DELETED_AT", s2, n.rowid, u"VYR_DELETES_ROW_ID", u"VYR_STATE_ID", u"VYR_STATE_ID"}),
      high, *k1, *k2);
  if (rc != 0) return failed(rc, "Error when updating kept rows in adds table.\n");
  if (!*logs_made) {
    // The removed states written out from the record's own numbers.
    const U states = bound ? u"SELECT l.lineage_id FROM " + db_make_state_lineages_table_name(inst) +
                                 u" l WHERE l.lineage_name = " + m16(k3->lineage_name) + u" AND l.lineage_id <= " +
                                 m16(k3->high_id) + u" AND l.lineage_id >= " + m16(k3->low_id)
                           : list;
    if (features.active())
      rc = features.add(db_delta_format(u"%s IN (%s) AND %s IS NOT NULL",
                                        {u"VYR_STATE_ID", states, db_edit_column_name(layer->spatial_column)}));
    if (rc == 0) rc = features.close();
    if (rc == 0) rc = bound ? rasters.add_selected(n, states) : rasters.add_states(n, removed);
    if (rc == 0) rc = documents.add(db_delta_format(u"%s IN (%s)", {u"VYR_STATE_ID", states}));
    if (rc == 0) rc = documents.close();
    if (rc != 0) return failed(rc, nullptr);
    *logs_made = true;
  }
  if (bound) {
    rc = db_delta_run_bound(inst, db_delta_format(u"DELETE FROM %s WHERE %s IN (%s)", {n.adds, u"VYR_STATE_ID", r1}),
                            gone_first, kCursorPrimary);
    if (rc != 0) return failed(rc, nullptr);
  } else if ((rc = db_execute_immediate(
                  inst, db_delta_format(u"DELETE FROM %s WHERE %s IN (%s)", {n.adds, u"VYR_STATE_ID", list}), true, 0)) !=
             0) {
    return failed(rc, "Error when deleting unneeded rows from the adds table.\n");
  }
  // A copy another version's save kept in the stretch and replaced within it leaves no
  // copy behind: its mark goes before the stretch's delete entries move to the high state,
  // where it would name the version that replaced it.
  rc = db_delta_run_bound(
      inst,
      u"DELETE m FROM " + n.deletes + u" m WHERE " + vyr::common::db_kept_replaced_marks(n.deletes, u"m", s1, s2),
      seg, kCursorPrimary);
  if (rc != 0) return failed(rc, "Error when updating kept rows in deletes table.\n");
  // Delete entries made inside the stretch for versions from outside it move to the high
  // state; with children, so do those made outside it for versions from inside.
  const struct {
    const char16_t* column;
    const char16_t* pattern;
    bool run;
  } moves[] = {{u"DELETED_AT", u"UPDATE %s SET %s = ? WHERE %s IN (%s) AND %s NOT IN (%s)", true},
               {u"VYR_STATE_ID", u"UPDATE %s SET %s = ? WHERE %s NOT IN (%s) AND %s IN (%s)", !leaf}};
  for (const auto& m : moves) {
    if (!m.run) continue;
    rc = S_execute_trim_update(
        inst, db_delta_format(m.pattern, {n.deletes, m.column, u"DELETED_AT", s1, u"VYR_STATE_ID", s2}), high, *k1, *k2);
    if (rc != 0) return failed(rc, "Error when updating kept rows in deletes table.\n");
  }
  if (!bound) {
    rc = db_execute_immediate(inst,
                              db_delta_format(u"DELETE FROM %s WHERE %s IN (%s) OR %s IN (%s)",
                                              {n.deletes, u"DELETED_AT", list, u"VYR_STATE_ID", list}),
                              true, 1);
    if (rc != 0) return failed(rc, "Error when deleting unneeded rows from the deletes table.\n");
    return 0;
  }
  // After a deadlock the two deletes are driven by the state list through nested loops.
  const U sql = attempt == 0
                    ? db_delta_format(u"DELETE FROM %s WHERE %s IN (%s) OR %s IN (%s)",
                                      {n.deletes, u"DELETED_AT", r1, u"VYR_STATE_ID", r2})
                    : db_delta_format(u"DELETE FROM %s FROM (%s) SL INNER LOOP JOIN %s ON SL.lineage_id = %s    DELETE "
                                      u"FROM %s FROM (%s) SL INNER LOOP JOIN %s ON SL.lineage_id = %s",
                                      {n.deletes, r1, n.deletes, u"DELETED_AT", n.deletes, r2, n.deletes,
                                       u"VYR_STATE_ID"});
  if ((rc = db_delta_run_bound(inst, sql, gone, kCursorPrimary)) != 0)
    return failed(rc, "Error when deleting unneeded rows from the deletes table.\n");
  if ((rc = db_trans_commit_or_restart(inst)) != 0) return failed(rc, nullptr);
  return 0;
}

// A source's changes copied into a new state: the delta tables and layer, the CAD side
// table, and statements on the primary connection in the caller's unit of work.
const vyr::cli::CopyChangesPolicy kCopyChanges = {
    db_delta_names_and_layer,
    db_edit_column_name,
    [](const QO_LAYER* layer) {
      return db_delta_cad_side_table(layer)
                 ? db_make_geometry_table_name(layer->layer_id, layer->database_name, layer->owner)
                 : U();
    },
    [](DB_INSTANCE* inst, const U& sql) { return db_execute_immediate(inst, sql, true, 0); },
    [](DB_INSTANCE* inst) { db_trans_rollback_work(inst); },
    db_trans_commit_or_restart,
};

// SQL Server's raster log as the shared row moves take it.
class RowMoveRasters final : public vyr::cli::RasterIdLog {
 public:
  RowMoveRasters(DB_INSTANCE* inst, const DB_REGINFO& r) : log_(inst, r) {}
  int by_logfile(const MssDeltaNames& n, const DB_LOGFILE_INFO& rows, int64_t state) override {
    return log_.by_logfile(n, rows, state);
  }
  int clean_up(int32_t commit) override { return log_.clean_up(commit); }

 private:
  MssRasterLog log_;
};

// Given rows moved between states: SQL Server's logs, names, versioned read and
// statements in the primary connection's unit of work.
const vyr::cli::StateRowMovePolicy kRowMoves = {
    &db_delta_log_policy(),
    db_delta_names_and_layer,
    [](DB_INSTANCE* inst, const DB_REGINFO& r) -> std::unique_ptr<vyr::cli::RasterIdLog> {
      return std::make_unique<RowMoveRasters>(inst, r);
    },
    db_state_ids_log,
    db_state_table_name,
    [](DB_INSTANCE* inst, int64_t lineage, int64_t state) { return db_delta_lineage_literal(inst, lineage, state); },
    [](DB_INSTANCE* inst, const DB_STATE_SELECT* ss, const VYRWCHAR* table, VYRWCHAR** text) {
      int64_t uses = 0;
      return db_state_select_generate_sql(inst, nullptr, ss, table, 0, 0, false, nullptr, text, &uses);
    },
    [](DB_INSTANCE* inst, const U& sql) { return db_execute_immediate(inst, sql, true, 0); },
    [](DB_INSTANCE* inst) { db_trans_rollback_work(inst); },
    [](const QO_LAYER* layer) {
      return db_delta_cad_side_table(layer)
                 ? db_make_geometry_table_name(layer->layer_id, layer->database_name, layer->owner)
                 : U();
    },
};

}  // namespace

std::vector<U> db_merge_statements(const MssDeltaNames& n, const U& columns, int64_t target, const U& tl,
                                   const U& ss, const U& bl, const U& geometry) {
  return vyr::cli::db_merge_statements(n, columns, target, tl, ss, bl, geometry);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_registered_table_copy_changes(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t target, int32_t,
                                     const VYRWCHAR* target_lineage, const VYRWCHAR* sources,
                                     const VYRWCHAR* base_lineage) {
  return vyr::cli::db_registered_table_copy_changes(kCopyChanges, inst, r, target, target_lineage, sources,
                                                    base_lineage);
}

int DB_registered_table_copy_state_rows(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t source_state,
                                        const VYRWCHAR*, int64_t source_lineage, int64_t target_state,
                                        const VYRWCHAR*, int64_t target_lineage, const int64_t* row_ids,
                                        int64_t count) {
  return vyr::cli::db_registered_table_copy_state_rows(kRowMoves, inst, r, source_state, source_lineage,
                                                       target_state, target_lineage, row_ids, count);
}

int DB_registered_table_restore_rows(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state, const int64_t* row_ids,
                                     int32_t count) {
  return vyr::cli::db_registered_table_restore_rows(kRowMoves, inst, r, state, row_ids, count);
}

// The row table is named for this call alone (an unguessable suffix) and is made, read
// and dropped on the primary connection, so no other session meets it and no pool
// connection's end can take it away first. Failures before the delta tables change
// leave the caller's transaction alone; later ones roll it back.
int DB_registered_table_restore_rows_from_lineage_by_rowid(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state,
                                                           int64_t lineage_name, const int64_t* row_ids,
                                                           int64_t count) {
  if (!inst || !r || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (count <= 0) return 0;
  if (count > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  const char* who = "DB_registered_table_restore_rows_from_lineage_by_rowid()";
  try {
    MssDeltaNames n;
    int rc = db_delta_table_names(inst, *r, &n);
    if (rc != 0) return rc;
    vyr::cli::StateIdLog ids(kRowMoves, inst);
    if ((rc = ids.make(*r, row_ids, int32_t(count))) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error creating rowid logfile, result = %d.\n", who, rc);
      return rc;
    }
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx",
                  static_cast<unsigned long long>(inst->random ? inst->random(inst) : uint64_t(std::rand()) << 32 | uint64_t(std::rand())));
    const U bare = u"t" + m16(r->registration_id) + u"_" + vyr::core::widen(suffix);
    const U owner = db_bracket_identifier(vyr::core::wstr(r->owner));
    const U table = inst->azure ? owner + u"." + db_bracket_identifier(bare) : u"##" + bare;
    bool table_made = false;
    auto drop_table = [&]() {
      if (!table_made) return;
      MssKeptError keep(inst);
      db_execute_immediate(inst, u"DROP TABLE " + table, true, 0);
      table_made = false;
    };
    struct Dropper {
      std::function<void()> f;
      ~Dropper() { f(); }
    } dropper{drop_table};
    const U id_type = (r->object_flags & DB_REG_ROWID_INT64) ? u"BIGINT" : u"INTEGER";
    if (inst->azure) {
      rc = db_execute_immediate(inst, u"CREATE TABLE " + table + u" (" + n.rowid + u" " + id_type +
                                          u" NOT NULL, VYR_STATE_ID BIGINT NOT NULL)", true, 0);
      if (rc == 0) table_made = true;
      if (rc == 0)
        rc = db_execute_immediate(inst, u"CREATE CLUSTERED INDEX " + db_bracket_identifier(bare + u"_idx") + u" ON " +
                                            table + u"(" + n.rowid + u")", true, 0);
      if (rc != 0) return rc;
    }
    // The newest change of each listed row within the lineage.
    DB_LINEAGE_SUBQUERY q{};
    q.lineage_name = lineage_name;
    q.high_id = state;
    std::vector<int64_t> lineage_values;
    const U lineage = db_delta_lineage_select(inst, q, MssLineageLow::kNone, &lineage_values);
    const bool keyed = vyr::common::db_log_has_data_id(ids.info);
    const U data = db_log_data_table(inst, ids.info), cond = keyed ? u" AND LF_.logfile_data_id = ?" : u" ";
    const U head = inst->azure ? db_delta_format(u"INSERT INTO %s (%s, %s) SELECT %s, MAX(%s) ",
                                                 {table, n.rowid, u"VYR_STATE_ID", n.rowid, u"VYR_STATE_ID"})
                               : db_delta_format(u"SELECT %s, MAX(%s) %s INTO %s ",
                                                 {n.rowid, u"VYR_STATE_ID", u"VYR_STATE_ID", table});
    const U fill = db_delta_format(
        u"%s FROM ( SELECT %s, %s FROM %s LF_ INNER JOIN %s  ON %s = LF_.vyr_row_id %s WHERE %s IN ( %s ) UNION ALL   "
        u"SELECT %s, %s FROM %s LF_ INNER JOIN %s ON %s = LF_.vyr_row_id %s   WHERE %s IN ( %s ) ) _TMP%d GROUP BY %s ",
        {head, n.rowid, u"VYR_STATE_ID", data, n.adds, n.rowid, cond, u"VYR_STATE_ID", lineage, u"VYR_DELETES_ROW_ID",
         u"DELETED_AT", data, n.deletes, u"VYR_DELETES_ROW_ID", cond, u"DELETED_AT", lineage, m16(r->registration_id),
         n.rowid});
    {
      std::vector<int32_t> pairs;
      for (int half = 0; half < 2; ++half) {
        if (keyed) pairs.insert(pairs.end(), {DB_CT_INTEGER, 4});
        pairs.insert(pairs.end(), {DB_CT_INT64, 8, DB_CT_INT64, 8});
      }
      vyr::odbc::CliCursor c;
      rc = c.prepareParamsKind(inst, nullptr, fill, int16_t(pairs.size() / 2), pairs.data(), false, kCursorPrimary);
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "%s: Error initializing fetch on adds and deletes table.\n", who);
        return rc;
      }
      int16_t at = 1;
      for (int half = 0; rc == 0 && half < 2; ++half) {
        if (keyed) rc = c.setInt(at++, 0, ids.info.data_id);
        if (rc == 0) rc = c.setInt64(at++, 0, lineage_name);
        if (rc == 0) rc = c.setInt64(at++, 0, state);
      }
      int32_t rows = 0;
      if (rc == 0) rc = c.executeCount(&rows);
      if (rc == QO_NO_MORE_ROWS) rc = 0;
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "%s: Error selecting rows from adds and deletes table.\n", who);
        return rc;
      }
      table_made = true;
    }
    // The shapes of the adds rows about to go.
    const QO_LAYER* layer = nullptr;
    if ((rc = db_delta_layer(inst, *r, n, &layer)) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error getting layer, result = %d.\n", who, rc);
      return rc;
    }
    // The adds rows about to go: the newest change of each listed row.
    const U match = db_delta_format(u"EXISTS (SELECT * FROM (SELECT %s, %s FROM %s) TT        WHERE %s.%s = TT.%s AND "
                                    u"%s.%s = TT.%s)",
                                    {n.rowid, u"VYR_STATE_ID", table, n.adds, n.rowid, n.rowid, n.adds, u"VYR_STATE_ID",
                                     u"VYR_STATE_ID"});
    MssFeatureLog features(inst, *r, layer);
    if ((rc = features.open(n)) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error opening delete features logfile, result = %d.\n", who,
                       rc);
      return rc;
    }
    if (features.active()) {
      if ((rc = features.add(db_delta_format(u" (%s) AND %s IS NOT NULL",
                                             {match, db_edit_column_name(layer->spatial_column)}))) != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error adding FIDs to feature logfile, result = %d.\n", who,
                         rc);
        return rc;
      }
      if ((rc = features.close()) != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error closing delete features logfile, result = %d.\n",
                         who, rc);
        return rc;
      }
    }
    MssRasterLog rasters(inst, *r);
    if ((rc = rasters.by_condition(n, match)) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error closing delete rasterlogfile, result = %d.\n", who,
                       rc);
      return rc;
    }
    MssXmlLogs documents(inst, *r);
    if ((rc = documents.open(n)) == 0) rc = documents.add(match);
    if (rc == 0) rc = documents.close();
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "%s: Error creating xml deleted logfiles by sql, result = %d.\n", who, rc);
      return rc;
    }
    for (const auto& [target, row, at] : {std::tuple<const U*, const char16_t*, const char16_t*>{&n.adds, nullptr, u"VYR_STATE_ID"},
                                          std::tuple<const U*, const char16_t*, const char16_t*>{&n.deletes, u"VYR_DELETES_ROW_ID", u"DELETED_AT"}}) {
      const U row_column = row ? U(row) : n.rowid;
      rc = db_execute_immediate(
          inst,
          db_delta_format(u"DELETE FROM %s WHERE EXISTS  (SELECT * FROM (SELECT %s, %s FROM %s) TT WHERE %s.%s = TT.%s AND "
                          u"%s.%s = TT.%s)",
                          {*target, n.rowid, u"VYR_STATE_ID", table, *target, row_column, n.rowid, *target, at,
                           u"VYR_STATE_ID"}),
          true, 0);
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error removing rows from adds table, result = %d.\n", who,
                         rc);
        return undo(inst, rc);
      }
    }
    if ((rc = features.clean_up()) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error removing orphan shapes, result = %d.\n", who, rc);
      return undo(inst, rc);
    }
    if ((rc = rasters.clean_up(0)) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error removing orphan raster, result = %d.\n", who, rc);
      return undo(inst, rc);
    }
    if ((rc = documents.clean_up()) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: Error removing orphan xml docs, result = %d.\n", who, rc);
      return undo(inst, rc);
    }
    drop_table();
    ids.done();
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The trimmed list is read as numbers; the stretch and the removed states are written
// from the records' values. Up to five attempts, 2,000 ms apart, while SQL Server picks
// the attempt as a deadlock victim.
int DB_registered_table_trim_states(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t high, int64_t, int32_t,
                                    const VYRWCHAR* trimmed_list, const DB_LINEAGE_SUBQUERY* k1,
                                    const DB_LINEAGE_SUBQUERY* k2, const DB_LINEAGE_SUBQUERY* k3,
                                    const DB_LINEAGE_SUBQUERY* k4, int32_t high_is_leaf) {
  if (!inst || !r || !trimmed_list || !k1 || !k2 || !k3 || !k4) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    std::vector<int64_t> removed;
    if (!k3->bind) {
      if (int rc = db_delta_parse_state_list(trimmed_list, &removed)) return rc;
    }
    MssDeltaNames n;
    int rc = db_delta_table_names(inst, *r, &n);
    if (rc != 0) return rc;
    const QO_LAYER* layer = nullptr;
    if ((rc = db_delta_layer(inst, *r, n, &layer)) != 0) return undo(inst, rc);
    MssFeatureLog features(inst, *r, layer);
    if ((rc = features.open(n)) != 0) return undo(inst, rc);
    MssXmlLogs documents(inst, *r);
    if ((rc = documents.open(n)) != 0) return undo(inst, rc);
    MssRasterLog rasters(inst, *r);
    // Each attempt starts a transaction of its own.
    if ((rc = db_trans_commit_or_restart(inst)) != 0) return rc;
    bool logs_made = false;
    for (int attempt = 0; attempt < kTrimStateAttempts; ++attempt) {
      rc = S_trim_states_once(inst, attempt, *r, layer, high, removed, k1, k2, k3, k4, &logs_made, features,
                              rasters, documents, high_is_leaf != 0);
      if (rc == 0 || inst->common.xerr.dbms_code != kDeadlockVictim) break;
      if (attempt + 1 < kTrimStateAttempts) db_sleep(inst, kTrimStatePauseMs);
    }
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_registered_table_trim_states, VYR error: %d DBMS Error: %d  %U\n",
                       rc, inst->common.xerr.dbms_code, inst->common.xerr.message);
      features.discard();
      rasters.discard();
      documents.discard();
      return rc;
    }
    if ((rc = features.clean_up()) != 0) return rc;
    // The attempt has committed: each raster's delete commits too.
    if (rasters.count() != 0 && (rc = rasters.clean_up(1)) != 0) return rc;
    rasters.finish();
    return documents.clean_up();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

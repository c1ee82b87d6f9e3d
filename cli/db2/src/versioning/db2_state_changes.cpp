// The merge, fold and trim of whole states. Each failure takes back what the operation
// wrote, so that the delta tables keep the rows they had; the fold and the trim commit
// with their last statement, the merge's copy at its end. Inside a user transaction they
// run under a savepoint and commit nothing: a failure undoes only their own statements. The rasters and
// documents of the rows the fold replaces or removes, and of the rows the trim removes,
// that no row holds any more are deleted after them.
#include "versioning/db2_state_changes.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_delta_rows.h"
#include "registry/db2_side_tables.h"
#include "stream/db2_lineage_texts.h"
#include "tables/db2_metadata_calls.h"
#include "transactions/db2_transactions.h"
#include "versioning/db2_removed_rasters.h"
#include "versioning/db2_xml_state_logs.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/versioning/state_trim.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2::state_changes {
namespace {

using vyr::cli::db_sql_group;
using vyr::cli::SqlPiece;
using Text = std::u16string;

// A statement of a state change, its failure told with the operation's lines.
int run(DB_INSTANCE* inst, const Text& sql, int commit_kind, const char* op, const Text& table, const Text& state,
        const char* what) {
  const int rc = db_execute_ddlsql(inst, sql, true, commit_kind);
  if (rc == 0 || rc == kDb2NoRow) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s (%U,%U) Execute Immediate error (%d).\n", op, table.c_str(),
                   state.c_str(), rc);
  if (what) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s", what);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL:\n%U\n", sql.c_str());
  return db_delta_result(rc);
}

// A fold's or trim's unit of work: outside a user transaction committed by its last
// statement and rolled back whole on failure; inside one a savepoint, so that a failure
// leaves the user's own work, and the user's commit decides.
class ChangeUnit {
 public:
  explicit ChangeUnit(DB_INSTANCE* inst) : unit_(inst), nested_(db_trans_in_user_trans(inst) != 0) {}
  int begin() { return unit_.begin(); }
  int last_kind() const { return nested_ ? kDb2KeepOpen : 1; }
  int failed(int rc) { return unit_.end(rc); }
  // Once the last statement ran: outside it committed; inside the savepoint is let go.
  int stands() { return nested_ ? unit_.end(0) : 0; }
  // A clean-up after the last statement: committed outside, the savepoint let go inside.
  int commit() { return unit_.end(0); }

 private:
  Db2WriteUnit unit_;
  bool nested_;
};

Text text_of(Db2SqlText& t) { return vyr::core::wstr(t.s.text); }

}  // namespace
}  // namespace vyr::db2::state_changes

namespace vyr::db2 {

int db_registered_table_trim_state(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t parent, const VYRWCHAR* kept,
                                   const VYRWCHAR* removed, int32_t* first_call, bool keep_deletes_states,
                                   Db2RemovedRasters* rasters, Db2XmlLogs* documents) {
  namespace sc = state_changes;
  if (!inst || !reg || !first_call) return QO_INVALID_POINTER;
  if (((reg->object_flags & DB_REG_XML) && !documents) || ((reg->object_flags & DB_REG_RASTER) && !rasters))
    return QO_OPERATION_NOT_AVAILABLE;
  return vyr::db2::db_delta_guarded([&]() -> int {
    const Db2DeltaNames n = db_delta_names(inst, *reg);
    const std::u16string rowid = db_delimited_identifier(n.rowid);
    if (rowid.empty()) return QO_INVALID_PARAM_VALUE;
    std::u16string l, q;
    bool select = false;
    if (int rc = db_delta_state_list(kept, &l, &select)) return rc;
    if (int rc = db_delta_state_list(removed, &q, &select)) return rc;
    const std::u16string p = db_state_text(parent);
    sc::ChangeUnit unit(inst);
    if (int rc = unit.begin()) return rc;
    const std::vector<vyr::cli::TrimStatement> steps = vyr::cli::db_trim_state_statements(
        [](const std::u16string& adds, const std::u16string& deletes, const std::u16string& r, const std::u16string& l,
           const std::u16string& p) {
          return u"UPDATE " + adds + u" a SET VYR_STATE_ID = " + p + u" WHERE a.VYR_STATE_ID IN (" + l + u") AND (a." +
                 r + u",a.VYR_STATE_ID) NOT IN (SELECT d.VYR_DELETES_ROW_ID,d.VYR_STATE_ID FROM " + deletes +
                 u" d WHERE d.DELETED_AT IN (" + l + u"))";
        },
        n.adds, n.deletes, rowid, l, q, p, keep_deletes_states);
    // The removed states' rasters and documents, once for the trim: its log files outlive
    // a retry.
    if (*first_call == 0 && rasters)
      if (int rc = rasters->collect_where(n.adds, u"VYR_STATE_ID IN (" + q + u")")) return unit.failed(rc);
    if (*first_call == 0 && documents)
      if (int rc = db_xml_deleted_logfiles_by_ids(n, q, documents)) return unit.failed(rc);
    *first_call = 1;
    for (size_t i = 0; i < steps.size(); ++i) {
      const bool last = i + 1 == steps.size();
      const int rc = db_odbc_execute_ddlsql(inst, steps[i].sql, true, last ? unit.last_kind() : kDb2KeepOpen);
      if (rc == 0) continue;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_trim_state (%U,%U) Execute Immediate error (%d).\n",
                       n.business.c_str(), p.c_str(), rc);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s", steps[i].what);
      return unit.failed(db_delta_result(rc));
    }
    return unit.stands();
  });
}

}  // namespace vyr::db2

namespace sc = vyr::db2::state_changes;

extern "C" {

// The adds rows the source states made and did not delete become the target's, and each
// row they deleted gets a deletes row at the target for the version the target sees:
// one unit of work.
int DB_registered_table_copy_changes(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t target, int32_t,
                                     const VYRWCHAR* hiding, const VYRWCHAR* sources, const VYRWCHAR* seen) {
  using namespace vyr::db2;
  if (!inst || !reg) return QO_INVALID_POINTER;
  return vyr::db2::db_delta_guarded([&]() -> int {
    const Db2DeltaNames n = db_delta_names(inst, *reg);
    const std::u16string r = db_delimited_identifier(n.rowid);
    if (r.empty()) return QO_INVALID_PARAM_VALUE;
    std::u16string x, s, l;
    bool select = false;
    if (int rc = db_delta_state_list(hiding, &x, &select)) return rc;
    if (int rc = db_delta_state_list(sources, &s, &select)) return rc;
    if (int rc = db_delta_state_list(seen, &l, &select)) return rc;
    const std::u16string t = db_state_text(target);
    std::vector<std::u16string> columns;
    if (int rc = db_delta_column_names(inst, n.business, *reg, &columns)) return rc;
    std::u16string list;
    for (const std::u16string& c : columns) list += c + u",";
    // Both inserts are one unit: committed at the end outside a user transaction (the
    // merge's reads from other connections see the new state's rows), under a savepoint
    // inside one; a failure takes both back.
    Db2WriteUnit unit(inst);
    if (int rc = unit.begin()) return rc;
    Db2SqlText adds;
    int rc = sc::db_sql_group(&adds.s, {"INSERT INTO ", n.adds, " (", list, kStateIdColumn, ") "});
    if (rc == 0) rc = sc::db_sql_group(&adds.s, {"SELECT ", list, t, " FROM ", n.adds, " a "});
    if (rc == 0) rc = sc::db_sql_group(&adds.s, {"WHERE a.", kStateIdColumn, " IN (", s, ") AND "});
    if (rc == 0)
      rc = sc::db_sql_group(&adds.s, {"NOT EXISTS (SELECT ", kDeletesRowIdColumn, ",", kStateIdColumn, " "});
    if (rc == 0) rc = sc::db_sql_group(&adds.s, {"FROM ", n.deletes, " d "});
    if (rc == 0) rc = sc::db_sql_group(&adds.s, {"WHERE ", kDeletedAtColumn, " IN (", s, ") AND "});
    if (rc == 0) rc = sc::db_sql_group(&adds.s, {" a.", kStateIdColumn, " = d.", kStateIdColumn, " AND "});
    if (rc == 0) rc = sc::db_sql_group(&adds.s, {" a.", r, " = d.", kDeletesRowIdColumn, ")"});
    if (rc == 0)
      rc = sc::run(inst, sc::text_of(adds), kDb2KeepOpen, "DB_registered_table_copy_changes", n.adds, t, nullptr);
    if (rc != 0) return unit.end(rc);
    Db2SqlText dels;
    rc = sc::db_sql_group(&dels.s, {"INSERT INTO ", n.deletes, " (", kStateIdColumn, ",", kDeletesRowIdColumn, ",",
                                    kDeletedAtColumn, ") "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"SELECT a.", kStateIdColumn, ", d.", kDeletesRowIdColumn, ",", t, " "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"FROM (SELECT a2.", r, ",a2.", kStateIdColumn, " "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"FROM ", n.adds, " a2 "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"WHERE a2.", kStateIdColumn, " IN (", l, ") AND "});
    if (rc == 0)
      rc = sc::db_sql_group(&dels.s, {"NOT EXISTS (SELECT ", kDeletesRowIdColumn, ",", kStateIdColumn, " "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"FROM ", n.deletes, " d2 "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"WHERE d2.", kDeletedAtColumn, " IN (", x, ") AND "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"a2.", kStateIdColumn, " = d2.", kStateIdColumn, " AND "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"a2.", r, " = d2.", kDeletesRowIdColumn, " ) "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"UNION ALL "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"SELECT b.", r, ",0 "});
    if (rc == 0)
      rc = sc::db_sql_group(&dels.s, {"FROM ", n.business, " b WHERE NOT EXISTS (SELECT ", kDeletesRowIdColumn, ",",
                                      kStateIdColumn, " "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"FROM ", n.deletes, " d3 "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"WHERE d3.", kDeletedAtColumn, " IN (", x, ") AND "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {" b.", r, " = d3.", kDeletesRowIdColumn, ")"});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {") a ( ", r, ",", kStateIdColumn, " ),"});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"(SELECT DISTINCT ", kDeletesRowIdColumn, " "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"FROM ", n.deletes, " "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"WHERE ", kDeletedAtColumn, " IN (", s, ")) d "});
    if (rc == 0) rc = sc::db_sql_group(&dels.s, {"WHERE a.", r, " = d.", kDeletesRowIdColumn});
    if (rc == 0)
      rc = sc::run(inst, sc::text_of(dels), kDb2KeepOpen, "DB_registered_table_copy_changes", n.adds, t, nullptr);
    return unit.end(rc);
  });
}

// The folded states' versions become the business table's rows; the delta rows of the
// removed states and of the state itself go; deletes rows of the folded states then name
// base rows. One unit, committed by its last statement.
int DB_registered_table_make_state_base(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t state, int32_t,
                                        const VYRWCHAR* folded, const VYRWCHAR* removed) {
  using namespace vyr::db2;
  if (!inst || !reg) return QO_INVALID_POINTER;
  return vyr::db2::db_delta_guarded([&]() -> int {
    const Db2DeltaNames n = db_delta_names(inst, *reg);
    const std::u16string r = db_delimited_identifier(n.rowid);
    if (r.empty()) return QO_INVALID_PARAM_VALUE;
    std::u16string p, q;
    bool p_select = false, q_select = false;
    if (int rc = db_delta_state_list(folded, &p, &p_select)) return rc;
    if (removed && removed[0] == 0) q = u"-1";
    else if (int rc = db_delta_state_list(removed, &q, &q_select)) return rc;
    const std::u16string s = db_state_text(state);
    const char* op = "DB_registered_table_make_state_base";
    sc::ChangeUnit unit(inst);
    if (int rc = unit.begin()) return rc;
    // The rasters of the base rows the fold replaces and of the adds rows it removes.
    Db2RemovedRasters rasters(inst, *reg);
    const std::u16string gone = q_select ? u"VYR_STATE_ID IN (" + q + u") OR VYR_STATE_ID = " + s
                                         : u"VYR_STATE_ID IN (" + q + u"," + s + u")";
    int rc = rasters.collect_where(n.business, r + u" IN (SELECT DISTINCT d." + kDeletesRowIdColumn + u" FROM " +
                                                   n.deletes + u" d WHERE d." + kDeletedAtColumn + u" IN (" + p + u"))");
    if (rc == 0) rc = rasters.collect_where(n.adds, u"VYR_STATE_ID IN (" + p + u") OR " + gone);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: \n\tError adding base table rows to raster logfile.\n", op);
      return unit.failed(rc);
    }
    // The same for the documents.
    Db2XmlLogs documents(inst, *reg);
    if ((rc = db_xml_deleted_logfiles_by_replaced(n, p, u"VYR_STATE_ID IN (" + p + u") OR " + gone, &documents))) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: \n\tError adding base table rows to xml logfiles.\n", op);
      return unit.failed(rc);
    }
    rc = sc::run(inst,
                     u"DELETE FROM " + n.business + u" WHERE " + r + u" IN (SELECT DISTINCT " + r + u" FROM " +
                         n.business + u", " + n.deletes + u" d WHERE " + r + u" = d." + kDeletesRowIdColumn + u" AND " +
                         kDeletedAtColumn + u" IN (" + p + u"))",
                     kDb2KeepOpen, op, n.business, s, "Error when deleting replaced rows from base table.\n");
    if (rc != 0) return unit.failed(rc);
    std::vector<std::u16string> columns;
    if ((rc = db_delta_column_names(inst, n.business, *reg, &columns)) != 0) return unit.failed(rc);
    std::u16string plain, prefixed;
    for (const std::u16string& c : columns) {
      plain += (plain.empty() ? u"" : u",") + c;
      prefixed += (prefixed.empty() ? u"" : u",") + (u"a." + c);
    }
    rc = S_execute_dmlsql(inst,
                          u"INSERT INTO " + n.business + u" (" + plain + u") SELECT " + prefixed + u" FROM " + n.adds +
                              u" a WHERE a." + kStateIdColumn + u" IN (" + p + u") AND (a." + r + u",a." +
                              kStateIdColumn + u") NOT IN (SELECT d." + kDeletesRowIdColumn + u", d." + kStateIdColumn +
                              u" FROM " + n.deletes + u" d WHERE d." + kDeletedAtColumn + u" IN (" + p + u"))",
                          kDb2KeepOpen, u"Error when copying rows between states.");
    if (rc != 0) return unit.failed(rc);
    // The removed states' rows and the state's own: Q as a SELECT joined as it is, else
    // Q's ids and the state as a VALUES list.
    auto removal = [&](const std::u16string& table, const char16_t* alias, const std::u16string& column) {
      const std::u16string head = u"DELETE FROM " + table + u" WHERE  " + column + u" IN ( SELECT DISTINCT " + alias +
                                  u"." + column + u" FROM " + table + u" " + alias + u", (";
      const std::u16string tail = u") l (" + column + u") WHERE  " + alias + u"." + column + u" = l." + column + u")";
      return q_select ? head + q + tail + u" OR " + column + u" = " + s : head + u"VALUES " + q + u"," + s + tail;
    };
    if ((rc = sc::run(inst, removal(n.adds, u"a", u"vyr_state_id"), kDb2KeepOpen, op, n.business, s,
                      "Error when deleting unneeded rows from adds table.\n")))
      return unit.failed(rc);
    if ((rc = sc::run(inst, removal(n.deletes, u"d", u"deleted_at"), kDb2KeepOpen, op, n.business, s,
                      "Error when deleting unneeded rows from deletes table.\n")))
      return unit.failed(rc);
    if ((rc = sc::run(inst,
                      u"UPDATE " + n.deletes + u" SET    " + kStateIdColumn + u" = 0 WHERE  " + kStateIdColumn +
                          u" IN (" + p + u")",
                      unit.last_kind(), op, n.business, s, "Error when updating rows in deletes table.\n")))
      return unit.failed(rc);
    // The collected rasters and documents no row holds any more, once the fold stands.
    if (!(reg->object_flags & (DB_REG_RASTER | DB_REG_XML))) return unit.stands();
    if ((rc = rasters.remove_orphans())) return unit.failed(rc);
    if ((rc = documents.delete_orphans())) return unit.failed(rc);
    if ((rc = unit.commit()) == 0) documents.finish();
    return rc;
  });
}

}  // extern "C"

// Saving a lineage to base: the business table takes what the state sees (the rows its
// lineage deleted go, inserted rows come in, updated rows take their new version), the
// current states of other versions get delete entries for versions they would now see
// twice, and the lineage's delta rows go. The statements run through the caller's
// runner; the updates that join the business table are the back-end's texts.
#include "vyr/cli/versioning/save_to_base.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/kept_copies.h"
#include "vyr/common/state.h"
#include "vyr/common/state_select_one.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

using U = std::u16string;

using Rows = std::vector<std::pair<int64_t, int64_t>>;

constexpr int32_t kStatesRowset = 100;

// What every step of one save shares.
struct Save {
  const SaveToBasePolicy& p;
  DB_INSTANCE* inst;
  const SaveTarget& x;
  SaveRunner& runner;
  const SaveTables& t;
};

// Each place the saved lineage's subquery stands takes its pair of values, after the
// `lead` 32-bit values; a subquery with its numbers written out takes none.
int run(Save& s, const U& sql, const std::vector<int32_t>& lead = {}, Rows* rows = nullptr) {
  std::vector<int64_t> values(lead.begin(), lead.end());
  const U& l = s.x.lineage;
  if (l.find(u'?') != U::npos)
    for (size_t at = sql.find(l); at != U::npos; at = sql.find(l, at + l.size()))
      values.insert(values.end(), {s.x.lineage_name, s.x.state});
  return s.runner.run(sql, int(lead.size()), values, rows);
}

// The derived table of one filter kind over the given columns, under the alias, for the
// saved state, or for another state with its lineage written out.
int derived(Save& s, int32_t kind, const std::vector<U>& columns, const char16_t* alias, U* out,
            const U& lineage = U(), int64_t state = -1, int64_t lineage_name = 0) {
  vyr::common::OneTableStateSelect one;
  vyr::common::db_state_select_one_table(s.x.registration_id, alias, s.x.rowid_column, columns, kind,
                                         state < 0 ? s.x.state : state, state < 0 ? s.x.lineage_name : lineage_name,
                                         &one);
  DB_STATE_SELECT& ss = one.select;
  // The differences are those since state 0: the source's own part of the lineage is
  // the lineage without the base state.
  const U own = s.x.lineage + u" AND l.lineage_id > 0";
  ss.lineage_text = lineage.empty() ? s.x.lineage.c_str() : lineage.c_str();
  ss.source_only_text = lineage.empty() ? own.c_str() : lineage.c_str();
  return s.p.versioned_table_sql(s.inst, &ss, s.x.table.c_str(), out);
}

// The registration's names as the kept copies' statements write them.
vyr::common::KeptCopyNames kept_names(const Save& s) {
  vyr::common::KeptCopyNames n;
  n.adds = s.t.adds;
  n.deletes = s.t.deletes;
  n.geometry = s.t.geometry;
  n.rowid = s.t.rowid;
  n.states = s.x.states;
  n.lineages = s.t.lineages;
  for (const U& c : s.x.columns) n.columns.push_back(s.x.column(c));
  return n;
}

U own_edit(const Save& s, const U& alias) { return vyr::common::db_kept_own_edit(kept_names(s), alias); }

// The save's columns and the state of each version, for own_edit.
std::vector<U> with_state(const std::vector<U>& columns) {
  std::vector<U> out = columns;
  out.push_back(u"VYR_STATE_ID");
  return out;
}

int S_save_deletes_to_base(Save& s) {
  U d;
  if (int rc = derived(s, 13, {s.x.rowid_column}, u"", &d)) return rc;
  // Hidden by a delete of the lineage, not by the mark of a row it never saw.
  const U hidden = vyr::common::db_kept_hidden_by_lineage(kept_names(s), s.x.lineage);
  if (int rc = run(s, u"DELETE FROM " + s.t.business + u" WHERE " + s.t.rowid + u" IN " + d + hidden)) return rc;
  return s.t.geometry.empty() || !s.x.orphan_cad_rows ? 0 : s.x.orphan_cad_rows();
}

// The CAD rows of the versions mode 1 or 2 wrote into the business table become
// state 0's.
int S_save_cad_inserts_to_base(Save& s, int mode) {
  const char16_t* alias = mode == 1 ? u"i" : u"u";
  U d;
  if (int rc = derived(s, mode == 1 ? 11 : 12, {s.x.rowid_column, u"VYR_STATE_ID"}, alias, &d)) return rc;
  const U a(alias);
  U sql = u"INSERT INTO " + s.t.geometry + u"(GEOMETRY_ID,VYR_STATE_ID,CAD) SELECT g.GEOMETRY_ID,0,g.CAD FROM " +
          s.t.geometry + u" g INNER JOIN " + d + u" ON " + a + u"." + s.t.rowid + u"= g.GEOMETRY_ID AND " + a +
          u".VYR_STATE_ID=g.VYR_STATE_ID WHERE " + own_edit(s, a);
  if (mode == 2)
    sql += u" AND u." + s.t.rowid + u" NOT IN (SELECT GEOMETRY_ID FROM " + s.t.geometry + u" WHERE VYR_STATE_ID = 0 )";
  return run(s, sql);
}

// The state-0 CAD rows of updated rows take their new versions' CAD data; those whose
// new version has none go. Only state 0's: the other states' CAD rows belong to their
// own versions.
int S_save_cad_updates_to_base(Save& s) {
  const U alias = u"V__" + vyr::common::db_decimal(s.x.registration_id);
  U d;
  if (int rc = derived(s, 12, {s.x.rowid_column, u"VYR_STATE_ID"}, alias.c_str(), &d)) return rc;
  // The joins one after the other: the same inner joins as nested ones, in the form
  // every reader takes.
  int rc = run(s, s.p.update_cad(s.t.geometry, d, alias, s.t.rowid, own_edit(s, alias)));
  if (rc != 0) return rc;
  U bare;
  if ((rc = derived(s, 12, {s.x.rowid_column, u"VYR_STATE_ID"}, u"", &bare)) != 0) return rc;
  return run(s, s.p.delete_unused_cad(s.t.geometry, bare));
}

// Mode 1 the rows the lineage inserted, mode 2 its updated rows whose business row is
// gone.
int S_save_inserts_to_base(Save& s, int mode) {
  const U a = mode == 1 ? u"i" : u"u";
  U d;
  if (int rc = derived(s, mode == 1 ? 11 : 12, with_state(s.x.columns), a.c_str(), &d)) return rc;
  U list;
  for (const U& c : s.x.columns) list += (list.empty() ? U() : U(u",")) + a + u"." + s.x.column(c);
  U sql = u"INSERT INTO " + s.t.business + u"  SELECT " + list + u" FROM " + d + u" WHERE " + own_edit(s, a);
  if (mode == 2) sql += u" AND u." + s.t.rowid + u" NOT IN (SELECT " + s.t.rowid + u" FROM " + s.t.business + u")";
  if (int rc = run(s, sql)) return rc;
  return s.t.geometry.empty() ? 0 : S_save_cad_inserts_to_base(s, mode);
}

// The target is the business table's alias in the FROM clause: named by its own name it
// would be a second, unjoined reference to the table.
int S_save_updates_to_base(Save& s) {
  const U alias = u"V__" + vyr::common::db_decimal(s.x.registration_id);
  U d;
  if (int rc = derived(s, 12, with_state(s.x.columns), alias.c_str(), &d)) return rc;
  U set;
  for (const U& c : s.x.columns) {
    if (s.p.same_name(s.inst, c.c_str(), s.x.rowid_column.c_str())) continue;
    const U q = s.x.column(c);
    set += (set.empty() ? U() : U(u",")) + q + u" = " + alias + u"." + q;
  }
  if (!set.empty()) {
    const int rc = run(s, s.p.update_business(set, s.t.business, d,
                                              alias + u"." + s.t.rowid + u" = B." + s.t.rowid + u" AND " + own_edit(s, alias)));
    if (rc != 0) return rc;
  }
  return s.t.geometry.empty() ? 0 : S_save_cad_updates_to_base(s);
}

// Another state's lineage with its numbers in the text (they come from the states
// table): its statements bind only the saved lineage's values.
int lineage_written_out(Save& s, int64_t state, int64_t lineage_name, U* out) {
  return vyr::common::db_state_lineage_written(s.inst, state, lineage_name, out);
}

int S_keep_other_versions(Save& s) {
  vyr::common::KeepOtherVersionsFace face;
  face.other_heads = [&s](Rows* heads) {
    return run(s, vyr::common::db_kept_other_heads_sql(s.x.states, s.x.versions, s.x.lineage), {}, heads);
  };
  face.lineage_of = [&s](int64_t h, int64_t name, U* out) { return lineage_written_out(s, h, name, out); };
  face.view_of = [&s](int64_t h, int64_t name, const U& lineage, U* view) {
    return derived(s, 2, with_state(s.x.columns), u"v", view, lineage, h, name);
  };
  face.run = [&s](const U& sql) { return run(s, sql); };
  return vyr::common::db_keep_other_versions(kept_names(s), s.x.lineage, face);
}

// The current states of versions outside the lineage in which the table was modified.
int S_get_version_states_outside(Save& s, Rows* out) {
  return run(s,
             u"SELECT s.state_id,s.lineage_name FROM " + s.x.states + u" s, " + s.x.versions + u" v, " + s.x.modified +
                 u" m WHERE s.state_id = v.state_id AND s.state_id = m.state_id AND m.registration_id = ? AND "
                 u"s.state_id NOT IN (" + s.x.lineage + u")",
             {s.x.registration_id}, out);
}

// The versions a state sees of rows it sees more than once, the newest of each row
// first; each older one gets the delete entry made at the newest one's state. Nothing
// is committed here: the entries belong to the save.
int db_repair_duplicate_rows(Save& s, int64_t state, int64_t lineage_name, int32_t* written) {
  U lineage;
  int rc = lineage_written_out(s, state, lineage_name, &lineage);
  if (rc != 0) return rc;
  U rows, twice;
  if ((rc = derived(s, 2, {s.x.rowid_column, u"VYR_STATE_ID"}, u"v", &rows, lineage, state, lineage_name)) != 0 ||
      (rc = derived(s, 2, {s.x.rowid_column}, u"x", &twice, lineage, state, lineage_name)) != 0)
    return rc;
  Rows versions;
  rc = run(s,
           u"SELECT v." + s.t.rowid + u", v.VYR_STATE_ID FROM " + rows + u" WHERE v." + s.t.rowid + u" IN (SELECT x." +
               s.t.rowid + u" FROM " + twice + u" GROUP BY x." + s.t.rowid + u" HAVING COUNT(*) > 1) ORDER BY 1, 2 DESC",
           {}, &versions);
  if (rc != 0) return rc;
  int32_t duplicates = 0;
  for (size_t i = 0; i < versions.size(); ++i)
    if (i == 0 || versions[i].first != versions[i - 1].first) ++duplicates;
  if (duplicates == 0) return 0;
  MUB_print_vyrerr(common_state(s.inst)->log, VYR_LOG_ERROR,
                   "Repair Tables: %d duplicates found in %U at state %I64d, lineage name %I64d.\n", duplicates,
                   s.t.business.c_str(), state, lineage_name);
  const U insert = u"INSERT INTO " + s.t.deletes + u" (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (?,?,?)";
  for (size_t i = 1; rc == 0 && i < versions.size(); ++i) {
    if (versions[i].first != versions[i - 1].first) continue;
    rc = s.runner.run(insert, 0, {versions[i].second, versions[i].first, versions[i - 1].second}, nullptr);
    if (rc == 0) ++*written;
  }
  return rc;
}

int S_create_missing_deletes(Save& s) {
  Rows states;
  int rc = S_get_version_states_outside(s, &states);
  int32_t written = 0;
  for (size_t i = 0; rc == 0 && i < states.size(); ++i)
    rc = db_repair_duplicate_rows(s, states[i].first, states[i].second, &written);
  return rc;
}

int S_delete_lineage_rows(Save& s, const U& table, const char16_t* column) {
  return run(s, u"DELETE FROM " + table + u" WHERE " + column + u" IN (" + s.x.lineage + u")");
}

}  // namespace

int PrimarySaveRunner::run(const U& sql, int lead, const std::vector<int64_t>& values, Rows* rows) {
  std::vector<int32_t> types;
  for (size_t i = 0; i < values.size(); ++i)
    types.insert(types.end(), {int(i) < lead ? DB_CT_INTEGER : DB_CT_INT64, int(i) < lead ? 4 : 8});
  vyr::odbc::CliCursor cursor;
  int rc = cursor.openAndPrepareWithParams(inst_, nullptr, sql, int16_t(values.size()), types.data(), vyr::odbc::kCursorPrimary);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i)
    rc = int(i) < lead ? cursor.setInt(int16_t(i + 1), 0, int32_t(values[i]))
                       : cursor.setInt64(int16_t(i + 1), 0, values[i]);
  if (rc == 0) rc = rows ? cursor.executeRowset(kStatesRowset) : cursor.execute();
  for (; rows && rc == 0; rc = cursor.fetch()) {
    int null = 0;
    int64_t a = 0, b = 0;
    rc = cursor.getInt64(1, &null, &a);
    if (rc == 0) rc = cursor.getInt64(2, &null, &b);
    if (rc != 0) break;
    rows->emplace_back(a, b);
  }
  if (rc != 0 && rc != QO_NO_MORE_ROWS && failed_) failed_(inst_, cursor.lastError());
  cursor.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_save_to_base_steps(const SaveToBasePolicy& p, DB_INSTANCE* inst, const SaveTarget& target, SaveRunner& runner) {
  Save s{p, inst, target, runner, target.t};
  struct Step {
    int (*run)(Save&);
    const char* failure;
  };
  static const Step kSteps[] = {
      {S_keep_other_versions, "DB_registered_table_save_to_base: Error keeping other versions' rows, rc = %d\n\n"},
      {S_save_deletes_to_base, "DB_registered_table_save_to_base: Error writing deletes to base table, rc = %d\n\n"},
      {[](Save& x) { return S_save_inserts_to_base(x, 1); },
       "DB_registered_table_save_to_base: Error writing inserts to base table, rc = %d\n\n"},
      {S_save_updates_to_base, "DB_registered_table_save_to_base: Error writing updates to base table, rc = %d\n\n"},
      {[](Save& x) { return S_save_inserts_to_base(x, 2); },
       "DB_registered_table_save_to_base: Error writing missing update rows to base table, rc = %d\n\n"},
      {S_create_missing_deletes, "DB_registered_table_save_to_base: Error creating missing deletes entries, rc = %d\n\n"},
      {[](Save& x) { return S_delete_lineage_rows(x, x.t.adds, u"VYR_STATE_ID"); },
       "DB_registered_table_save_to_base: Error deleting from adds table, rc = %d\n\n"},
      {[](Save& x) { return S_delete_lineage_rows(x, x.t.deletes, u"DELETED_AT"); },
       "DB_registered_table_save_to_base: Error deleting from deletes table, rc = %d\n\n"},
  };
  for (const Step& step : kSteps) {
    if (int rc = step.run(s)) {
      MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_DIAG, step.failure, rc);
      return rc;
    }
  }
  return 0;
}

}  // namespace vyr::cli

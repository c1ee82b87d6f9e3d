// Saving a lineage to base: the business table takes what the state sees (the rows its
// lineage deleted go, inserted rows come in, updated rows take their new version), the
// current states of other versions get delete entries for versions they would now see
// twice, and the lineage's delta rows go. Everything runs on the primary connection in
// one transaction that the caller commits; a failure rolls it back whole.
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base_saves/mss_base_saves.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "editing/mss_edit.h"
#include "layers/mss_layer_maintenance.h"
#include "row_ops/mss_raster_log.h"
#include "row_ops/mss_row_ops.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/kept_copies.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using U = std::u16string;
using Rows = std::vector<std::pair<int64_t, int64_t>>;

constexpr int32_t kStatesRowset = 100;

// What every step of one save shares.
struct Save {
  DB_INSTANCE* inst;
  const MssSaveTarget& x;
  MssSaveRunner& runner;
  const MssDeltaTables& t;
};

// Each place the saved lineage's subquery stands takes its pair of values, after the
// `lead` 32-bit values.
int run(Save& s, const U& sql, const std::vector<int32_t>& lead = {}, Rows* rows = nullptr) {
  std::vector<int64_t> values(lead.begin(), lead.end());
  const U& l = s.x.lineage;
  for (size_t at = sql.find(l); at != U::npos; at = sql.find(l, at + l.size()))
    values.insert(values.end(), {s.x.lineage_name, s.x.state});
  return s.runner.run(sql, int(lead.size()), values, rows);
}

// The derived table of one filter kind over the given columns, under the alias, for the
// saved state, or for another state with its lineage written out.
int derived(Save& s, int32_t kind, const std::vector<U>& columns, const char16_t* alias, U* out,
            const U& lineage = U(), int64_t state = -1, int64_t lineage_name = 0) {
  std::vector<const VYRWCHAR*> names;
  for (const U& c : columns) names.push_back(c.c_str());
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = s.x.registration_id;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, alias);
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, s.x.rowid_column.c_str());
  entry.column_count = int16_t(names.size());
  entry.columns = names.data();
  DB_STATE_SELECT ss{};
  ss.filter_type = kind;
  ss.state_id = state < 0 ? s.x.state : state;
  ss.lineage_name = state < 0 ? s.x.lineage_name : lineage_name;
  // The differences are those since state 0: the source's own part of the lineage is
  // the lineage without the base state.
  const U own = s.x.lineage + u" AND l.lineage_id > 0";
  ss.lineage_text = lineage.empty() ? s.x.lineage.c_str() : lineage.c_str();
  ss.source_only_text = lineage.empty() ? own.c_str() : lineage.c_str();
  ss.table_count = 1;
  ss.tables = &entry;
  return db_versioned_table_sql(s.inst, nullptr, &ss, s.x.table.c_str(), 0, out);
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
  for (const U& c : s.x.columns) n.columns.push_back(s.t.column(c));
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
  const U alias = u"V__" + db_edit_number(s.x.registration_id);
  U d;
  if (int rc = derived(s, 12, {s.x.rowid_column, u"VYR_STATE_ID"}, alias.c_str(), &d)) return rc;
  // The joins one after the other: the same inner joins as nested ones, in the form
  // every reader takes.
  int rc = run(s, u"UPDATE geometry SET geometry.CAD=g.CAD FROM " + s.t.geometry + u" geometry INNER JOIN " +
                      s.t.geometry + u" g ON geometry.GEOMETRY_ID = g.GEOMETRY_ID INNER JOIN " + d + u" ON " + alias +
                      u"." + s.t.rowid + u" = g.GEOMETRY_ID AND g.VYR_STATE_ID=" + alias +
                      u".VYR_STATE_ID WHERE geometry.VYR_STATE_ID=0 AND " + own_edit(s, alias));
  if (rc != 0) return rc;
  U bare;
  if ((rc = derived(s, 12, {s.x.rowid_column, u"VYR_STATE_ID"}, u"", &bare)) != 0) return rc;
  return run(s, u"WITH geom_temp (objectid, vyr_state_id) AS " + bare + u"DELETE FROM " + s.t.geometry + u" FROM " +
                    s.t.geometry + u" g INNER JOIN geom_temp ON g.geometry_id = objectid AND  g.VYR_STATE_ID = 0 AND "
                    u"g.geometry_id NOT IN (SELECT g1.geometry_id FROM " + s.t.geometry +
                    u" g1 INNER JOIN geom_temp ON g1.geometry_id = objectid AND  g1.VYR_STATE_ID = "
                    u"geom_temp.vyr_state_id)");
}

// Mode 1 the rows the lineage inserted, mode 2 its updated rows whose business row is
// gone.
int S_save_inserts_to_base(Save& s, int mode) {
  const U a = mode == 1 ? u"i" : u"u";
  U d;
  if (int rc = derived(s, mode == 1 ? 11 : 12, with_state(s.x.columns), a.c_str(), &d)) return rc;
  U list;
  for (const U& c : s.x.columns) list += (list.empty() ? U() : U(u",")) + a + u"." + s.t.column(c);
  U sql = u"INSERT INTO " + s.t.business + u"  SELECT " + list + u" FROM " + d + u" WHERE " + own_edit(s, a);
  if (mode == 2) sql += u" AND u." + s.t.rowid + u" NOT IN (SELECT " + s.t.rowid + u" FROM " + s.t.business + u")";
  if (int rc = run(s, sql)) return rc;
  return s.t.geometry.empty() ? 0 : S_save_cad_inserts_to_base(s, mode);
}

// The target is the business table's alias in the FROM clause: named by its own name it
// would be a second, unjoined reference to the table.
int S_save_updates_to_base(Save& s) {
  const U alias = u"V__" + db_edit_number(s.x.registration_id);
  U d;
  if (int rc = derived(s, 12, with_state(s.x.columns), alias.c_str(), &d)) return rc;
  U set;
  for (const U& c : s.x.columns) {
    if (db_compare_names(s.inst, c.c_str(), s.x.rowid_column.c_str()) == 0) continue;
    const U q = s.t.column(c);
    set += (set.empty() ? U() : U(u",")) + q + u" = " + alias + u"." + q;
  }
  if (!set.empty()) {
    const int rc = run(s, u"UPDATE B SET " + set + u" FROM " + s.t.business + u" B INNER JOIN " + d + u" ON " + alias +
                              u"." + s.t.rowid + u" = B." + s.t.rowid + u" AND " + own_edit(s, alias));
    if (rc != 0) return rc;
  }
  return s.t.geometry.empty() ? 0 : S_save_cad_updates_to_base(s);
}

// Another state's lineage with its numbers in the text (they come from the states
// table): its statements bind only the saved lineage's values.
int lineage_written_out(Save& s, int64_t state, int64_t lineage_name, U* out) {
  DB_STATE_INFO head{};
  head.state_id = state;
  head.lineage_name = lineage_name;
  VYRWCHAR* text = nullptr;
  const int rc = DB_state_lineage_string(s.inst, &head, nullptr, 0, &text, 0, 0, 0);
  *out = text ? U(text) : U();
  std::free(text);
  return rc;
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
  MUB_print_vyrerr(s.inst->common.log, VYR_LOG_ERROR,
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

// The statements on the primary connection, bound as the runner is told.
class PrimaryRunner : public MssSaveRunner {
 public:
  explicit PrimaryRunner(DB_INSTANCE* inst) : inst_(inst) {}
  int run(const U& sql, int lead, const std::vector<int64_t>& values, Rows* rows) override {
    std::vector<int32_t> types;
    for (size_t i = 0; i < values.size(); ++i)
      types.insert(types.end(), {int(i) < lead ? DB_CT_INTEGER : DB_CT_INT64, int(i) < lead ? 4 : 8});
    vyr::odbc::CliCursor cursor;
    int rc = cursor.openAndPrepareWithParams(inst_, nullptr, sql, int16_t(values.size()), types.data(), kCursorPrimary);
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
    cursor.close();
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  }

 private:
  DB_INSTANCE* inst_;
};

// The shapes the lineage's rows hold before the save (those of the business rows it
// deleted or updated, and of its adds rows) are logged: after the save, the ones no row
// uses any more go. Native layers log row ids (their CAD rows), others feature ids.
int S_log_lineage_features(DB_INSTANCE* inst, const DB_REGINFO& r, const MssSaveTarget& x, const QO_LAYER* layer,
                           MssFeatureLog& features) {
  MssDeltaNames n;
  if (int rc = db_delta_table_names(inst, r, &n)) return rc;
  if (int rc = features.open(n)) return rc;
  if (!features.active()) return 0;
  const U lineage = db_delta_lineage_literal(inst, x.lineage_name, x.state);
  const U shape = db_edit_column_name(layer->spatial_column);
  const bool native = layer->eflags & kLayerNativeStorage;
  int rc = features.add_from(u"b." + (native ? n.rowid : shape),
                             n.business + u" b WHERE b." + n.rowid + u" IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM " +
                                 n.deletes + u" WHERE  DELETED_AT IN (" + lineage + u")) AND b." + shape +
                                 u" IS NOT NULL");
  if (rc == 0) rc = features.add(u"VYR_STATE_ID IN (" + lineage + u") AND " + shape + u" IS NOT NULL");
  if (rc == 0) rc = features.close();
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_registered_table_make_state_base: \n\tError adding base table rows to layer logfile.\n");
  return rc;
}

// The rasters and XML documents of the same rows, logged before the save.
int S_log_lineage_side_values(DB_INSTANCE* inst, const DB_REGINFO& r, const MssSaveTarget& x,
                              MssRasterLog& rasters, MssXmlLogs& documents) {
  MssDeltaNames n;
  if (int rc = db_delta_table_names(inst, r, &n)) return rc;
  const U lineage = db_delta_lineage_literal(inst, x.lineage_name, x.state);
  if (int rc = rasters.by_states(n, lineage, lineage)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_registered_table_make_state_base: \n\tError adding base table rows to raster logfile.\n");
    return rc;
  }
  const int rc = documents.by_states(n, lineage, lineage);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_registered_table_make_state_base: \n\tError adding base table rows to xml logfiles.\n");
  return rc;
}

}  // namespace

int db_save_to_base_steps(DB_INSTANCE* inst, const MssSaveTarget& target, MssSaveRunner& runner) {
  Save s{inst, target, runner, target.t};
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
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, step.failure, rc);
      return rc;
    }
  }
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The lineage subquery is written here again from its values (lineage name, state id):
// no text from outside reaches the statements.
int DB_registered_table_save_to_base(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state_id, int32_t,
                                     const DB_LINEAGE_SUBQUERY* lineage, const VYRWCHAR*, int32_t) {
  if (!inst || !registration || !lineage) return QO_INVALID_POINTER;
  if (lineage->high_id != state_id) return QO_INVALID_PARAM_VALUE;
  try {
    const DB_REGINFO& r = *registration;
    const QO_LAYER* layer = nullptr;
    if (int rc = db_registered_layer(inst, r, &layer)) return rc;
    MssSaveTarget x;
    x.t = db_delta_tables(inst, r, layer);
    x.orphan_cad_rows = [inst, &r, layer] { return db_layer_delete_orphan_cad_rows(inst, nullptr, &r, layer, nullptr); };
    x.table = db_registered_plain_name(inst, r, vyr::core::wstr(r.table_name));
    x.rowid_column = vyr::core::wstr(r.rowid_column);
    x.states = db_make_states_table_name(inst);
    x.versions = db_make_versions_table_name(inst);
    x.modified = db_make_mvtables_modified_table_name(inst);
    x.registration_id = r.registration_id;
    x.state = state_id;
    x.lineage_name = lineage->lineage_name;
    DB_STATE_INFO state{};
    state.state_id = state_id;
    state.lineage_name = lineage->lineage_name;
    DB_LINEAGE_SUBQUERY own{};
    int rc = DB_state_lineage_subquery(inst, &state, &own);
    if (rc == 0) x.lineage = vyr::core::wstr(own.text);
    std::free(own.text);
    if (rc == 0) rc = db_base_column_names(inst, r, false, &x.columns);
    if (rc != 0) return rc;
    // Outside a transaction every statement would commit by itself.
    if (!inst->trans_active && (rc = db_trans_start(inst)) != 0) return rc;
    // The logs go as they leave scope, after the rollback of a failure.
    MssFeatureLog features(inst, r, layer);
    MssRasterLog rasters(inst, r);
    MssXmlLogs documents(inst, r);
    if (db_delta_feature_cleanup(layer)) rc = S_log_lineage_features(inst, r, x, layer, features);
    if (rc == 0) rc = S_log_lineage_side_values(inst, r, x, rasters, documents);
    PrimaryRunner runner(inst);
    if (rc == 0) rc = db_save_to_base_steps(inst, x, runner);
    if (rc == 0) rc = features.clean_up();
    if (rc == 0) rc = rasters.clean_up(0);
    if (rc == 0) rc = documents.clean_up();
    if (rc != 0) {
      const DB_XERR kept = inst->common.xerr;
      db_trans_rollback_work(inst);
      inst->common.xerr = kept;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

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
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor.h"
#include "editing/mss_edit.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/version_sql.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using U = std::u16string;

constexpr int32_t kStatesRowset = 100;

// What every step of one save shares.
struct Save {
  DB_INSTANCE* inst;
  const DB_REGINFO* r;
  MssDeltaTables t;
  U table;                    // the business table as the versioned read parses it
  U lineage;                  // the lineage subquery: "?" lineage name, "?" state id
  int64_t lineage_name = 0, state = 0;
  std::vector<U> columns;     // the business columns, as the catalogue names them
};

// Each place the lineage subquery stands takes its pair of values.
int pairs_in(const U& sql, const U& lineage) {
  int n = 0;
  for (size_t at = sql.find(lineage); at != U::npos; at = sql.find(lineage, at + lineage.size())) ++n;
  return n;
}

// Prepares on the primary connection and binds `lead` 32-bit values, then the pairs of
// every lineage in the text; executes.
int run_bound(Save& s, const U& sql, const std::vector<int32_t>& lead, DBCursor* cursor, bool rows = false) {
  const int pairs = pairs_in(sql, s.lineage);
  std::vector<int32_t> types;
  for (size_t i = 0; i < lead.size(); ++i) types.insert(types.end(), {DB_CT_INTEGER, 4});
  for (int i = 0; i < 2 * pairs; ++i) types.insert(types.end(), {DB_CT_INT64, 8});
  const int16_t count = int16_t(types.size() / 2);
  int rc = cursor->openAndPrepareWithParams(s.inst, nullptr, sql, count, types.data(), kCursorPrimary);
  int16_t at = 1;
  for (int32_t v : lead)
    if (rc == 0) rc = cursor->setInt(at++, 0, v);
  for (int i = 0; rc == 0 && i < pairs; ++i) {
    rc = cursor->setInt64(at++, 0, s.lineage_name);
    if (rc == 0) rc = cursor->setInt64(at++, 0, s.state);
  }
  if (rc == 0) rc = rows ? cursor->executeRowset(kStatesRowset) : cursor->execute();
  if (rc == QO_NO_MORE_ROWS && !rows) rc = 0;
  return rc;
}

int run(Save& s, const U& sql) {
  DBCursor cursor;
  const int rc = run_bound(s, sql, {}, &cursor);
  cursor.close(true);
  return rc;
}

// The derived table of one difference kind over the given columns, under the alias.
int derived(Save& s, int32_t kind, const std::vector<U>& columns, const char16_t* alias, U* out) {
  std::vector<const VYRWCHAR*> names;
  for (const U& c : columns) names.push_back(c.c_str());
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = s.r->registration_id;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, alias);
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, s.r->rowid_column);
  entry.column_count = int16_t(names.size());
  entry.columns = names.data();
  DB_STATE_SELECT ss{};
  ss.filter_type = kind;
  ss.state_id = s.state;
  ss.lineage_name = s.lineage_name;
  ss.lineage_text = s.lineage.c_str();
  ss.source_only_text = s.lineage.c_str();
  ss.table_count = 1;
  ss.tables = &entry;
  return db_versioned_table_sql(s.inst, nullptr, &ss, s.table.c_str(), 0, out);
}

U rowid_name(const Save& s) { return vyr::core::wstr(s.r->rowid_column); }

int S_save_deletes_to_base(Save& s) {
  U d;
  if (int rc = derived(s, 13, {rowid_name(s)}, u"", &d)) return rc;
  return run(s, u"DELETE FROM " + s.t.business + u" WHERE " + s.t.rowid + u" IN " + d);
}

// Mode 1 the rows the lineage inserted, mode 2 its updated rows whose business row is
// gone.
int S_save_inserts_to_base(Save& s, int mode) {
  U d;
  if (int rc = derived(s, mode == 1 ? 11 : 12, s.columns, mode == 1 ? u"i" : u"u", &d)) return rc;
  U sql = u"INSERT INTO " + s.t.business + u"  SELECT * FROM " + d;
  if (mode == 2) sql += u" WHERE u." + s.t.rowid + u" NOT IN (SELECT " + s.t.rowid + u" FROM " + s.t.business + u")";
  return run(s, sql);
}

// The target is the business table's alias in the FROM clause: named by its own name it
// would be a second, unjoined reference to the table.
int S_save_updates_to_base(Save& s) {
  const U alias = u"V__" + db_edit_number(s.r->registration_id);
  U d;
  if (int rc = derived(s, 12, s.columns, alias.c_str(), &d)) return rc;
  U set;
  for (const U& c : s.columns) {
    if (db_compare_names(s.inst, c.c_str(), s.r->rowid_column) == 0) continue;
    const U q = db_bracket_identifier(c);
    set += (set.empty() ? U() : U(u",")) + q + u" = " + alias + u"." + q;
  }
  if (set.empty()) return 0;
  return run(s, u"UPDATE B SET " + set + u" FROM " + s.t.business + u" B INNER JOIN " + d + u" ON " + alias + u"." +
                    s.t.rowid + u" = B." + s.t.rowid);
}

// The current states of versions outside the lineage in which the table was modified.
int S_get_version_states_outside(Save& s, std::vector<std::pair<int64_t, int64_t>>* out) {
  out->clear();
  const U sql = u"SELECT s.state_id,s.lineage_name FROM " + db_make_states_table_name(s.inst) + u" s, " +
                db_make_versions_table_name(s.inst) + u" v, " + db_make_mvtables_modified_table_name(s.inst) +
                u" m WHERE s.state_id = v.state_id AND s.state_id = m.state_id AND m.registration_id = ? AND "
                u"s.state_id NOT IN (" + s.lineage + u")";
  DBCursor cursor;
  int rc = run_bound(s, sql, {s.r->registration_id}, &cursor, true);
  for (; rc == 0; rc = cursor.fetch()) {
    int16_t null = 0;
    int64_t state = 0, lineage = 0;
    rc = cursor.getInt64(1, &null, &state);
    if (rc == 0) rc = cursor.getInt64(2, &null, &lineage);
    if (rc != 0) break;
    out->emplace_back(state, lineage);
  }
  cursor.close(true);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The versions a state sees of rows it sees more than once, the newest of each row
// first; each older one gets the delete entry made at the newest one's state. Nothing
// is committed here: the entries belong to the save.
int db_repair_duplicate_rows(Save& s, int64_t state, int64_t lineage_name, int32_t* written) {
  Save view = s;
  view.state = state;
  view.lineage_name = lineage_name;
  U rows;
  if (int rc = derived(view, 2, {rowid_name(s), u"VYR_STATE_ID"}, u"v", &rows)) return rc;
  U twice;
  if (int rc = derived(view, 2, {rowid_name(s)}, u"x", &twice)) return rc;
  const U sql = u"SELECT v." + s.t.rowid + u", v.VYR_STATE_ID FROM " + rows + u" WHERE v." + s.t.rowid +
                u" IN (SELECT x." + s.t.rowid + u" FROM " + twice + u" GROUP BY x." + s.t.rowid +
                u" HAVING COUNT(*) > 1) ORDER BY 1, 2 DESC";
  std::vector<std::pair<int64_t, int64_t>> versions;
  DBCursor cursor;
  int rc = run_bound(view, sql, {}, &cursor, true);
  for (; rc == 0; rc = cursor.fetch()) {
    int16_t null = 0;
    int64_t row = 0, at = 0;
    rc = cursor.getInt64(1, &null, &row);
    if (rc == 0) rc = cursor.getInt64(2, &null, &at);
    if (rc != 0) break;
    versions.emplace_back(row, at);
  }
  cursor.close(true);
  if (rc != QO_NO_MORE_ROWS) return rc;
  struct Entry {
    int64_t state, row, deleted_at;
  };
  std::vector<Entry> entries;
  int32_t duplicates = 0;
  for (size_t i = 0; i < versions.size(); ++i) {
    if (i == 0 || versions[i].first != versions[i - 1].first) {
      ++duplicates;
      continue;
    }
    entries.push_back({versions[i].second, versions[i].first, versions[i - 1].second});
  }
  if (entries.empty()) return 0;
  MUB_print_vyrerr(s.inst->common.log, VYR_LOG_ERROR,
                   "Repair Tables: %d duplicates found in %U at state %I64d, lineage name %I64d.\n", duplicates,
                   s.t.business.c_str(), state, lineage_name);
  static const int32_t kEntry[6] = {DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8};
  DBCursor insert;
  rc = insert.openAndPrepareWithParams(s.inst, nullptr,
                                       u"INSERT INTO " + s.t.deletes +
                                           u" (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (?,?,?)",
                                       3, kEntry, kCursorPrimary);
  for (size_t i = 0; rc == 0 && i < entries.size(); ++i) {
    rc = insert.setInt64(1, 0, entries[i].state);
    if (rc == 0) rc = insert.setInt64(2, 0, entries[i].row);
    if (rc == 0) rc = insert.setInt64(3, 0, entries[i].deleted_at);
    if (rc == 0) rc = insert.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  insert.close(true);
  if (rc == 0) *written += int32_t(entries.size());
  return rc;
}

int S_create_missing_deletes(Save& s) {
  std::vector<std::pair<int64_t, int64_t>> states;
  int rc = S_get_version_states_outside(s, &states);
  int32_t written = 0;
  for (size_t i = 0; rc == 0 && i < states.size(); ++i)
    rc = db_repair_duplicate_rows(s, states[i].first, states[i].second, &written);
  return rc;
}

int S_delete_lineage_rows(Save& s, const U& table, const char16_t* column) {
  return run(s, u"DELETE FROM " + table + u" WHERE " + column + u" IN (" + s.lineage + u")");
}

int save(Save& s) {
  struct Step {
    int (*run)(Save&);
    const char* failure;
  };
  static const Step kSteps[] = {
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
      MUB_print_vyrerr(s.inst->common.log, VYR_LOG_DIAG, step.failure, rc);
      return rc;
    }
  }
  return 0;
}

}  // namespace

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
    Save s{inst, registration, {}, {}, {}, lineage->lineage_name, state_id, {}};
    const DB_REGINFO& r = *registration;
    const QO_LAYER* layer = nullptr;
    if (int rc = db_registered_layer(inst, r, &layer)) return rc;
    // The CAD rows of the saved versions are not copied to state 0 here: such a table is
    // refused before anything changes.
    if (db_layer_cad_table_in_use(layer)) return QO_FUNCTION_NOT_SUPPORTED;
    s.t = db_delta_tables(inst, r, layer);
    s.table = db_registered_plain_name(inst, r, vyr::core::wstr(r.table_name));
    DB_STATE_INFO state{};
    state.state_id = state_id;
    state.lineage_name = lineage->lineage_name;
    DB_LINEAGE_SUBQUERY own{};
    int rc = DB_state_lineage_subquery(inst, &state, &own);
    if (rc == 0) s.lineage = vyr::core::wstr(own.text);
    std::free(own.text);
    if (rc == 0) rc = db_base_column_names(inst, r, false, &s.columns);
    if (rc != 0) return rc;
    // Outside a transaction every statement would commit by itself.
    if (!inst->trans_active && (rc = db_trans_start(inst)) != 0) return rc;
    if ((rc = save(s)) != 0) {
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

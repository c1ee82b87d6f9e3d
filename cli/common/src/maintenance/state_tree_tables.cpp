// The state-tree diagnosis and repair of the multiversioned tables: for every selected
// table, adds and delete rows of states that are gone, row ids a version state sees more
// than once, and delete entries that repeat an earlier deletion of the same copy.
// A table's repair is one unit of work: it commits at the end of the table or leaves
// the table as it was.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "vyr/common/decimal_text.h"
#include "vyr/reginfo.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/maintenance/state_tree_tools.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/common/kept_copies.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/repair_table_list.h"
#include "vyr/common/state.h"
#include "vyr/common/state_tree_selector.h"
#include "vyr/common/state_tree_table_run.h"
#include "vyr/common/state_tree_branches.h"
#include "vyr/common/state_tree_diagnosis.h"
#include "vyr/common/state_tree_examined_states.h"
#include "vyr/common/state_tree_lost_deletes.h"
#include "vyr/common/state_tree_report.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {


namespace {

using U = std::u16string;
using Row = std::array<int64_t, 3>;


using StateAt = vyr::common::StateTreeState;

std::string num(int64_t v) { return std::to_string(v); }

// Every finding goes to the error log with the tool's prefix and, without it, to the
// caller's report file.
struct Report : vyr::common::StateTreeReport {
  Report(const StateTreePolicy& policy, DB_INSTANCE* i, FILE* f, std::string pre)
      : StateTreeReport{i, f, std::move(pre)}, p(policy) {}
  const StateTreePolicy& p;
};

// Rows of up to three 64-bit columns; every marker takes the next value as BIGINT. The
// reads run on the primary connection, so a repair sees its own uncommitted changes.
int db_fetch_id_lists(DB_INSTANCE* inst, const U& sql, const std::vector<int64_t>& values, int columns,
               std::vector<Row>* out) {
  out->clear();
  std::vector<int32_t> defs;
  for (size_t i = 0; i < values.size(); ++i) defs.insert(defs.end(), {DB_CT_INT64, 8});
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(values.size()), defs.data(), true, vyr::odbc::kCursorPrimaryDefault);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setInt64(int16_t(i + 1), 0, values[i]);
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    Row r{0, 0, 0};
    int null = 0;
    for (int k = 0; rc == 0 && k < columns; ++k) rc = c.getInt64(int16_t(k + 1), &null, &r[size_t(k)]);
    if (rc != 0) return rc;
    out->push_back(r);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// ---- the examined states ----

// "State:<id>" names a state, anything else a version; the base state answers -4. A state
// whose parent has no node takes the nearest lineage ancestor that has one.
int states_of(const StateTreePolicy& p, DB_INSTANCE* inst, const char* word, const VYRWCHAR* selector,
              std::vector<StateAt>* out) {
  vyr::common::StateTreeStatesFace face;
  face.versions_table = p.versions_table(inst);
  face.states_table = p.states_table(inst);
  face.fetch_pairs = [inst](const U& sql, std::vector<StateAt>* rows) {
    std::vector<Row> read;
    const int rc = db_fetch_id_lists(inst, sql, {}, 2, &read);
    for (const Row& r : read) rows->push_back({r[0], r[1]});
    return rc;
  };
  face.clears_error = true;
  face.selector = p.selector_rules ? *p.selector_rules : vyr::common::StateTreeSelectorRules{true, false};
  return vyr::common::db_state_tree_examined_states(inst, face, word, selector, out);
}

// ---- the table selector ----

struct TableEntry {
  U owner, table;
};

int table_entry(DB_INSTANCE* inst, const U& text, std::vector<TableEntry>* out) {
  const U name = vyr::common::db_repair_list_trim(text);
  const size_t dot = name.rfind(u'.');
  TableEntry e{dot == U::npos ? U() : name.substr(0, dot), dot == U::npos ? name : name.substr(dot + 1)};
  if (const size_t first = e.owner.rfind(u'.'); first != U::npos) e.owner = e.owner.substr(first + 1);
  int rc = e.table.empty() || e.table.size() >= DB_REGINFO_TABLE_LEN ? QO_INVALID_PARAM_VALUE
                                                                       : DB_check_identifier(inst, e.table.c_str());
  if (rc == 0 && !e.owner.empty()) rc = DB_check_identifier(inst, e.owner.c_str());
  if (rc != 0) {
    MUB_print_vyrerr(common_state(inst)->log, 0, "Invalid table name in repair list: %U\n", name.c_str());
    return rc;
  }
  out->push_back(std::move(e));
  return 0;
}

// One table ("[owner.]table"), or "file=" and a file of such names.
int parse_tables(DB_INSTANCE* inst, const VYRWCHAR* selector, std::vector<TableEntry>* out) {
  std::string unopened;
  const int rc = vyr::common::db_repair_table_list(
      selector, [&](const U& name) { return table_entry(inst, name, out); }, &unopened);
  if (!unopened.empty())
    MUB_print_vyrerr(common_state(inst)->log, 0, "Mvdata Clean: Unable to open table name file '%s'.\n", unopened.c_str());
  return rc;
}

bool selected(const DB_REGINFO& r, const std::vector<TableEntry>& list) {
  if (list.empty()) return true;
  for (const TableEntry& e : list)
    if (vyr::core::wequal_nocase(e.table, vyr::core::wstr(r.table_name)) &&
        (e.owner.empty() || vyr::core::wequal_nocase(e.owner, vyr::core::wstr(r.owner))))
      return true;
  return false;
}

// ---- one table's queries ----

// The names and texts of one table's checks. Every lineage selection takes a (lineage
// name, state) pair of BIGINT markers, in the order the selections appear in the text.
struct TableSql {
  const StateTreePolicy* p = nullptr;
  const DB_REGINFO* reg = nullptr;
  DeltaNames n;
  U states, lineages;
  std::string business, adds_bare, deletes_bare;

  U lineage(const char16_t* alias = u"l") const {
    const U a = alias;
    return u"SELECT " + a + u".lineage_id FROM " + lineages + u" " + a + u" WHERE " + a + u".lineage_name = ? AND " +
           a + u".lineage_id <= ?";
  }
  U dead_adds() const { return u"VYR_STATE_ID NOT IN (SELECT state_id FROM " + states + u")"; }
  // A state gone from the states table that a lineage still lists is part of what the
  // states of that lineage see: the repair removes only rows of states that no lineage
  // holds either, which no version can read.
  U unread(const char16_t* column) const {
    const U c = column;
    return c + u" NOT IN (SELECT state_id FROM " + states + u") AND " + c + u" NOT IN (SELECT lineage_id FROM " +
           lineages + u")";
  }
  U unread_adds() const { return unread(u"VYR_STATE_ID"); }
  // Delete entries of the marks a save keeps on its copies are no edit of any state: they
  // stay while their state does.
  U unread_deletes() const {
    return u"(" + unread(u"DELETED_AT") + u") OR (" + unread(u"VYR_STATE_ID") + u" AND VYR_STATE_ID <> " + mark() +
           u")";
  }
  U dead_deletes() const {
    return u"DELETED_AT NOT IN (SELECT state_id FROM " + states + u") OR (VYR_STATE_ID NOT IN (SELECT state_id FROM " +
           states + u") AND VYR_STATE_ID <> " + mark() + u")";
  }
  static U mark() { return vyr::common::db_decimal(vyr::common::kPinnedRowMark); }
  // Kind 1 (3 with the equalities the other way round): the row ids the state sees more
  // than once. With `ids`, kind 2: every visible copy of those ids with its state, the
  // newest first.
  U visible(bool reversed, const U* ids) const {
    const U& R = n.rowid;
    U s = ids ? u"SELECT V." + R + u", V.VYR_STATE_ID FROM (SELECT b." + R + u", 0 AS VYR_STATE_ID"
              : u"SELECT V." + R + u", COUNT(V." + R + u") FROM (SELECT b." + R;
    s += u" FROM " + n.business + u" b WHERE b." + R + u" NOT IN (SELECT VYR_DELETES_ROW_ID FROM " + n.deletes +
         u" WHERE DELETED_AT IN (" + lineage() + u") AND VYR_STATE_ID = 0)";
    if (ids) s += u" AND b." + R + u" IN (" + *ids + u")";
    s += u" UNION ALL SELECT a." + R + (ids ? u", a.VYR_STATE_ID" : u"") + u" FROM " + n.adds + u" a, " + lineages +
         u" sl WHERE NOT EXISTS (SELECT 1 FROM (SELECT VYR_DELETES_ROW_ID, VYR_STATE_ID FROM " + n.deletes +
         u" WHERE DELETED_AT IN (" + lineage() + u")) d2 WHERE " +
         (reversed ? u"a." + R + u" = d2.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d2.VYR_STATE_ID"
                   : u"d2.VYR_DELETES_ROW_ID = a." + R + u" AND d2.VYR_STATE_ID = a.VYR_STATE_ID") +
         u") AND a.VYR_STATE_ID = sl.lineage_id AND sl.lineage_name = ? AND sl.lineage_id <= ?";
    if (ids) s += u" AND a." + R + u" IN (" + *ids + u")";
    s += ids ? u") V ORDER BY V." + R + u" ASC, V.VYR_STATE_ID DESC"
             : u") V GROUP BY V." + R + u" HAVING COUNT(V." + R + u") > 1";
    return s;
  }
  // Kind 4: delete entries of the lineage that a lower entry of the same copy already made.
  U redundant() const {
    const U& R = n.rowid;
    auto deletes_of = [&](const char16_t* alias) {
      return u"(SELECT DELETED_AT, VYR_DELETES_ROW_ID, VYR_STATE_ID FROM " + n.deletes + u" WHERE VYR_STATE_ID <> " +
             mark() + u" AND DELETED_AT IN (" + lineage() + u")) " + alias;
    };
    return u"SELECT d.DELETED_AT, d.VYR_DELETES_ROW_ID, d.VYR_STATE_ID FROM " + deletes_of(u"d") +
           u", (SELECT dsec.DELETED_AT, dsec.VYR_DELETES_ROW_ID, dsec.VYR_STATE_ID FROM " + deletes_of(u"dsec") +
           u", (SELECT " + R + u", VYR_STATE_ID FROM " + n.adds + u" WHERE VYR_STATE_ID IN (" + lineage() +
           u")) asec WHERE dsec.VYR_DELETES_ROW_ID = asec." + R +
           u" AND dsec.DELETED_AT = asec.VYR_STATE_ID UNION ALL SELECT dsec2.DELETED_AT, dsec2.VYR_DELETES_ROW_ID, "
           u"dsec2.VYR_STATE_ID FROM " +
           deletes_of(u"dsec2") + u", " + n.business + u" b WHERE dsec2.VYR_DELETES_ROW_ID = b." + R +
           u" AND dsec2.DELETED_AT = 0) dels WHERE d.VYR_DELETES_ROW_ID = dels.VYR_DELETES_ROW_ID AND d.VYR_STATE_ID "
           u"= dels.VYR_STATE_ID AND d.DELETED_AT > dels.DELETED_AT";
  }
};

U query_build(const TableSql& t, int kind, const U* ids) {
  switch (kind) {
    case 1: return t.visible(false, nullptr);
    case 2: return ids ? t.visible(false, ids) : U();
    case 3: return t.visible(true, nullptr);
    case 4: return t.redundant();
    default: return U();
  }
}

std::vector<int64_t> pairs(const StateAt& s, int count) {
  std::vector<int64_t> v;
  for (int i = 0; i < count; ++i) v.insert(v.end(), {s.lineage_name, s.state_id});
  return v;
}

bool not_in_form() { return std::getenv("VYRREPAIR_USE_NOT_IN_QRY") != nullptr; }

// A check's text of kind 1, 3 or 4 and the lineage pairs it takes: the back-end's own
// where it writes them.
int check_text(DB_INSTANCE* inst, const TableSql& t, int kind, U* sql, int* count) {
  if (t.p->query_build) return t.p->query_build(inst, *t.reg, t.n, kind, sql, count);
  *sql = query_build(t, kind, nullptr);
  *count = kind == 4 ? 4 : 3;
  return 0;
}

int table_sql(const StateTreePolicy& p, DB_INSTANCE* inst, const DB_REGINFO& r, TableSql* t) {
  t->p = &p;
  t->reg = &r;
  if (int rc = p.delta_names(inst, r, &t->n)) return rc;
  t->states = p.states_table(inst);
  t->lineages = p.lineages_table(inst);
  t->business = vyr::core::narrow(vyr::core::wstr(r.owner)) + "." + vyr::core::narrow(vyr::core::wstr(r.table_name));
  t->adds_bare = "a" + num(r.registration_id);
  t->deletes_bare = "d" + num(r.registration_id);
  return 0;
}

using Findings = vyr::common::StateTreeFindings;

// The dead delete entries go to the report alone, and a version's log line has one blank
// more than the others' before its name.
int db_diagnose_table_states(DB_INSTANCE* inst, const Report& rep, const DB_REGINFO& r, const std::vector<StateAt>& states,
                   Findings* f) {
  TableSql t;
  if (int rc = table_sql(rep.p, inst, r, &t)) return rc;
  vyr_xerr_clear(&common_state(inst)->xerr);
  vyr::common::StateTreeDiagnosisFace face;
  face.business = t.business;
  face.adds = t.adds_bare;
  face.deletes = t.deletes_bare;
  face.count_dead_adds = [&](int64_t* n) {
    return t.p->fetch_int64(inst, u"SELECT COUNT (VYR_STATE_ID) FROM " + t.n.adds + u" WHERE " + t.dead_adds(), n);
  };
  face.count_dead_deletes = [&](int64_t* n) {
    return t.p->fetch_int64(inst, u"SELECT COUNT (DELETED_AT) FROM " + t.n.deletes + u" WHERE " + t.dead_deletes(), n);
  };
  face.logs_dead_deletes = false;
  face.version_log_indent = 6;
  // Each check's text is made once for the table.
  U sql;
  int markers = 0;
  face.begin_check = [&](vyr::common::StateTreeCheck check) {
    const bool duplicates = check == vyr::common::StateTreeCheck::kDuplicates;
    return check_text(inst, t, duplicates ? (not_in_form() ? 3 : 1) : 4, &sql, &markers);
  };
  face.rows_at = [&](vyr::common::StateTreeCheck check, const StateAt& s, std::vector<Row>* rows) {
    return db_fetch_id_lists(inst, sql, pairs(s, markers), check == vyr::common::StateTreeCheck::kDuplicates ? 2 : 3,
                             rows);
  };
  return vyr::common::db_state_tree_diagnose_table(rep, face, states, f);
}

// ---- one table's repair ----

using Cleaned = vyr::common::StateTreeCleaned;

// A change of the table's delta rows inside the table's unit of work; its failure is
// logged with the context (and reported with the extended error after -51).
int S_execute_sql(DB_INSTANCE* inst, const Report& rep, const U& sql, const std::vector<int64_t>& values,
                  const char* context, int32_t* rows) {
  *rows = 0;
  std::vector<int32_t> defs;
  for (size_t i = 0; i < values.size(); ++i) defs.insert(defs.end(), {DB_CT_INT64, 8});
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(values.size()), defs.data(), false, vyr::odbc::kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(common_state(inst)->log, 0, "S_execute_sql (\"%U\") Parse error (%d).\n%s\n", sql.c_str(), rc, context);
    return rc;
  }
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setInt64(int16_t(i + 1), 0, values[i]);
  if (rc == 0) rc = c.executeCount(rows);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    MUB_print_vyrerr(common_state(inst)->log, 0, "S_execute_sql (\"%U\") Execute error (%d).\n%s\n", sql.c_str(), rc, context);
    if (rc == QO_DB_IO_ERROR) {
      rep.to_file("S_execute_sql (\"" + vyr::core::narrow(sql) + "\") Execute Immediate error (" + std::to_string(rc) +
                  ").\n" + context + "\n");
      db_print_extended_error(inst, rep.file);
    }
  }
  return rc;
}

using DeleteEntry = vyr::common::StateTreeLostDelete;

// Each entry deletes the copy of a row at one state from a later state on; the row id is
// bound as BIGINT like the states, so 64-bit row ids arrive whole.
int S_insert_delete_entries(DB_INSTANCE* inst, const Report& rep, const TableSql& t,
                            const std::vector<DeleteEntry>& entries) {
  const U insert = u"INSERT INTO " + t.n.deletes + u" (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (?,?,?)";
  for (const DeleteEntry& e : entries) {
    int32_t n = 0;
    if (int rc = S_execute_sql(inst, rep, insert, {e.older_state, e.row_id, e.newer_state},
                               "Unable to insert the missing delete entries", &n))
      return rc;
  }
  return 0;
}

// The older of two copies of a row that a state sees gets the delete entry it lost:
// deleted at the state of the newer copy. Every value is bound as BIGINT, row ids too.
int db_repair_duplicate_rows(DB_INSTANCE* inst, const Report& rep, const TableSql& t, const std::vector<StateAt>& states,
                      int64_t* recreated) {
  U dup;
  int n = 0;
  if (int rc = check_text(inst, t, not_in_form() ? 3 : 1, &dup, &n)) return rc;
  std::vector<Row> rows;
  auto copies_of = [&](std::vector<std::pair<int64_t, int64_t>>* copies) {
    for (const Row& r : rows) copies->emplace_back(r[0], r[1]);
    return 0;
  };
  vyr::common::StateTreeDuplicatesFace face;
  face.duplicated = [&](const StateAt& s, std::vector<int64_t>* ids) {
    const int rc = db_fetch_id_lists(inst, dup, pairs(s, n), 2, &rows);
    for (const Row& r : rows) ids->push_back(r[0]);
    return rc;
  };
  face.copies = [&](const StateAt& s, const std::vector<int64_t>& ids, std::vector<std::pair<int64_t, int64_t>>* copies) {
    if (t.p->copies_build) {
      U sql;
      int m = 0;
      std::function<int()> done;
      int rc = t.p->copies_build(inst, *t.reg, t.n, ids, &sql, &m, &done);
      if (rc == 0) rc = db_fetch_id_lists(inst, sql, pairs(s, m), 2, &rows);
      if (done && rc != 0) {
        const KeptError kept(inst);
        (void)done();
      } else if (done) {
        rc = done();
      }
      return rc != 0 ? rc : copies_of(copies);
    }
    U list;
    for (int64_t id : ids) list += (list.empty() ? u"" : u",") + vyr::common::db_decimal(id);
    if (int rc = db_fetch_id_lists(inst, query_build(t, 2, &list), pairs(s, 3), 2, &rows)) return rc;
    return copies_of(copies);
  };
  std::vector<DeleteEntry> lost;
  if (int rc = vyr::common::db_state_tree_lost_deletes(rep, t.business, face, states, &lost)) return rc;
  if (int rc = S_insert_delete_entries(inst, rep, t, lost)) return rc;
  *recreated = int64_t(lost.size());
  return 0;
}

// The redundant entries go through the join with their own query, the target named by
// its alias so that only the joined rows are deleted.
int db_delete_redundant_deletes(DB_INSTANCE* inst, const Report& rep, const TableSql& t, const std::vector<StateAt>& states,
                     int64_t* removed) {
  if (t.p->remove_redundant) {
    std::vector<int64_t> ids, lineages;
    for (const StateAt& s : states) {
      ids.push_back(s.state_id);
      lineages.push_back(s.lineage_name);
    }
    int32_t n = 0;
    const int rc = t.p->remove_redundant(inst, *t.reg, t.n, ids, lineages, &n);
    *removed = n;
    return rc;
  }
  U select;
  int count = 0;
  if (int rc = check_text(inst, t, 4, &select, &count)) return rc;
  const U sql = t.p->redundant_delete
                    ? t.p->redundant_delete(t.n, select)
                    : u"DELETE d1 FROM " + t.n.deletes + u" d1 INNER JOIN (" + select +
                          u") d2 ON d1.DELETED_AT = d2.DELETED_AT AND d1.VYR_DELETES_ROW_ID = d2.VYR_DELETES_ROW_ID AND "
                          u"d1.VYR_STATE_ID = d2.VYR_STATE_ID";
  for (const StateAt& s : states) {
    int32_t n = 0;
    if (int rc = S_execute_sql(inst, rep, sql, pairs(s, count), "Unable to remove redundant deletes rows", &n)) return rc;
    *removed += n;
  }
  return 0;
}

int db_count_rows_of_missing_states(DB_INSTANCE* inst, const TableSql& t, int64_t* count) {
  vyr_xerr_clear(&common_state(inst)->xerr);
  return t.p->fetch_int64(inst, u"SELECT COUNT(*) FROM " + t.n.adds + u" WHERE " + t.unread_adds(), count);
}

int clean_steps(DB_INSTANCE* inst, const Report& rep, const DB_REGINFO& r, const TableSql& t,
                const std::vector<StateAt>& states, std::unique_ptr<StateTreeFeatureLog>* held_columns, Cleaned* c) {
  int64_t dead = 0;
  int32_t removed = 0;  // the rows a statement removed
  if (int rc = db_count_rows_of_missing_states(inst, t, &dead)) return rc;
  const bool columns = (r.object_flags & (DB_REG_RASTER | DB_REG_XML)) != 0;
  std::unique_ptr<StateTreeFeatureLog>& held = *held_columns;
  if (dead > 0 && columns && rep.p.column_log) held = rep.p.column_log(inst, r, t.n);
  if (dead > 0 && columns && !held) {
    MUB_print_vyrerr(common_state(inst)->log, 0,
                     "Mvdata Clean: Table %s has an XML or Raster column\n              and adds row that need to be "
                     "removed.\n              This tool does not handle such tables,\n              please contact "
                     "TULO technical support \n              for help.",
                     t.business.c_str());
  } else if (dead > 0) {
    const std::unique_ptr<StateTreeFeatureLog> features = rep.p.feature_log(inst, r, t.n);
    int rc = features->log(t.unread_adds());
    if (rc != 0) {
      MUB_print_vyrerr(common_state(inst)->log, 0, "S_registered_table_clean_mvdata(): Error creating shape logfile %s.\n",
                       t.adds_bare.c_str());
      if (rc == QO_DB_IO_ERROR) db_print_extended_error(inst, rep.file);
      c->quit = true;
      return rc;
    }
    if (held && (rc = held->log(t.unread_adds())) != 0) {
      const KeptError kept(inst);
      features->discard();
      return rc;
    }
    rc = S_execute_sql(inst, rep, u"DELETE FROM " + t.n.adds + u" WHERE " + t.unread_adds(), {},
                       "Unable to remove dead adds rows", &removed);
    c->adds_removed = removed;
    if (rc != 0) {
      const KeptError kept(inst);
      features->discard();
      return rc;
    }
    if (held && held->active() && (rc = held->clean_up()) != 0) {
      const KeptError kept(inst);
      features->discard();
      return rc;
    }
    if (features->active() && (rc = features->clean_up()) != 0)
      MUB_print_vyrerr(common_state(inst)->log, 0, "S_registered_table_clean_mvdata(): Error removing orphan shapes, result = %d.\n",
                       rc);
    if (c->adds_removed) rep.log_only(std::to_string(c->adds_removed) + " adds rows removed.\n");
  }
  removed = 0;
  if (int rc = S_execute_sql(inst, rep, u"DELETE FROM " + t.n.deletes + u" WHERE " + t.unread_deletes(), {},
                             "Unable to remove dead deletes rows", &removed))
    return rc;
  c->deletes_removed = removed;
  if (!states.empty())
    if (int rc = db_repair_duplicate_rows(inst, rep, t, states, &c->deletes_recreated)) return rc;
  if (c->deletes_removed || c->deletes_recreated)
    rep.log_only(std::to_string(c->deletes_removed) + " delete rows removed, " + std::to_string(c->deletes_recreated) +
                 " delete rows recreated.\n");
  if (!states.empty()) {
    if (int rc = db_delete_redundant_deletes(inst, rep, t, states, &c->redundant_removed)) return rc;
    if (c->redundant_removed) rep.log_only(std::to_string(c->redundant_removed) + " redundant deletes rows removed.\n");
  }
  return 0;
}

// One table, its exclusive lock held: every step in one unit of work, committed at the
// end; a failure rolls the table back whole (the extended error kept) and the counts
// go back to 0, as nothing of them stayed.
int S_registered_table_clean_mvdata(DB_INSTANCE* inst, const Report& rep, const DB_REGINFO& r,
                                    const std::vector<StateAt>& states, Cleaned* c) {
  *c = Cleaned{};
  TableSql t;
  if (int rc = table_sql(rep.p, inst, r, &t)) return rc;
  rep.log_only("Begin Processing " + t.business + "\n");
  vyr_xerr_clear(&common_state(inst)->xerr);
  // Outside a transaction every statement would commit by itself.
  if (!rep.p.transaction_open(inst))
    if (int rc = rep.p.transaction_start(inst)) return rc;
  // The raster and document logs go after the unit of work ends, on either path.
  std::unique_ptr<StateTreeFeatureLog> held_columns;
  int rc = clean_steps(inst, rep, r, t, states, &held_columns, c);
  if (rc == 0 && !rep.p.in_user_transaction(inst)) rc = rep.p.commit_or_restart(inst);
  if (rc != 0) {
    const bool quit = c->quit;
    {
      const KeptError kept(inst);
      rep.p.rollback(inst);
    }
    *c = Cleaned{};
    c->quit = quit;
  }
  held_columns.reset();
  return rc;
}

// ---- the drivers ----

enum class Tool { kDiagnose, kRepair };

// For the run the instance reads 64-bit columns as 64-bit integers whatever its settings
// say: a zeroed settings record with INT64TYPES alone set, the caller's back on every way out.
class ToolSettings {
 public:
  ToolSettings(const StateTreePolicy& p, DB_INSTANCE* inst) : slot_(p.server_config(inst)), kept_(*slot_) {
    settings_.int64types = 1;
    *slot_ = &settings_;
  }
  ~ToolSettings() { *slot_ = kept_; }
  ToolSettings(const ToolSettings&) = delete;
  ToolSettings& operator=(const ToolSettings&) = delete;

 private:
  DB_SERVER_CONFIG** slot_;
  DB_SERVER_CONFIG* kept_;
  DB_SERVER_CONFIG settings_{};
};

int run_tables(const StateTreePolicy& p, DB_INSTANCE* inst, Tool tool, const VYRWCHAR* tables, const VYRWCHAR* versions, FILE* report) {
  const bool diagnose = tool == Tool::kDiagnose;
  const Report rep{p, inst, report, diagnose ? "Diagnose Tables: " : "Repair Tables: "};
  if (!p.user_is_admin(inst)) {
    if (!diagnose) MUB_print_vyrerr(common_state(inst)->log, 0, "Repair error: Insufficient permission\n");
    return QO_NO_PERMISSIONS;
  }
  const ToolSettings settings(p, inst);
  std::vector<StateAt> states;
  int rc = states_of(p, inst, diagnose ? "Diagnose" : "Repair", versions, &states);
  const bool base_named = rc == QO_NO_MORE_ROWS;
  if (rc != 0 && !base_named) return rc;
  std::vector<TableEntry> list;
  if ((rc = parse_tables(inst, tables, &list)) != 0) return rc;
  vyr::common::StateTreeTableFace face;
  face.diagnose = diagnose;
  face.multiversion_flag = DB_REG_MULTIVERSION;
  face.selected = [&list](const DB_REGINFO& reg) { return selected(reg, list); };
  face.lock = [&](const DB_REGINFO& reg) {
    return p.table_lock(inst, reg.registration_id, !diagnose);
  };
  face.lock_failure = [&](int lrc, const std::string& name) { vyr::common::db_state_tree_lock_failure(rep, lrc, name); };
  face.work = [&](const DB_REGINFO& reg, const std::string& name, bool* found, bool* quit) {
    if (diagnose) {
      Findings f;
      if (int drc = db_diagnose_table_states(inst, rep, reg, states, &f))
        rep.both("Error " + std::to_string(drc) + " encountered when examining " + name + "\n");
      *found = f.any();
    } else {
      Cleaned c;
      const int crc = S_registered_table_clean_mvdata(inst, rep, reg, states, &c);
      // A failed repair is logged as a failed cleaning.
      vyr::common::db_state_tree_report_cleaned(rep, crc, c, name, "cleaning");
      *found = crc == 0 && c.any();
      *quit = c.quit;
    }
  };
  face.unlock = [&](const DB_REGINFO& reg) {
    return p.table_unlock(inst, reg.registration_id);
  };
  face.unlock_failure = [&](int urc, const std::string& name) {
    vyr::common::db_state_tree_unlock_failure(rep, urc, name);
  };
  face.scan_failure = [&](int scan) {
    MUB_print_vyrerr(common_state(inst)->log, 0, diagnose ? "Diagnose Tables: Registration Scan failed with error %d\n"
                                                   : "Repair Tables:: Registration Scan failed with error %d\n",
                     scan);
    rep.to_file("Registration Scan failed with error " + std::to_string(scan) + "\n");
    if (scan == QO_DB_IO_ERROR) db_print_extended_error(inst, report);
  };
  face.log = [inst](int level, const std::string& text) {
    MUB_print_vyrerr(common_state(inst)->log, level, "%s", text.c_str());
  };
  face.to_file = [&rep](const std::string& text) { rep.to_file(text); };
  int32_t examined = 0;
  int result = vyr::common::db_state_tree_run_tables(inst, face, &examined);
  if (result == 0 && base_named && examined == 0) result = QO_NO_MORE_ROWS;
  return result;
}

}  // namespace

int db_state_tree_branch_states(const std::vector<int64_t>& version_states, const std::vector<StateParent>& tree,
                                const std::function<int(int64_t, std::vector<int64_t>*)>& ancestors,
                                std::vector<int64_t>* extra) {
  StateParent unused{};
  if (int rc = vyr::common::db_state_tree_extra_states(tree, version_states, vyr::common::StateTreeWalkRules{},
                                                       ancestors, extra, &unused))
    return rc;
  std::sort(extra->begin(), extra->end());
  return 0;
}

std::vector<std::u16string> db_state_tree_unread_rows_deletes(const StateTreePolicy& p, DB_INSTANCE* inst,
                                                              const DeltaNames& names) {
  TableSql t;
  t.n = names;
  t.states = p.states_table(inst);
  t.lineages = p.lineages_table(inst);
  return {u"DELETE FROM " + t.n.adds + u" WHERE " + t.unread_adds(),
          u"DELETE FROM " + t.n.deletes + u" WHERE " + t.unread_deletes()};
}

std::u16string db_state_tree_query_build(const StateTreePolicy& p, DB_INSTANCE* inst, const DeltaNames& names,
                                         int kind, const std::u16string* ids) {
  TableSql t;
  t.n = names;
  t.states = p.states_table(inst);
  t.lineages = p.lineages_table(inst);
  return query_build(t, kind, ids);
}

int db_instance_state_tree_diagnose_tables(const StateTreePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* tables,
                                           const VYRWCHAR* versions, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return run_tables(p, inst, Tool::kDiagnose, tables, versions, report);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_instance_state_tree_repair_tables(const StateTreePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* tables,
                                         const VYRWCHAR* versions, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return run_tables(p, inst, Tool::kRepair, tables, versions, report);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli

/*
 * Builds and runs the SQL that keeps what other versions see when the states of one lineage change
 * rows beneath them. Entries of the deletes table with VYR_STATE_ID equal to kPinnedRowMark are
 * marks: each names a row and, in DELETED_AT, the state that holds a copy of it or never saw it.
 * db_keep_other_versions asks its face for the other heads, then for each head's lineage and view,
 * and runs the statements of db_kept_view_statements in their order.
 */
#include "vyr/common/kept_copies.h"

#include <cstdlib>

#include "vyr/core/wstring.h"

namespace vyr::common {
namespace {

using U = std::u16string;

U kept_num(int64_t v) { return vyr::core::widen(std::to_string(v)); }
U kept_mark() { return kept_num(kPinnedRowMark); }

}  // namespace

// alias names a row of the adds table in the enclosing query. Row 7 added at state 40 is an edit
// of that state until a mark for row 7 with DELETED_AT 40 exists; from then on it is a copy.
U db_kept_own_edit(const KeptCopyNames& n, const U& alias) {
  return u"NOT EXISTS (SELECT * FROM " + n.deletes + u" p WHERE p.VYR_STATE_ID = " + kept_mark() +
         u" AND p.VYR_DELETES_ROW_ID = " + alias + u"." + n.rowid + u" AND p.DELETED_AT = " + alias +
         u".VYR_STATE_ID)";
}

// A delete entry is the state's own only if it is not a mark itself and no mark names the same row
// and state.
U db_kept_own_delete(const KeptCopyNames& n, const U& alias) {
  return alias + u".VYR_STATE_ID <> " + kept_mark() + u" AND NOT EXISTS (SELECT * FROM " + n.deletes +
         u" p WHERE p.VYR_STATE_ID = " + kept_mark() + u" AND p.VYR_DELETES_ROW_ID = " + alias +
         u".VYR_DELETES_ROW_ID AND p.DELETED_AT = " + alias + u".DELETED_AT)";
}

// The lineage text goes into IN (...) as it is, so it must be a comma-separated list of state ids.
// UNION drops duplicates: a row both added and deleted there appears once.
U db_kept_touched(const KeptCopyNames& n, const U& lineage) {
  return u"SELECT a." + n.rowid + u" FROM " + n.adds + u" a WHERE a.VYR_STATE_ID IN (" + lineage + u") AND " +
         db_kept_own_edit(n, u"a") + u" UNION SELECT d.VYR_DELETES_ROW_ID FROM " + n.deletes +
         u" d WHERE d.DELETED_AT IN (" + lineage + u") AND " + db_kept_own_delete(n, u"d");
}

// A mark whose state holds no copy marks a row that state never saw.
U db_kept_hidden_by_lineage(const KeptCopyNames& n, const U& lineage) {
  // The text begins with AND and continues a condition of the caller. It picks rows with a
  // VYR_STATE_ID 0 delete in the lineage, but leaves out a delete whose state has a mark for the
  // row and no copy in the adds table.
  return u" AND " + n.rowid + u" IN (SELECT d0.VYR_DELETES_ROW_ID FROM " + n.deletes +
         u" d0 WHERE d0.VYR_STATE_ID = 0 AND d0.DELETED_AT IN (" + lineage + u") AND NOT EXISTS (SELECT * FROM " +
         n.deletes + u" p WHERE p.VYR_STATE_ID = " + kept_mark() +
         u" AND p.VYR_DELETES_ROW_ID = d0.VYR_DELETES_ROW_ID AND p.DELETED_AT = d0.DELETED_AT AND NOT EXISTS "
         u"(SELECT * FROM " + n.adds + u" a WHERE a." + n.rowid +
         u" = p.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = p.DELETED_AT)))";
}

U db_kept_replaced_marks(const U& deletes, const U& alias, const U& stretch, const U& replacing) {
  // Picks the marks of states in the stretch whose copy has since been replaced: a delete entry
  // for the copy's state and row exists, made by one of the replacing states.
  const U m = alias + u".";
  return m + u"VYR_STATE_ID = " + kept_mark() + u" AND " + m + u"DELETED_AT IN (" + stretch +
         u") AND EXISTS (SELECT * FROM " + deletes + u" d WHERE d.VYR_STATE_ID = " + m + u"DELETED_AT AND " +
         u"d.VYR_DELETES_ROW_ID = " + m + u"VYR_DELETES_ROW_ID AND d.DELETED_AT IN (" + replacing + u"))";
}

// Whether or not a version changed this table: one that shares older states with the
// lineage sees their rows too.
U db_kept_other_heads_sql(const U& states, const U& versions, const U& lineage) {
  // Several versions can stand on the same state, so DISTINCT keeps a head from being processed
  // twice.
  return u"SELECT DISTINCT s.state_id,s.lineage_name FROM " + states + u" s, " + versions +
         u" v WHERE s.state_id = v.state_id AND s.state_id NOT IN (" + lineage + u") ORDER BY 1";
}

U db_kept_copied_rows(const KeptCopyNames& n, const U& lineage) {
  // The view text has to supply the alias v. The clause opens with WHERE, which lets a statement
  // append further AND conditions to it.
  return u" WHERE v." + n.rowid + u" IN (" + db_kept_touched(n, lineage) +
         u") AND (v.VYR_STATE_ID = 0 OR v.VYR_STATE_ID IN (" + lineage + u"))";
}

// For row 7, seen by head 40 in a version from state 12 of the lineage, the result is a mark (row
// 7, DELETED_AT 40), a copy in the adds table at state 40 and a delete entry (0, 7, 40).
std::vector<U> db_kept_view_statements(const KeptCopyNames& n, const U& lineage, int64_t head, const U& view,
                                       const U& head_lineage) {
  // The touched query is embedded as text and evaluated anew by each statement. The entries
  // written along the way do not widen it, because they belong to the head, which is not a state
  // of the lineage.
  const U H = kept_num(head), touched = db_kept_touched(n, lineage);
  const U into = u"INSERT INTO " + n.deletes + u" (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT ";
  // The versions it sees that the save takes away or changes under it.
  const U kept = db_kept_copied_rows(n, lineage);
  std::vector<U> out;
  // States below the head that replaced such a version replace its copy too.
  out.push_back(into + H + u", d.VYR_DELETES_ROW_ID, d.DELETED_AT FROM " + n.deletes + u" d INNER JOIN " + view +
                u" ON d.VYR_DELETES_ROW_ID = v." + n.rowid + u" AND d.VYR_STATE_ID = v.VYR_STATE_ID" + kept +
                u" AND d.DELETED_AT IN (SELECT s.state_id FROM " + n.states + u" s, " + n.lineages +
                u" l WHERE l.lineage_name = s.lineage_name AND l.lineage_id = " + H + u" AND s.state_id > " + H +
                u")");
  // Each copy is marked as one before it is made: the view then still reads the
  // version copied.
  out.push_back(into + kept_mark() + u", v." + n.rowid + u"," + H + u" FROM " + view + kept);
  U list, values;
  for (size_t i = 0; i < n.columns.size(); ++i) {
    const U& c = n.columns[i];
    // copied_values may be shorter than columns or hold empty entries; such a column is read from
    // the view. Columns A and B with only B's value given as X yield "A,B" and "v.A,X".
    const bool placed = i < n.copied_values.size() && !n.copied_values[i].empty();
    list += (list.empty() ? U() : U(u",")) + c;
    values += (values.empty() ? U() : U(u",")) + (placed ? n.copied_values[i] : u"v." + c);
  }
  out.push_back(u"INSERT INTO " + n.adds + u" (" + list + u",VYR_STATE_ID) SELECT " + values + u"," + H + u" FROM " +
                view + kept);
  // The copies' CAD data come along.
  if (!n.geometry.empty())
    out.push_back(u"INSERT INTO " + n.geometry + u" (GEOMETRY_ID,VYR_STATE_ID,CAD) SELECT g.GEOMETRY_ID," + H +
                  u",g.CAD FROM " + n.geometry + u" g INNER JOIN " + view + u" ON g.GEOMETRY_ID = v." + n.rowid +
                  u" AND g.VYR_STATE_ID = v.VYR_STATE_ID" + kept);
  // A row the head never saw (no copy, no delete of its lineage) is hidden from it too:
  // marked, so that its save does not take that for a delete.
  out.push_back(into + kept_mark() + u",t." + n.rowid + u"," + H + u" FROM (" + touched +
                u") t WHERE NOT EXISTS (SELECT * FROM " + n.adds + u" a WHERE a." + n.rowid + u" = t." + n.rowid +
                u" AND a.VYR_STATE_ID = " + H + u") AND NOT EXISTS (SELECT * FROM " + n.deletes +
                u" e WHERE e.VYR_DELETES_ROW_ID = t." + n.rowid + u" AND e.DELETED_AT IN (" + head_lineage + u"))");
  // Runs last and covers all touched rows, copied or not. The NOT EXISTS avoids a second entry
  // where the head already has its own VYR_STATE_ID 0 delete of the row.
  out.push_back(into + u"0,t." + n.rowid + u"," + H + u" FROM (" + touched + u") t WHERE NOT EXISTS (SELECT * FROM " +
                n.deletes + u" e WHERE e.VYR_STATE_ID = 0 AND e.VYR_DELETES_ROW_ID = t." + n.rowid +
                u" AND e.DELETED_AT = " + H + u")");
  return out;
}

int db_keep_other_versions(const KeptCopyNames& n, const U& lineage, const KeepOtherVersionsFace& face) {
  std::vector<std::pair<int64_t, int64_t>> heads;
  int rc = face.other_heads(&heads);
  for (size_t i = 0; rc == 0 && i < heads.size(); ++i) {
    const auto [head, lineage_name] = heads[i];
    U head_lineage, view;
    if ((rc = face.lineage_of(head, lineage_name, &head_lineage)) != 0) break;
    if ((rc = face.view_of(head, lineage_name, head_lineage, &view)) != 0) break;
    // This break leaves only the statement loop; the outer loop then ends because rc is no longer
    // 0. Heads finished before stay written, so undoing them is up to the caller.
    for (const U& sql : db_kept_view_statements(n, lineage, head, view, head_lineage))
      if ((rc = face.run(sql)) != 0) break;
    if (rc == 0 && face.copied) rc = face.copied(head, view);
  }
  return rc;
}

int db_state_lineage_written(DB_INSTANCE* instance, int64_t state, int64_t lineage_name, std::u16string* out) {
  DB_STATE_INFO head{};
  head.state_id = state;
  head.lineage_name = lineage_name;
  VYRWCHAR* text = nullptr;
  const int rc = DB_state_lineage_string(instance, &head, nullptr, 0, &text, 0, 0, 0);
  *out = text ? std::u16string(text) : std::u16string();
  std::free(text);
  return rc;
}

}  // namespace vyr::common

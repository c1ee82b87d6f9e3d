/*
 * Checks one table's adds and deletes and writes the findings to the log and the report file. Rows
 * that refer to nonexistent states are counted first, then each state is examined for duplicates
 * and for redundant deletes. States with findings in either check gather in one set, whose
 * versions are listed at the end. The queries come from the face's callbacks, and the first
 * failure is returned at once with the counts reached so far left in the findings.
 */
#include "vyr/common/state_tree_diagnosis.h"

#include <set>

#include "vyr/core/wstring.h"

namespace vyr::common {
namespace {

std::string num(int64_t v) { return std::to_string(v); }

// The versions at each marked state, ascending; a state without one is named as such.
void list_versions(const StateTreeReport& rep, const StateTreeDiagnosisFace& face, const std::set<int64_t>& marked) {
  rep.log_only("Versions:\n");
  rep.to_file("   Versions:\n");
  // Only the log's indent varies with the face; the file uses a fixed one.
  const std::string indent(size_t(face.version_log_indent), ' ');
  auto line = [&](const std::string& text) {
    rep.log_only(indent + text);
    rep.to_file("      " + text);
  };
  for (int64_t id : marked) {
    const std::u16string where = u"state_id = " + vyr::core::widen(num(id));
    DB_VERSION_INFO v{};
    int rc = DB_version_scan(rep.inst, 1, where.c_str(), &v);
    if (rc != 0) line("Versionless State: " + num(id) + "\n");
    for (; rc == 0; rc = DB_version_scan(rep.inst, 2, where.c_str(), &v))
      line(vyr::core::narrow(vyr::core::wstr(v.owner)) + "." + vyr::core::narrow(vyr::core::wstr(v.name)) + "\n");
    if (face.closes_version_scan) DB_version_scan(rep.inst, 3, nullptr, nullptr);
  }
}

// One check over the states in order, each state's rows handed to `take`; the first
// failure ends it.
int run_check(const StateTreeDiagnosisFace& face, StateTreeCheck check, const std::vector<StateTreeState>& states,
              const std::function<void(const StateTreeState&, const std::vector<StateTreeDeleteEntry>&)>& take) {
  // begin_check is optional, and its failure skips the loop through the rc test.
  int rc = face.begin_check ? face.begin_check(check) : 0;
  std::vector<StateTreeDeleteEntry> rows;
  for (size_t i = 0; rc == 0 && i < states.size(); ++i) {
    rows.clear();
    if ((rc = face.rows_at(check, states[i], &rows)) == 0) take(states[i], rows);
  }
  // Runs even when begin_check or a state's query failed, so the callback must cope with a check
  // that never got going. Its result does not affect rc.
  if (face.end_check) face.end_check(check);
  return rc;
}

}  // namespace

int db_state_tree_diagnose_table(const StateTreeReport& rep, const StateTreeDiagnosisFace& face,
                                 const std::vector<StateTreeState>& states, StateTreeFindings* f) {
  if (int rc = face.count_dead_adds(&f->dead_adds)) return rc;
  if (f->dead_adds > 0)
    rep.both(num(f->dead_adds) + " rows referencing nonexistent states found in " + face.adds + " (" + face.business +
             ")\n");
  if (int rc = face.count_dead_deletes(&f->dead_deletes)) return rc;
  if (f->dead_deletes > 0) {
    const std::string text = num(f->dead_deletes) + " rows referencing nonexistent states found in " + face.deletes +
                             " (" + face.business + ")\n";
    // The file gets this line in any case; the log only when the face asks for it.
    if (face.logs_dead_deletes) rep.log_only(text);
    rep.to_file(text);
  }
  // The dead row counts need no states, but the checks below do.
  if (states.empty()) return 0;
  std::set<int64_t> marked;
  // The states read before a failure still count.
  if (int rc = run_check(face, StateTreeCheck::kDuplicates, states,
                         [&](const StateTreeState& s, const std::vector<StateTreeDeleteEntry>& rows) {
                           // Added up per state: a duplicate seen at states 5 and 9 counts twice.
                           f->duplicates += int64_t(rows.size());
                           if (!rows.empty()) marked.insert(s.state_id);
                         }))
    return rc;
  if (f->duplicates > 0) rep.both(num(f->duplicates) + " duplicate rows found in " + face.business + "\n");
  std::set<StateTreeDeleteEntry> distinct;
  if (int rc = run_check(face, StateTreeCheck::kRedundant, states,
                         [&](const StateTreeState& s, const std::vector<StateTreeDeleteEntry>& rows) {
                           if (!rows.empty()) marked.insert(s.state_id);
                           // The set spans all states, so an equal entry returned at 5 and 9
                           // counts once as redundant, though both states are marked.
                           distinct.insert(rows.begin(), rows.end());
                         }))
    return rc;
  f->redundant = int64_t(distinct.size());
  if (f->redundant > 0)
    rep.both(num(f->redundant) + " redundant deletes entries found in " + face.deletes + " (" + face.business + ")\n");
  // Dead rows alone list no versions, since they mark no state.
  if (f->duplicates > 0 || f->redundant > 0) list_versions(rep, face, marked);
  return 0;
}

}  // namespace vyr::common

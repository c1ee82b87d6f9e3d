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
    if (face.logs_dead_deletes) rep.log_only(text);
    rep.to_file(text);
  }
  if (states.empty()) return 0;
  std::set<int64_t> marked;
  std::vector<int64_t> counts;
  // The states read before a failure still count.
  const int drc = face.duplicates(states, &counts);
  for (size_t i = 0; i < counts.size() && i < states.size(); ++i) {
    f->duplicates += counts[i];
    if (counts[i] > 0) marked.insert(states[i].state_id);
  }
  if (drc != 0) return drc;
  if (f->duplicates > 0) rep.both(num(f->duplicates) + " duplicate rows found in " + face.business + "\n");
  std::vector<std::vector<StateTreeDeleteEntry>> entries;
  if (int rc = face.redundant(states, &entries)) return rc;
  std::set<StateTreeDeleteEntry> distinct;
  for (size_t i = 0; i < entries.size() && i < states.size(); ++i) {
    if (!entries[i].empty()) marked.insert(states[i].state_id);
    distinct.insert(entries[i].begin(), entries[i].end());
  }
  f->redundant = int64_t(distinct.size());
  if (f->redundant > 0)
    rep.both(num(f->redundant) + " redundant deletes entries found in " + face.deletes + " (" + face.business + ")\n");
  if (f->duplicates > 0 || f->redundant > 0) list_versions(rep, face, marked);
  return 0;
}

}  // namespace vyr::common

// Edits in a version's state and the state tree's locks as the scripted Oracle database
// answers them: the state tree's model (VersionTreeRows) with its state locks, read back
// by the cases through the bed as the admin schema's tables.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_shared_rows_model.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// The admin schema's state locks as rows of STATE_LOCKS, from the state tree's model;
// false when the case keeps no state tree or the table is another.
inline bool state_lock_rows(const std::string& table, std::vector<MadeTables::Row>* rows) {
  const VersionTreeRows* tree = case_version_tree().get();
  if (!tree || (table != "vyr.vyr_state_locks" && table != "VYR.STATE_LOCKS")) return false;
  rows->clear();
  for (const SharedRowsModel::Lock& l : tree->locks.locks_of('S'))
    rows->push_back({{"VYR_ID", std::to_string(l.vyr_id)},
                     {"STATE_ID", std::to_string(l.target)},
                     {"AUTOLOCK", std::string(1, l.autolock)},
                     {"LOCK_TYPE", std::string(1, l.lock_type)}});
  return true;
}

// A condition of terms joined by AND, each one MadeTables::meets reads or
// "column <> 'value'"; *ok false for any other.
inline bool meets_terms(const MadeTables::Row& row, const std::string& where, bool* ok) {
  if (where.empty()) return true;
  bool all = true;
  for (size_t at = 0; at < where.size();) {
    size_t end = where.find(" AND ", at);
    if (end == std::string::npos) end = where.size();
    const std::string term = where.substr(at, end - at);
    at = end == where.size() ? end : end + 5;
    if (const size_t ne = term.find(" <> "); ne != std::string::npos) {
      std::string column = MvRoadModel::upper(term.substr(0, ne)), value = term.substr(ne + 4);
      if (value.size() < 2 || value.front() != '\'' || value.back() != '\'') return *ok = false;
      const auto found = row.find(column);
      if (found == row.end()) return *ok = false;
      all = all && found->second != value.substr(1, value.size() - 2);
    } else {
      all = MadeTables::meets(row, term, ok) && all;
      if (!*ok) return false;
    }
  }
  return all;
}

// The admin's count of a table the case's models keep, "SELECT count(*) FROM t" with or
// without " WHERE condition"; false for any other text or table.
inline bool model_count(const std::string& text, std::string* out) {
  static const std::regex counted(R"(SELECT count\(\*\) FROM ([a-z0-9_.]+)(?: WHERE (.*))?)");
  std::smatch m;
  std::vector<MadeTables::Row> rows;
  if (!std::regex_match(text, m, counted) || !state_lock_rows(m[1].str(), &rows)) return false;
  int64_t n = 0;
  for (const MadeTables::Row& row : rows) {
    bool ok = true;
    n += meets_terms(row, m[2].str(), &ok);
    if (!ok) {
      *out = "ERROR: the model reads no rows where " + m[2].str();
      return true;
    }
  }
  *out = std::to_string(n);
  return true;
}

// editor1's server (id 1) and the admin's (id 2) over the state tree's model, which also
// answers their ends.
inline std::shared_ptr<VersionTreeRows> script_editor_and_admin_tree(vyr::oci::ScriptedOci& s) {
  auto tree = std::make_shared<VersionTreeRows>();
  tree->client = &s;
  case_version_tree() = tree;
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "VYR", "2");
  tree->ends_expected = {{"1", "EDITOR1"}, {"2", "VYR"}};
  s.model([tree](const std::string& sql, std::vector<std::string>* columns) { return tree->knows(sql, columns); },
          [tree](vyr::oci::ScriptedCall& c) { tree->answer(c); });
  return tree;
}

// editor1 edits on and on in new edit states of a version of his; the admin locks the
// closed ones and, once editor1 closes it, the last.
inline void script_new_edit_states_locked(vyr::oci::ScriptedOci& s) { script_editor_and_admin_tree(s); }

inline const std::map<std::string, CaseScript>& state_edit_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"StateEditsOnOracle.ANewEditStateHoldsItsExclusiveLockOnlyWhileOpen", script_new_edit_states_locked},
  };
  return table;
}

}  // namespace vyr::ora::testing

/*
 * Decides which states a run examines. The selector "*" fetches the states that versions
 * reference, then adds the branching states between them, found from the parentage tree. Any other
 * non-empty selector is resolved to a single state. Results are appended to the caller's list as
 * pairs of state id and lineage name.
 */
#include "vyr/common/state_tree_examined_states.h"

#include <algorithm>
#include <cstdlib>

#include "vyr/common/lineage_ids.h"
#include "vyr/common/state.h"
#include "vyr/common/state_parentage.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {
namespace {

// A state's ancestors, oldest first.
int ancestors_of(DB_INSTANCE* inst, int64_t state_id, std::vector<int64_t>* out) {
  out->clear();
  DB_STATE_INFO s{};
  // The lineage list is requested here with the 1 and must be freed by this function, which
  // happens below whether or not its ids could be read.
  if (int rc = DB_state_get_by_id(inst, state_id, 1, &s)) return rc;
  const int rc = db_lineage_ids(s, out);
  std::free(s.lineage_list);
  return rc;
}

// The version states and, merged after them, the states where the tree between them
// branches.
int add_branch_states(DB_INSTANCE* inst, const StateTreeStatesFace& face, std::vector<StateTreeState>* states) {
  // Fewer than two states cannot have a branch between them, so the tree is not read.
  if (states->size() < 2) return 0;
  if (face.counts_states) {
    int64_t count = 0;
    if (int rc = DB_instance_get_state_count(inst, &count)) return rc;
    if (count < 2) return 0;
  }
  if (face.clears_error) vyr_xerr_clear(&::common_state(inst)->xerr);
  std::vector<StateParent> tree;
  int rc = db_state_parentage_read(inst, &tree);
  if (rc != 0) return rc;
  StateTreeWalkRules rules = face.walk;
  // The version query selects only ids above 0, so whether the base state has a version must be
  // asked separately.
  if (rules.base_use_known) {
    int32_t base_versions = 0;
    if ((rc = DB_state_has_versions(inst, 0, &base_versions)) != 0) return rc;
    rules.base_is_version = base_versions != 0;
  }
  std::vector<int64_t> ids, extra;
  // The ids must ascend for the merge with the tree; the ORDER BY of the version query provides
  // that.
  for (const StateTreeState& s : *states) ids.push_back(s.state_id);
  StateParent invalid{};
  rc = db_state_tree_extra_states(
      tree, ids, rules, [inst](int64_t state, std::vector<int64_t>* line) { return ancestors_of(inst, state, line); },
      &extra, &invalid);
  if (rc != 0) {
    // The walk fills invalid only when the rules reject an unmet parent. The same code can also
    // come from reading an ancestor, in which case both ids print as 0.
    if (rc == QO_STATE_NOEXIST)
      MUB_print_vyrerr(::common_state(inst)->log, 0,
                       "State %lld has a parent id of %lld, which is invalid -- contact TULO support.\n",
                       static_cast<long long>(invalid.state_id), static_cast<long long>(invalid.parent_id));
    return rc;
  }
  for (int64_t e : extra) {
    // The walk returns bare ids, so each state is read again for its lineage name, this time
    // without its lineage list.
    DB_STATE_INFO s{};
    if ((rc = DB_state_get_by_id(inst, e, 0, &s)) != 0) return rc;
    states->push_back({e, s.lineage_name});
  }
  // Branch states were appended behind the version states: 3, 4 followed by 2 becomes 2, 3, 4.
  std::stable_sort(states->begin(), states->end(),
                   [](const StateTreeState& a, const StateTreeState& b) { return a.state_id < b.state_id; });
  return 0;
}

}  // namespace

std::u16string db_state_tree_version_states_sql(const std::u16string& versions_table,
                                                const std::u16string& states_table) {
  return u"SELECT DISTINCT v.state_id,s.lineage_name FROM   " + versions_table + u" v," + states_table +
         u" s WHERE  v.state_id > 0 AND v.state_id = s.state_id ORDER BY v.state_id";
}

int db_state_tree_examined_states(DB_INSTANCE* inst, const StateTreeStatesFace& face, const char* word,
                                  const VYRWCHAR* selector, std::vector<StateTreeState>* out) {
  // A null or empty selector succeeds and adds nothing.
  if (!selector || !selector[0]) return 0;
  if (vyr::core::wstr(selector) == u"*") {
    std::vector<StateTreeState> rows;
    if (int rc = face.fetch_pairs(db_state_tree_version_states_sql(face.versions_table, face.states_table), &rows)) {
      MUB_print_vyrerr(::common_state(inst)->log, 0, "S_get_version_states(): Error getting version states = %d.\n",
                       rc);
      return rc;
    }
    out->insert(out->end(), rows.begin(), rows.end());
    return add_branch_states(inst, face, out);
  }
  DB_STATE_INFO s{};
  if (int rc = db_state_tree_selected_state(inst, word, selector, face.selector, &s)) return rc;
  // The base state is not examined on its own; selecting it is answered as if there were no rows.
  if (s.state_id == 0) return QO_NO_MORE_ROWS;
  out->push_back({s.state_id, s.lineage_name});
  return 0;
}

}  // namespace vyr::common

#include "vyr/common/lineage_rows.h"

#include <algorithm>

#include "vyr/errors.h"

namespace vyr::common {

int db_lineage_rows(const std::vector<StateParent>& states, std::vector<LineageRow>* rows, int64_t* orphan,
                    const std::vector<int64_t>* lineage_names) {
  if (!rows) return QO_INVALID_POINTER;
  if (lineage_names && lineage_names->size() != states.size()) return QO_INVALID_PARAM_VALUE;
  rows->clear();
  struct Node {
    int64_t id;
    int64_t parent_at;  // position of the parent, -1 for state 0
    int32_t children;
  };
  std::vector<Node> nodes;
  nodes.reserve(states.size());
  for (const auto& [id, parent] : states) {
    int64_t at = -1;
    if (id != 0) {
      // A parent is older than its children and usually recent: search from the newest.
      for (int64_t i = int64_t(nodes.size()) - 1; i >= 0 && at < 0; --i)
        if (nodes[size_t(i)].id == parent) at = i;
      if (at < 0) {
        if (orphan) *orphan = id;
        return QO_FAILURE;
      }
      ++nodes[size_t(at)].children;
    }
    nodes.push_back({id, at, 0});
  }
  if (lineage_names) {
    // Every state's path under its own lineage name; states sharing a name share rows.
    for (size_t i = 0; i < nodes.size(); ++i)
      for (int64_t at = int64_t(i); at >= 0; at = nodes[size_t(at)].parent_at)
        rows->push_back({(*lineage_names)[i], nodes[size_t(at)].id});
    if (!nodes.empty()) rows->push_back({0, 0});
    std::sort(rows->begin(), rows->end());
    rows->erase(std::unique(rows->begin(), rows->end()), rows->end());
    return 0;
  }
  // Walked from the highest leaf down, each path from its leaf to the root: the exact
  // reverse of the ascending order.
  bool base = false;
  for (size_t i = nodes.size(); i-- > 0;) {
    if (nodes[i].children) continue;
    for (int64_t at = int64_t(i); at >= 0; at = nodes[size_t(at)].parent_at) {
      rows->push_back({nodes[i].id, nodes[size_t(at)].id});
      base = base || (nodes[i].id == 0 && nodes[size_t(at)].id == 0);
    }
  }
  if (!nodes.empty() && !base) rows->push_back({0, 0});
  std::reverse(rows->begin(), rows->end());
  return 0;
}

}  // namespace vyr::common

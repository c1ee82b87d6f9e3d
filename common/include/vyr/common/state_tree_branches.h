// The state-tree tools' search for the states where the tree between versions branches:
// each back-end builds the tree's nodes by its own rules, the search over them is one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vyr/common/state_parentage.h"

namespace vyr::common {

// One state of the tree, in state-id order with the base state first (a parent before
// its children).
struct StateTreeNode {
  int64_t state_id;
  bool unused;          // no version uses the state
  int32_t parent = -1;  // the parent's node; -1: none met
  int32_t children = 0;
  bool dropped = false;
};

// First the leaves no version uses go, and with them whole chains of such states (the
// base state stays); then each kept branch point no version uses, whose parent starts a
// run of single-child states no version uses, is named and the run goes. Found from the
// last node back. base_in_runs: the base state may end such a run (else a run stops
// below it).
std::vector<int64_t> db_state_tree_branch_points(std::vector<StateTreeNode>* nodes, bool base_in_runs);

// How a back-end's tools place the states of the tree while they look for branch points.
struct StateTreeWalkRules {
  // A state whose parent has no node yet: an error (-172, the pair in *invalid), or the
  // nearest of its lineage's ancestors (newest first) that has one. Such a state stays
  // a candidate while some ancestor is found (`kept_while_found`), or only while the
  // first one tried is (the others: the state is kept out).
  enum class UnmetParent { kInvalid, kKeptWhileFound, kKeptWhileFirstFound };
  UnmetParent unmet_parent = UnmetParent::kKeptWhileFound;
  // Whether the base state's use is known apart from the list (`base_is_version` then
  // says it); otherwise it is read from the list like every other state.
  bool base_use_known = false;
  bool base_is_version = false;
  // Whether the base state may end a run of unused states.
  bool base_in_runs = true;
};

// The states where the tree between the version states (ascending) branches below a run
// of states no version uses, highest first. `tree` is every state with its parent in
// state-id order; `ancestors` gives a state's lineage (oldest first) where the rules
// search it. Nothing with fewer than two version states or two states.
int db_state_tree_extra_states(const std::vector<StateParent>& tree, const std::vector<int64_t>& version_states,
                               const StateTreeWalkRules& rules,
                               const std::function<int(int64_t, std::vector<int64_t>*)>& ancestors,
                               std::vector<int64_t>* extra, StateParent* invalid);

}  // namespace vyr::common

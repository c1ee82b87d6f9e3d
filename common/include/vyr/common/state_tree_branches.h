// The state-tree tools' search for the states where the tree between versions branches:
// each back-end builds the tree's nodes by its own rules, the search over them is one.
#pragma once

#include <cstdint>
#include <vector>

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

}  // namespace vyr::common

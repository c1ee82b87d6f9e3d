// The metadata pass of the state-tree diagnosis and repair: versions of missing states,
// states with a missing parent, lineage rows and modified-table rows of missing states.
// Every finding goes to the error log with the tool's prefix and to the caller's report
// file. The catalogue's statements, their reads and deletes, and how the admin's DEFAULT
// version is told come from the back-end in the face.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "vyr/backend_api.h"

namespace vyr::common {

using StateTreeIdPair = std::array<int64_t, 2>;

struct StateTreeMetadataFace {
  // Each a SELECT of two ids: (version_id, state_id) of the versions of missing states,
  // (state_id, parent_state_id) of the states with a missing parent, (lineage_id,
  // lineage_name) of lineage rows and (state_id, registration_id) of modified-table rows
  // of missing states.
  std::u16string versions_of_missing_states, states_with_invalid_parents, lineages_of_missing_states,
      modified_of_missing_states;
  // The DELETEs of those lineage and modified-table rows.
  std::u16string delete_lineages, delete_modified;
  // The two ids of every row of a SELECT.
  std::function<int(const std::u16string& sql, std::vector<StateTreeIdPair>* rows)> fetch_pairs;
  // A DELETE run and committed, its row count in *removed; its failure reported under
  // `context`.
  std::function<int(const std::u16string& sql, const char* context, int64_t* removed)> remove;
  // A registration by id from the shared-state store.
  std::function<int(int32_t id, DB_REGINFO* out)> registration_by_id;
  // Whether the version is the admin's DEFAULT (its owner and name compared as the DBMS does).
  std::function<bool(const DB_VERSION_INFO&)> is_admin_default;
  // The finding of a version whose state is missing goes to the error log too.
  bool logs_missing_version_states = true;
  // A version's parent id of 0 or less names no version and is not read.
  bool parent_id_must_be_positive = false;
};

int db_state_tree_diagnose_metadata_run(DB_INSTANCE* inst, FILE* report, const StateTreeMetadataFace& face);
int db_state_tree_repair_metadata_run(DB_INSTANCE* inst, FILE* report, const StateTreeMetadataFace& face);

}  // namespace vyr::common

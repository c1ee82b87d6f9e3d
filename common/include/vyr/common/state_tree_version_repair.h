// The version pass of the state-tree metadata repair: each version whose state is
// missing moves to its parent version's state, the admin's DEFAULT version to state 0.
// Only the version exports are called; what differs by DBMS comes in the face.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyr/backend_api.h"

namespace vyr::common {

struct VersionOfMissingState {
  int64_t version_id, state_id;
};

struct VersionRepairFace {
  // Whether the version is the admin's DEFAULT (its owner and name compared as the DBMS does).
  std::function<bool(const DB_VERSION_INFO&)> is_admin_default;
  // One finding, to the error log with the tool's prefix and to the report file.
  std::function<void(const std::string&)> line;
  // A parent id of 0 or less names no version and is not read.
  bool parent_id_must_be_positive = false;
};

// `rows` as the catalogue query gives them. A failed move ends the pass; the caller's
// later checks still run.
void db_repair_versions_of_missing_states(DB_INSTANCE* inst, const std::vector<VersionOfMissingState>& rows,
                                          const VersionRepairFace& face);

}  // namespace vyr::common

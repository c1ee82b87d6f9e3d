// The table pass of the state-tree diagnosis and repair: the multiversioned
// registrations read first (no scan stays open while a table is worked on), then each
// table locked, examined or cleaned, and unlocked, and the closing count. The work on a
// table, its locks and the failure texts come from the back-end in the face.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vyr/backend_api.h"

namespace vyr::common {

struct StateTreeTableFace {
  bool diagnose = true;
  // Whether a multiversioned registration is among the tables asked for.
  std::function<bool(const DB_REGINFO&)> selected;
  // The table lock, shared to diagnose and exclusive to repair; its failure's report.
  std::function<int(const DB_REGINFO&)> lock;
  std::function<void(int rc, const std::string& name)> lock_failure;
  // The work on one locked table: whether it had anything to find or mend, and whether
  // the run stops after it.
  std::function<void(const DB_REGINFO&, const std::string& name, bool* found, bool* stop)> work;
  std::function<int(const DB_REGINFO&)> unlock;
  std::function<void(int rc, const std::string& name)> unlock_failure;
  // Every unlock's code becomes the run's answer, not only a failed one.
  bool unlock_code_is_result = false;
  // A registration scan that ended with an error.
  std::function<void(int scan)> scan_failure;
  // A line to the error log alone, as it stands, at a level.
  std::function<void(int level, const std::string&)> log;
  // A line to the report file alone.
  std::function<void(const std::string&)> to_file;
  // The multiversion flag of a registration's object flags.
  int32_t multiversion_flag = 0;
};

// The run's answer: the last lock or unlock failure, else the scan's error, else 0.
// *examined counts the tables examined.
int db_state_tree_run_tables(DB_INSTANCE* inst, const StateTreeTableFace& face, int32_t* examined);

}  // namespace vyr::common

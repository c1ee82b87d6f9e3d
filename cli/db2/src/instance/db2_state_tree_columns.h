// The rasters and documents of a repaired table's removed adds rows: the versioning
// code, a layer above the instance, registers how they are logged and cleaned up; the
// repair keeps the adds rows of missing states of a table with a raster or XML column
// while none is.
#pragma once

#include <memory>

#include "vyr/cli/maintenance/state_tree_tools.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

using Db2StateTreeColumnsLog = std::unique_ptr<vyr::cli::StateTreeFeatureLog> (*)(DB_INSTANCE* inst,
                                                                                  const DB_REGINFO& registration);

// Registered once by the versioning code (null until then).
void db_state_tree_columns_hook_set(Db2StateTreeColumnsLog hook);

// At namespace scope, in a file of the registering layer.
struct Db2StateTreeColumnsRegistration {
  explicit Db2StateTreeColumnsRegistration(Db2StateTreeColumnsLog hook) { db_state_tree_columns_hook_set(hook); }
};

}  // namespace vyr::db2

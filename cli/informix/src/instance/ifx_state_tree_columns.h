// The rasters and XML documents of the adds rows the state-tree repair removes: their
// ids read before the rows go, those no business or adds row holds any more deleted
// after them in the table's unit of work (nothing committed).
#pragma once

#include <memory>

#include "vyr/cli/maintenance/state_tree_tools.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::informix {

std::unique_ptr<vyr::cli::StateTreeFeatureLog> db_state_tree_columns_log(DB_INSTANCE* inst,
                                                                         const DB_REGINFO& registration,
                                                                         const vyr::cli::DeltaNames& names);

}  // namespace vyr::informix

// The engine's procedures by creation group, in the order the installation makes them
// (cli/db2/sql/instance/routines.list lists the same, with each group's step and creator).
#pragma once

#include <vector>

#include "instance/db2_routines.h"

namespace vyr::db2 {

const std::vector<Db2RoutineGroup>& db_stored_procedure_groups();
// The version functions the multiversioned views call (functions.list beside the texts).
const Db2RoutineGroup& db_version_function_group();

}  // namespace vyr::db2

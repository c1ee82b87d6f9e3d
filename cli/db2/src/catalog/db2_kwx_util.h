// The kwexstore utility routines the installation makes, in its order.
#pragma once

#include <string>
#include <vector>

namespace vyr::db2 {

std::vector<std::string> db_kwx_util_routine_names();

}  // namespace vyr::db2

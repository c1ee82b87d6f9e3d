// The kwx_util functions: the SQL users' questions whether a table is versioned or
// archived and which view shows its rows, installed apart from the other routines.
#pragma once

#include <vector>

namespace vyr::informix {

// Their release, answered by kwx_util_rel_proc.
constexpr int kKwxUtilRelease = 2;

// The five functions in the order they are dropped and created (their files under
// sql/kwexstore).
const std::vector<const char*>& db_kwx_util_function_names();

}  // namespace vyr::informix

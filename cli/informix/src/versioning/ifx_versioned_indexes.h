// Informix's side of the indexes of registered tables (vyr/cli/registry/registered_indexes.h):
// every table named "<database>:<owner>.<name>", the copies "<index>_a" and
// "H<history registration>_<index>", an index already gone answered -22.
#pragma once

#include "vyr/cli/registry/registered_indexes.h"

namespace vyr::informix {

const vyr::cli::RegisteredIndexPolicy& registered_index_policy();

}  // namespace vyr::informix

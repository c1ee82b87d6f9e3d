// The texts of the routines the Informix back-end creates (resource files, one routine a
// file), by file name as written.
#pragma once

#include <map>
#include <string>

namespace vyr::informix {

const std::map<std::string, std::string>& db_routine_texts();

}  // namespace vyr::informix

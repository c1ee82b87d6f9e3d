// The installation of the ST_Raster types into the admin schema.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"

namespace vyr::ora {

// A script file as its statements: carriage returns removed, split at each line that
// holds only "/" (each piece keeps its newline; the last line of the file may be that
// "/" too), pieces of only blanks left out. 0, -280 when it cannot be opened, -59 when
// it cannot be read.
int32_t db_raster_script_pieces(const std::string& path, std::vector<std::string>* pieces);
// The whole installation: 0; -1 for a missing or unreadable script or a version that
// differs (logged); -492 for a library that is not compatible; else the Oracle code.
int32_t db_st_raster_install(DB_INSTANCE* inst);
// The installation when one of the types or the package has no version yet or one
// older than expected, else 0.
int32_t db_st_raster_ensure_installed(DB_INSTANCE* inst);

}  // namespace vyr::ora

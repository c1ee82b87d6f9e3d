// Informix's UPDATE STATISTICS as the other table operations run it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// In table form "UPDATE STATISTICS <level> FOR TABLE <name> <distribution clause>"; in
// routine form for modes 4 to 7 the routine kind, else the whole database at the level.
// Modes: 1 distributions only, 2 drop distributions, 3 resolution, 4 SPECIFIC, 5
// FUNCTION, 6 PROCEDURE, 7 ROUTINE, 8 LOW, 9 MEDIUM, 10 HIGH.
int db_update_statistics(DB_INSTANCE* inst, bool table_form, const std::u16string& name, int16_t mode,
                         std::u16string_view resolution);

}  // namespace vyr::informix

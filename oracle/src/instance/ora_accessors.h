// The accessors' calls inside the back-end.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// Adds the xflags column to the engine's XML column table (an upgrade): 0 or the product
// code of the statement, logged.
int32_t db_instance_xml_xflags_add(DB_INSTANCE* inst);

}  // namespace vyr::ora

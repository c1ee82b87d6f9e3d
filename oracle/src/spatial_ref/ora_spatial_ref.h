// The spatial-references table's rows for the server's requests (the DB_spatial_ref_*
// exports) and the counts the other parts of the back-end ask of it.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The LAYERS rows that use the srid: 0 with the count; -51.
int db_spatial_ref_count_layers(DB_INSTANCE* inst, int32_t srid, int64_t* count);

}  // namespace vyr::ora

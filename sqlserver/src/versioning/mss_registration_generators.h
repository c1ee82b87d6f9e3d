// Making the id generators a registration lacks.
#pragma once

#include "connection/mss_instance.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// Creates each generator the registration needs that is not there yet: the layer's
// feature ids (type 1) start after its highest feature id, the row ids (type 2) after
// the highest row id, a raster column's raster ids (3) after its highest raster and its
// band ids (4) after its highest band, the documents of each XML column k with a
// document table (1000 + k) after its highest document id; none below its minimum id.
// The ids are BIGINT and the table takes I_STORAGE as the registration's settings say
// (db_generator_registration_options). A maximum that cannot be read skips its
// generator; 0, or the failure of a creation. -96 when the current user does not own
// the table.
int db_registration_init_id_generators(DB_INSTANCE* inst, const DB_REGINFO* reg);

}  // namespace vyr::sqlserver

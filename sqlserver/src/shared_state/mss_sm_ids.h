// A registration's ids for the shared-state manager (row ids, XML document ids), taken
// from and given back to its generator i<n> on the autonomous connection.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// `count` ids of a type (0: the generator's base only) from the generator in the
// registration's database and owner schema; -37 when the generator is missing.
int DBS_registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                             int32_t registration_id, int32_t id_type, int64_t count, int64_t* first,
                             int64_t* obtained);
int DBS_registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                int32_t registration_id, int32_t id_type, int64_t first, int64_t count);

}  // namespace vyr::sqlserver

// A registration's id generator made with its grants: the generator of catalog/, then
// EXECUTE on its procedures for whoever may write the registered table.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// EXECUTE on i<n>_get_ids and i<n>_return_ids to every grantee holding INSERT or UPDATE
// on the registered table: inserts through its views and triggers take ids from them.
int db_generator_grant_execute(DB_INSTANCE* inst, const DB_REGINFO* reg);
// Makes a registration's generator of an id type with its first id (BIGINT ids and the
// I_STORAGE text as db_generator_registration_options says), then grants it; an
// existing one answers QO_OBJECT_EXISTS from neither step (it is used).
int db_generator_init_for_registration(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* reg, int64_t start_id);

}  // namespace vyr::sqlserver

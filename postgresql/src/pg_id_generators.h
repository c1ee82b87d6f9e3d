// Id generators of registrations: the table i<n> in the owner's schema with one main
// row per id type (row ids 2, raster ids 3, band ids 4, XML document ids 1000 + column
// id) plus fragments given back, and its get-ids and return-ids functions. A range
// (base, count) handed out belongs to the caller alone. Everything runs on the
// bookkeeping connection and is committed at once.
#pragma once

#include <cstdint>

#include "pg_instance.h"

namespace vyr::pg {

// Prepares the generator of a type: nothing for 1, the registration's table for 2 to 4
// and XML types (above 1000), the object-ids row for 5 to 12; -1 for any other type.
int DBS_generator_init(DB_INSTANCE* inst, int32_t id_type, int64_t registration_id, const VYRWCHAR* owner,
                       int64_t start_id);
// Creates the table (if missing), its functions and the type's main row starting at
// start_id; a second main row for a type is never written.
int DBS_generator_table_create(DB_INSTANCE* inst, int32_t id_type, int64_t registration_id, const VYRWCHAR* owner,
                               int64_t start_id);
// Takes count ids of a type through the named get-ids function (types 5 to 12 and -1
// go to the object-ids generator). *obtained may differ from count when a returned
// fragment is handed out whole. -1 for an unknown type, -37 when the generator or its
// type is missing, -471 when the function is missing; other failures keep their code.
int DBS_generator_get_range(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* function, int32_t count,
                            int64_t* base, int32_t* obtained);
int DBS_generator_return_range(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* function, int32_t count,
                               int64_t base);
// New base for a type; its fragments are dropped.
int DBS_generator_set_base(DB_INSTANCE* inst, int32_t id_type, int64_t registration_id, const VYRWCHAR* owner,
                           int64_t base);
// The same as setting the base: the fragments go and the next take starts at base.
int DBS_generator_reset(DB_INSTANCE* inst, int32_t id_type, int64_t registration_id, const VYRWCHAR* owner,
                        int64_t base);
// Removes a type; with the last type the table and both functions go. A missing
// table counts as done.
int DBS_generator_clear_ids(DB_INSTANCE* inst, int32_t id_type, int64_t registration_id, const VYRWCHAR* owner);

}  // namespace vyr::pg

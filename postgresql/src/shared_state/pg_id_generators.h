// Id generators of registrations: the table i<n> in the owner's schema with one main
// row per id type (row ids 2, raster ids 3, band ids 4, XML document ids 1000 + column
// id) plus fragments given back, and its get-ids and return-ids functions. A range
// (base, count) handed out belongs to the caller alone. Everything runs on the
// bookkeeping connection and is committed at once. Setting a type's base anew is the
// store's (registration_ids_set_base, pg_shared_tables_store.h).
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"

namespace vyr::pg {

// Prepares the generator of a type: nothing for 1, the registration's table for 2 to 4
// and XML types (above 1000), the object-ids row for 5 to 12; -1 for any other type.
int db_generator_init(DB_INSTANCE* inst, int32_t id_type, int64_t registration_id, const VYRWCHAR* owner,
                      int64_t start_id);
// Creates the table (if missing), its functions and the type's main row starting at
// start_id; a second main row for a type is never written. With the registration's
// DBTUNE keyword the table takes the keyword's B_STORAGE clause (-87 when the keyword
// has no rows of its own, -66 for a clause that is not a plain storage clause).
int db_generator_table_create(DB_INSTANCE* inst, int32_t id_type, int64_t registration_id, const VYRWCHAR* owner,
                              int64_t start_id, const VYRWCHAR* keyword = nullptr);
// Writes the registration's get-ids and return-ids functions anew.
int db_generator_functions_refresh(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* owner);
// Takes count ids of a type through the named get-ids function (types 5 to 12 and -1
// go to the object-ids generator). *obtained may differ from count when a returned
// fragment is handed out whole. -1 for an unknown type, -37 when the generator or its
// type is missing, -471 when the function is missing; other failures keep their code.
int db_generator_get_range(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* function, int32_t count, int64_t* base,
                           int32_t* obtained);
// The same with a 32-bit base; a base beyond 32 bits is refused (-66), never cut.
int db_generator_get_range_int(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* function, int32_t count,
                               int32_t* base, int32_t* obtained);
int db_generator_return_range(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* function, int32_t count,
                              int64_t base);
// Removes a type; with the last type the table and both functions go. A missing
// table counts as done.
int db_generator_clear_ids(DB_INSTANCE* inst, int32_t id_type, int64_t registration_id, const VYRWCHAR* owner);

// Release of the generator functions: VYR_generator_release() of the admin schema
// answers it. The check sets *needs_refresh when the release function is missing or
// below 1 and, with probe set, when the object-ids function is missing or answers the
// type -1 probe wrongly; without probe a wrong object-ids function is written anew.
int db_generator_release_create(DB_INSTANCE* inst);
int db_generator_release_check(DB_INSTANCE* inst, int32_t probe, int32_t* needs_refresh);

}  // namespace vyr::pg

// A registration's id generators on DB2: one table per registration, "I<n>" in its
// owner's schema, with a base row per id type (the next id never handed out) and the
// ranges connections gave back. The procedures vyr_get_rowids and vyr_return_rowids
// take and give ranges on the autonomous connection; the statements here make the table,
// its base rows, and move or reset the base.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// Id types: 2 row ids (1 is taken for 2), 3 raster ids, 4 raster band ids, 1000 + c the
// document ids of XML column c. 0 and *id_type mapped, or -1 for another type.
int db_generator_check_id_type(int32_t* id_type);

// The registration's generator table made (or, when it exists, its layout checked) and
// the type's base row written at `start`; -1 for a bad type before any statement.
int db_generator_create(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* registration, int64_t start);
// `count` ids from the generator (0: none, its base only): *base the first, *obtained how
// many. -37 for a missing generator or id type (no error recorded).
int db_generator_get_range(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator, int64_t count,
                           int64_t* base, int64_t* obtained);
// 1 when the generator answers for the type.
int db_generator_exists(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator);
int db_generator_return_range(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator, int64_t count,
                              int64_t base);
// The given-back ranges of the type dropped and the base moved to `base`.
int db_generator_set_base_id(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator, int64_t base);
// The same, the base row's last base set too.
int db_generator_reset(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator, int64_t base);
// The type's rows removed; the table dropped when no type is left. A missing table is
// no failure.
int db_generator_delete(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator);

}  // namespace vyr::db2

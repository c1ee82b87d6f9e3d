// A registration's id table i<n> and its two routines, in the registration's database and
// owner: made with the open-ended row of an id type, and the ids of a type cleared (the
// objects dropped once no type is left). The sequences' names of registrations and
// raster columns.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// Id types: 1 is taken as 2; 2-4 and every type above 1000; false for another.
bool db_id_type_valid(int32_t* type);

// The id table (its storage from the registration's DBTUNE keyword, its B_STORAGE
// checked), its routines and the type's open-ended row starting at `first`; an existing
// table or row is used as it stands. -1 for an id type outside the rule, -87 for a
// keyword without parameters.
int db_generator_create(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* registration, int64_t first);
// The ranges of one type removed from the registration's own id table; the table and its
// routines dropped when no row is left (an id table already gone is no failure).
int db_generator_clear_ids(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* registration);

// "<database>:<owner>.R<n>", and a raster column's raster (kind 1) or band (kind 2) id
// sequence "<database>:<owner>.VYR_RID_<n>" / "VYR_BID_<n>"; empty for another kind.
std::u16string db_sequence_make_rowid_name(const DB_REGINFO* registration);
std::u16string db_sequence_make_raster_name(const QO_RASTERCOLUMN* column, int32_t kind);

}  // namespace vyr::informix

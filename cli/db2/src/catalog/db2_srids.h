// Spatial references as the Spatial Extender keeps them and the engine's auxiliary rows
// beside them: the coordinate reference of a srid (read once per connection), the srid
// of a stored reference equal to a coordinate reference, and the auxiliary row written
// through the engine's procedures.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// Bytes of the definition text a coordinate reference read here carries.
constexpr int32_t kSrtextBytes = 1024;

// The srid's coordinate reference into *ref, served from the connection's cache after
// the first read: offsets, scales, xy rounding, its coordinate system from the definition
// text, which goes into ref's own text buffer when it has one (kSrtextBytes). -142 for an
// srid the catalogue does not hold; -51 (the extended error) for a failure, a definition
// wider than the buffer included.
int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);

// The srid of a stored reference equal to ref (each offset and scale within one part in
// 10^15 of the stored one, the same definition, flags and tolerances, a missing auxiliary
// row counting as flags and tolerances 0), never one of the Spatial Extender's own
// 2000000000..2000001000: 0, -255 when none is equal, -51 (the extended error). The
// reference's state flags end cleared when one is found.
int db_spatial_ref_find_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid);

// The definition text a reference is stored with: "UNKNOWN" for none.
std::u16string db_srtext_of(const KxCoordRef* ref);
// A tolerance as the auxiliary row keeps it: unset (NaN) or negative as 0.
double db_stored_tolerance(double v);

enum class SrefAuxCall { kInsert, kUpdate, kDelete };
// The srid's auxiliary row written through vyr_insert_sref_ax, vyr_update_sref_ax or
// vyr_delete_sref_ax on the primary connection (ref: its flags and tolerances; unused for
// a delete): 0, the procedure's code as the extended error and -998..-1 for the engine's
// codes, -51 otherwise; a statement failure is the extended error and -51. Nothing is
// committed here.
int db_sref_aux_call(DB_INSTANCE* inst, SrefAuxCall call, int32_t srid, const KxCoordRef* ref);

// The srid no spatial column was found with, and the one a reference gets when its
// column's reference is not known.
constexpr int32_t kSridUnregistered = -999;
constexpr int32_t kSridDefault = -998;

// The srid the Spatial Extender registered for owner.table.column: 0 with the srid, or
// with -999 when the column is not registered; -51 (the extended error).
int db_srid_from_geometry_columns(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                  const std::u16string& column, int32_t* srid);

// Executes the prepared query and reads column 1 of its first row: 0 with *value (NULL
// reads as `if_null`; *found false and *value untouched without a row), or -51 with the
// extended error.
int db_first_int(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, int32_t* value, bool* found, int32_t if_null = 0);
// The searches' conditions on the seven offsets and scales (each within one part in
// 10^15 of the stored value), and the reference's values bound to markers 1 to 7.
std::u16string db_srs_value_conditions();
int db_bind_srs_values(vyr::odbc::CliCursor& st, const KxCoordRef* ref);

}  // namespace vyr::db2

// The engine's spatial references on Informix: the srid of a stored reference equal to a
// coordinate reference, found or created, and the small checks and reads the reference
// exports share. Rows are written only through the engine's routines.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "connection/ifx_instance.h"
#include "shared_state/ifx_routine_calls.h"
#include "vyr/cli/spatial_ref/spatial_ref_rows.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::informix {

// Informix's tables and helpers for the family's spatial-reference reads and checks.
const vyr::cli::SpatialRefPolicy& ifx_spatial_ref_policy();

// "<current database>:vyr.<routine>" in the call form the routine is called with.
std::u16string db_spatial_ref_call(const DB_INSTANCE* inst, std::u16string_view routine);

// The srid of a stored reference equal to `ref` (origins and units within one part in
// 10^15 of the stored value, the text, the flags and the tolerances exactly): 0, -255 when
// none is, -51 for a driver failure (the extended error). The reference's state flags end
// cleared when one is found.
int db_srid_find(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid);
// The same, a new row made when none is equal: the next srid is taken under the
// reference table's exclusive lock, held to the end of the caller's transaction.
int db_srid_find_or_create(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid);

// Under the reference table's exclusive lock (held to the end of the transaction), the
// srid a new row of `ref` takes (1 for an empty table): 0, or -254 with the srid of an
// equal row another connection made meanwhile.
int db_srid_take_next(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid);

// Locks the spatial-reference table exclusively until the transaction ends (nothing is
// committed here).
int db_spatial_ref_lock(DB_INSTANCE* inst);
// The first column of a one-row query on the primary connection: no row reads 0; a
// failure is the extended error and -51.
int db_select_int(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value);
// -255 without the srid's row; -256 while a layer (either of its srids) or a raster
// column uses it.
int db_spatial_ref_check_exists(DB_INSTANCE* inst, int32_t srid);
int db_spatial_ref_check_unused(DB_INSTANCE* inst, int32_t srid);

// A reference's text as the rows keep it ("UNKNOWN" for none), and a tolerance as it is
// stored and compared (a negative or missing one as 0).
std::u16string db_srtext_of(const KxCoordRef* ref);
double db_stored_tolerance(double v);
// The reference's origins and units (x, y, xy units, z, z units, m, m units) and then its
// three tolerances as stored, in the order the routines take them.
std::vector<RoutineValue> db_coordref_values(const KxCoordRef* ref);

// The work's answer; running out of memory is -12.
template <class Work>
int db_guard_memory(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// A routine's answer through Informix's routine-result rule, the routine named by its
// qualified name; a driver failure's code as it stands.
int db_spatial_routine(DB_INSTANCE* inst, std::u16string_view sql, std::u16string_view routine,
                       const std::vector<RoutineValue>& inputs, std::string* sqlstate = nullptr);

}  // namespace vyr::informix

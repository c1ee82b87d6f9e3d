// The stored spatial reference equal to a coordinate reference on a CLI back-end: the
// build's SELECT of srid and authority srid over the twelve values of the reference
// (origins and units, text, flags, tolerances), and the choice among its rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {

// Runs the text with the reference's values bound in that order (a NULL tolerance -1, a
// negative one 0; an empty text "UNKNOWN"). Without auth_srid the first row answers;
// with it the row of the reference's own srid and authority (0 asks for any), else one
// of the authority srid asked for, else one without an authority (answered -4). 0 found,
// -1 none; the reference's state flags end cleared.
int db_srid_lookup_run(DB_INSTANCE* inst, std::u16string_view sql, KxCoordRef* ref, int32_t* srid, int32_t* auth_srid);

}  // namespace vyr::cli

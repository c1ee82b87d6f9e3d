// A spatial reference of the spatial extension's catalogue as the shape library's
// coordinate reference, and the reference's SRID found again among the stored ones.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"
#include "vyr/shape/coordref.h"

namespace vyr::informix {

// The authority SRID of a reference whose coordinate system is not known.
constexpr int32_t kAuthSridUnknownSystem = 500000;
// The longest coordinate-system text read or written (a caller's buffer holds as much).
constexpr size_t kSrTextMax = 1024;

struct SridParams {
  int32_t auth_srid = 0;  // -1 for a NULL authority SRID
  double falsex = 0, falsey = 0, xyunits = 0, falsez = 0, zunits = 0, falsem = 0, munits = 0;
  std::u16string srtext;
};

// The stored values of a SRID; -255 without its row.
int db_srid_get_coordref_params(DB_INSTANCE* inst, int32_t srid, SridParams* out);
// The SRID of a stored reference with the reference's origins and units (each within a
// relative 1e-15) and either its coordinate-system text or the authority given; -255
// when none matches.
int db_srid_find_matching(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t auth_srid, std::u16string_view auth_name,
                          int32_t* srid);
// The reference of a SRID's stored values: -143 for a stored text the projection library
// cannot read, -142 for an authority code it does not know.
int db_coordref_from_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);

}  // namespace vyr::informix

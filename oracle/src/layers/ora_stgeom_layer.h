// ST_Geometry layers: the installed type's release and owner, and a layer's grid sizes
// and coordinate reference from its column's ST_Geometry index.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

// The instance's ST_Geometry flag of a release below 1007: the type's upgrade step runs
// before it is installed again.
constexpr int32_t kStgeomOldRelease = 0x10;

// The release a type text carries after its "C_Type_Release" word: the one character
// right after the word is skipped, then blanks, then the digits. 0 with the release (0
// when no digit follows); -51 when the word is missing or the number is beyond 16 bits.
int db_stgeom_parse_release(const char* text, uint16_t* release);
// Reads the installed type's release: sets the instance's ST_Geometry owner, release and
// old-release flag. -1015 with the owner emptied when no ST_GEOMETRY type of "VYR"
// carries a release line (or the read fails); -51 when the line holds no release word.
int db_stgeom_get_release(DB_INSTANCE* inst);
// The layer's three grid sizes and the index's srid from st_geometry_index. -64 with
// nothing changed when the layer has no entry or the read fails; -1015 without the type.
int db_stgeom_get_index_grid(DB_INSTANCE* inst, QO_LAYER* layer, int32_t* srid);
// The origins, units and definition ("UNKNOWN" when empty) of an ST_SPATIAL_REFERENCES
// row into a reference whose text buffer holds 1,024 bytes; its srid unchanged, its
// tolerances 0 and object flags 1. -51 when the row is missing or the read fails.
int db_stgeom_read_spref(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
// The index's grid sizes, then the origins, units and definition of its srid's
// ST_SPATIAL_REFERENCES row into the layer's coordinate reference (its srid unchanged).
// -64 without an index entry; -51 when the row is missing or the read fails.
int db_stgeom_get_sp_ref(DB_INSTANCE* inst, QO_LAYER* layer, int32_t* srid);
// A layer record completed from the existing ST_Geometry column it is about to take
// over: grid sizes the caller left 0 and the reference from the column's index, the
// extent from the column's values. 0 without changes for a column that is no
// ST_Geometry column, and 0 with the extent unchanged when an unindexed column's extent
// cannot be read; -51, or the reference read's failure.
int db_stgeom_get_external_layer_info(DB_INSTANCE* inst, QO_LAYER* layer);

}  // namespace vyr::ora

// Finding or making the ST_SPATIAL_REFERENCES row of a coordinate reference, with the
// ST_COORDINATE_SYSTEMS row it points to.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

// The ST_COORDINATE_SYSTEMS id of a definition; a definition the type does not know gets
// a row with the next id of its type's range, taken under the spatial-reference lock so
// two connections never pick the same one. -51 when the range is full.
int S_get_cref_id(DB_INSTANCE* inst, const std::u16string& name, const std::u16string& definition,
                  const std::u16string& cs_type, int32_t* id);
// The name and type of the system a definition describes: a projected or geographic
// system's own name, "Unknown_CoordSys" / "UNSPECIFIED" for a text holding "UNKNOWN";
// -143 for any other text.
int db_stgeom_name_coordsys(const char* definition, std::u16string* name, std::u16string* cs_type);
// The ST srid matching the reference, else a new row's whose extent is the layer's
// envelope and z/m range. A reference without a definition is given "UNKNOWN" (its text
// buffer holds 1,024 bytes at least; -65 without one).
int db_stgeom_find_or_create_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, const QO_LAYER* layer);
// As above for a reference without a layer, with the caller's coordinate-system code (0
// or less unknown): a new row's extent is empty; -143 without a definition.
int db_stgeom_get_valid_srid(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t cs_code, int32_t* srid);

// Points the layer of the column at a spatial reference whose authority pair is the ST
// srid: found, else made from the layer's reference; the LAYERS change stamped. 0, also
// when there is no such layer; a failed pointing is left (its error kept).
int db_fix_layers_srid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                       int32_t st_srid);

}  // namespace vyr::ora

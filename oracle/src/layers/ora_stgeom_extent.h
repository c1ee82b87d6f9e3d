// The extent of an ST_Geometry column from its values' own envelopes.
#pragma once

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// The envelope (minx, miny, maxx, maxy) and z/m range (minz, minm, maxz, maxm) of the
// column's non-empty values of a shape type; only the aggregates that are not NULL are
// written. A name the identifier check refuses is returned with nothing sent.
int db_stgeom_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, double envelope[4], double zm[4]);

// The layer's extent from its values of a shape type with points: written into the
// record, then widened into its stored extent. An unknown column or attribute is -38.
int db_stgeom_get_extents(DB_INSTANCE* inst, QO_LAYER* layer);

}  // namespace vyr::ora

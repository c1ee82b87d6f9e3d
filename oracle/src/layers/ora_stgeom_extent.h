// The extent of an ST_Geometry column from its values' own envelopes.
#pragma once

#include "connection/ora_instance.h"

namespace vyr::ora {

// The envelope (minx, miny, maxx, maxy) and z/m range (minz, minm, maxz, maxm) of the
// column's non-empty values of a shape type; only the aggregates that are not NULL are
// written. A name the identifier check refuses is returned with nothing sent.
int db_stgeom_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, double envelope[4], double zm[4]);

}  // namespace vyr::ora

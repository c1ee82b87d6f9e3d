// The extent of an ST_Geometry column from its values' own envelopes.
#pragma once

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

// The envelope (minx, miny, maxx, maxy) and z/m range (minz, minm, maxz, maxm) of the
// column's non-empty values of a shape type; only the aggregates that are not NULL are
// written. A name the identifier check refuses is returned with nothing sent.
int db_stgeom_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, double envelope[4], double zm[4]);

// The layer's extent from its values of a shape type with points: written into the
// record, then widened into its stored extent. An unknown column or attribute is -38.
int db_stgeom_get_extents(DB_INSTANCE* inst, QO_LAYER* layer);

// Grid sizes of the column's ST_Geometry index. A column of points only (no entity flag
// of 0x4001c) spread evenly gets one level of about one value a cell when that comes to
// 256 system units or more; otherwise the estimator decides from the values' envelopes
// (one envelope of the whole column with flag 0x2). -47 when no value has an envelope.
int db_stgeom_calculate_grid_sizes(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                   const VYRWCHAR* column, const double extent[4], const KxCoordRef* ref,
                                   int32_t entity_flags, int64_t count, double* grid1, double* grid2,
                                   double* grid3);

}  // namespace vyr::ora

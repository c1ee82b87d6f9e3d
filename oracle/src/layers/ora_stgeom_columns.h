// The ST_Geometry type's catalogue of its columns (ST_GEOMETRY_COLUMNS): what a column
// is listed with, and listing one.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// A column that is not listed.
constexpr int32_t kStgeomColumnNotListed = -999;

// 0 with the listed srid and properties of the column; srid -999 and properties 0 when
// it is not listed; -51 when the read fails; -1015 without the type. Names are compared folded to upper case,
// an owner's enclosing double quotes stripped.
int db_stgeom_get_column_properties(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    const VYRWCHAR* column, int32_t* srid, int32_t* properties);
// Lists the column with its srid and properties unless it is listed already; names go
// folded as the lookup folds them, so the listed row is the one the lookup finds. -51
// with the block's code and message when the package refuses.
int db_stgeom_register_column(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t srid, int32_t properties);

// The ST srid of the layer's spatial reference: its recorded authority srid, else the
// ST srid found or made for its coordinate reference, then recorded (on the layer's row
// when no layer of other storage shares it, else on a row of the layer's own).
int db_stgeom_get_layer_srid(DB_INSTANCE* inst, QO_LAYER* layer, int32_t* srid);
// Lists the layer's column when the catalogue does not know it, with the ST srid its
// spatial reference maps to (found through the layer's srid, else the layer's ST srid).
int db_stgeom_register_altered_column(DB_INSTANCE* inst, QO_LAYER* layer);

// Brings the layer's srid into line with the single ST srid its column's values carry:
// the column is listed with it, and the layer points at a spatial reference whose
// authority srid it is (found, else made from the ST row). -255 when the values carry
// no single srid; the LAYERS change stamped.
int db_stgeom_sync_layer_srid(DB_INSTANCE* inst, QO_LAYER* layer);

}  // namespace vyr::ora

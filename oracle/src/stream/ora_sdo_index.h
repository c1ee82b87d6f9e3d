// The Oracle Spatial index of SDO_GEOMETRY layers (MDSYS.SPATIAL_INDEX), made from the
// SDO parameters of the layer's DBTUNE keyword, on the layer's own table or on another.
#pragma once

#include <string>

#include "catalog/ora_dbtune.h"
#include "connection/ora_instance.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// Appends " PARAMETERS('SDO_MAXLEVEL = n,SDO_COMMIT_INTERVAL = n,<index shape>')" (the
// parts that are set) to the statement; nothing for a layer without spatial index (kind
// -1) or without any part set. -318 for a kind other than 0, -2 and -1.
int db_sqltype_make_index_parameters(DB_INSTANCE* inst, std::u16string* sql, const QO_LAYER* layer,
                                     const DB_DBTUNE_SDO_PARAMS& params);
// The index of the layer's own table (dropped for a layer without spatial index): 0;
// -114 when the spatial column is no object column; -51 (the DDL's error kept with the
// index type named, the transaction rolled back).
int db_sqltype_create_index(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_DBTUNE_SDO_PARAMS& params);
// An index on any table's SDO_GEOMETRY column, with the caller's parameter text or the
// keyword's adds-table clause.
int db_sqltype_create_index_by_param(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                                     const VYRWCHAR* column, const VYRWCHAR* parameters,
                                     const DB_DBTUNE_KEYWORD* keyword);
// Drops the layer's index: 0 also when it is not there; Oracle's code otherwise.
int db_sqltype_drop_index(DB_INSTANCE* inst, const QO_LAYER* layer);

}  // namespace vyr::ora

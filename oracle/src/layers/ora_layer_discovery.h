// Discovery of SDO_GEOMETRY columns that are no layers yet, and their registration
// (DB_layer_discover_spatial_tables, DB_layer_register_spatial_table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The catalogue query of the columns that are no layer of any of these instances
// (admin schemas, each a quoted identifier) and no adds table or multiversioned view.
std::u16string db_discovery_query(const std::vector<std::u16string>& schemas);
// True for a table named F<digits> that has the engine's feature-table columns; a
// statement that cannot be parsed counts as one too.
bool S_check_for_f_table(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table);
// The layer flags of the column's first value: SDO_GEOMETRY, registered automatically,
// shape kind, multipart, heights or measures. -47 without a row or table, -51 for a
// failed read, the SDO reader's code (-999 a NULL value, after the flags are written).
int S_get_geometry_type(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                        int32_t* flags);

}  // namespace vyr::ora

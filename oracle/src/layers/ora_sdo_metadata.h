// Oracle Spatial's metadata rows of spatial columns: what does not need the DIMINFO
// collection (the private table of old releases, the delete, the view test).
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The release code from which USER_SDO_GEOM_METADATA holds the rows.
constexpr int32_t kSdoViewsRelease = 7;

// The private table of releases before 8.1.6 in the current schema; 0 also when it is
// there. Another failure answers Oracle's code.
int db_sqltype_create_sdo_geom_metadata_table(DB_INSTANCE* inst);
// Deletes the column's row; 0 also when the table or view is missing; else Oracle's code.
int db_sqltype_delete_sdo_geom_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                        int32_t release);
// 1 when the owner has a view of that name, else 0 (a failure included).
int db_is_object_view(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name);

}  // namespace vyr::ora

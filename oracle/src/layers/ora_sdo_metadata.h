// Oracle Spatial's metadata rows of spatial columns: the private table of old releases,
// the row read with its DIMINFO collection, written, replaced and deleted, the view test
// and whether a column's third dimension holds measures.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "layers/ora_sdo_dimensions.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// The release code from which USER_SDO_GEOM_METADATA holds the rows, and from which
// the rows carry an srid.
constexpr int32_t kSdoViewsRelease = 7;
constexpr int32_t kSdoSridRelease = 8;
// The names of the first two dimensions of a versioned layer's adds table, and of an
// edit view over a layer's table.
inline constexpr char16_t kSdoDeltaMarker[] = u"_Wendal_Delta_Table_";
inline constexpr char16_t kSdoImvMarker[] = u"_Wendal_IMV_Table_";
// Registration flag: the table's spatial column has an Oracle Spatial metadata row.
constexpr int32_t kRegHasSdoMetadata = 0x20000;

// The private table of releases before 8.1.6 in the current schema; 0 also when it is
// there. Another failure answers Oracle's code.
int db_sqltype_create_sdo_geom_metadata_table(DB_INSTANCE* inst);
// Deletes the column's row; 0 also when the table or view is missing; else Oracle's code.
int db_sqltype_delete_sdo_geom_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                        int32_t release);
// The column's row: 0, QO_NO_METADATA when there is none (no row, or no metadata table
// or view), -51 when a bind or define fails, else the statement's failure; a release
// of 0 is read from the DBMS. The owner is the caller's text; the srid 0 when none.
int db_sqltype_select_sdo_geom_metadata(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                        const VYRWCHAR* column, int32_t release, OraSdoMetadata* out);
// The row of the current user's table: 0, -51 when a bind fails, -66 for fewer than two
// or more than four dimensions, else the statement's failure. No commit.
int db_sqltype_insert_sdo_geom_metadata(DB_INSTANCE* inst, const OraSdoMetadata* metadata, int32_t release);
// The delete, then the insert; a failed delete is answered and nothing inserted.
int db_sqltype_replace_sdo_geom_metadata(DB_INSTANCE* inst, const OraSdoMetadata* metadata, int32_t release);
// 1 when the third dimension holds measures: the measured SDO_GTYPEs without a read,
// else the metadata's third dimension named exactly "M"; 0 otherwise, failures too.
int db_sdo_third_dim_is_measure(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t gtype);
// The layer's metadata row copied for another table or view of the layer's owner (its
// name as table name), the first two dimensions named `marker`; each failure answered
// as a product code.
int db_sqltype_copy_layer_metadata(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* table,
                                   const char16_t* marker, int32_t release);
// The metadata of the registered table's layer copied to its adds table, the first two
// dimensions marked as a delta table's; each failure answered.
int db_sqltype_add_delta_metadata(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* adds_table,
                                  int32_t release);
// 1 when the owner has a view of that name, else 0 (a failure included).
int db_is_object_view(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name);

}  // namespace vyr::ora

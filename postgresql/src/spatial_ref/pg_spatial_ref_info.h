// Spatial references as records: reading rows into DB_SREFINFO records, creating one,
// a layer's coordinate reference from its srid, the srid PostGIS gives a layer's
// shapes, and the instance's cache of coordinate references by srid.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/spatial_ref_record.h"

struct QO_LAYER;
struct KxCoordRef;

namespace vyr::pg {

class DBCursor;

// Rows of the spatial-references table: the one srid (bound), or every row for -1.
// The array and each record's coordinate reference belong to the caller
// (db_spatial_ref_list_free). No row: 0 with a null array and count 0.
int db_spatial_ref_get_list(DB_INSTANCE* inst, int32_t srid, DB_SREFINFO** list, int32_t* count);
// Frees each record's definition text and coordinate reference, then the array.
void db_spatial_ref_list_free(DB_SREFINFO* list, int32_t count);

// The srid PostGIS gives the column's shapes (the first non-null one, else the
// geometry_columns catalogue); -1 when there is none usable.
int db_layer_get_postgis_srid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* srid);

// The row of srid into the layer's coordinate reference (the layer keeps its own text
// buffer); -255 when there is no row.
int db_layer_load_spatial_ref(DB_INSTANCE* inst, int32_t srid, QO_LAYER* layer);
// Columns 1-7 origins and units, 8 srtext, 9 srid, 10 object flags, 11-13 tolerances of
// the cursor's row into the layer row buffer's coordinate reference.
int db_spatial_ref_fetch_coordref(DB_INSTANCE* inst, DBCursor* cur, QO_LAYER* layer);
// The same eleven columns starting at column `first`.
int db_spatial_ref_fetch_coordref_at(DB_INSTANCE* inst, DBCursor* cur, int first, QO_LAYER* layer);

// The coordinate reference of srid, with its coordinate system, from the instance's
// cache (read and added on a miss); -142 when the srid has no row. The caller's
// reference keeps its text buffer (1,024 bytes or more) or gets a new malloc'ed one.
int db_spatial_ref_cache_get(DB_INSTANCE* inst, int32_t srid, KxCoordRef* out);
// Forgets the cached reference of srid (after its row changed or went).
void db_spatial_ref_cache_drop(DB_INSTANCE* inst, int32_t srid);

}  // namespace vyr::pg

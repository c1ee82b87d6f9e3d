// Spatial references of layers: a row of the spatial-references table found for a
// coordinate reference by its values and authority, or made with the next free srid.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

// 0 with the srid of the row matching the reference; -1 when none does; -51 when the
// search fails (the DBMS error kept).
int db_spatial_ref_find_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, int32_t auth_srid,
                             const VYRWCHAR* auth_name);
// The matching row's srid, else a new row's (made under the spatial-reference lock with
// the highest srid + 1). Only a search that found nothing creates: a failed one is
// returned, so no second row is made for the same reference.
int db_srid_find_or_create(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, int32_t auth_srid,
                           const QO_LAYER* layer);
// Takes the spatial-reference lock (layers_util.lock_spatial_ref) for the rest of the
// transaction: new srids and coordinate-system ids are taken under it.
int db_lock_spatial_ref(DB_INSTANCE* inst);
// Gives a spatial reference a new authority pair through the ST_Geometry type owner's
// layers_util; the package's answer by the stored-procedure convention.
int db_spref_update_auth_srid(DB_INSTANCE* inst, int32_t srid, int32_t auth_srid, const VYRWCHAR* auth_name);
// Points a layer at an srid.
int db_update_layer_srid(DB_INSTANCE* inst, int32_t layer_id, int32_t srid);
// The layer takes the spatial reference of its primary reference's values under the
// ST_Geometry authority of *st_srid (found or made), is pointed at it, and *st_srid is
// then the authority srid its reference holds. The layer's own reference keeps its
// values but the new srid.
int db_layer_change_stgeom_srid(DB_INSTANCE* inst, QO_LAYER* layer, int32_t* st_srid);
// 1 for the unset reference (the text "UNKNOWN" part of the test when asked), else 0.
int db_coordref_is_unset(const KxCoordRef* ref, int32_t compare_text);
// The geographic default; the reference's text buffer holds at least 146 bytes.
void db_coordref_set_geographic_default(KxCoordRef* ref);
// 0 with the authority srid of the layer's spatial reference, -999 for none.
int db_layer_get_auth_srid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                           int32_t* auth_srid);

}  // namespace vyr::ora

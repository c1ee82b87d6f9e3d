// The engine's spatial references on SQL Server: rows of VYR_spatial_references written
// through the admin schema's procedures, read into records with their coordinate
// references, and the two questions of the native geometry code (the definition text of
// an authority SRID, the authority SRID of a definition text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/shape/coordref.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::sqlserver {

// The next free srid, under a table lock held to the end of the caller's transaction, so
// two connections cannot take the same one.
int db_spatial_ref_next_srid(DB_INSTANCE* inst, int32_t* srid);
// The authority code a coordinate reference's definition text names; 0 when none.
int32_t db_coordref_text_auth_srid(const KxCoordRef* ref);
// The row of the record's srid written through VYR_sref_def_insert or _update; nothing is
// committed here.
int db_spatial_ref_insert(DB_INSTANCE* inst, const DB_SREFINFO* record);
int db_spatial_ref_update(DB_INSTANCE* inst, const DB_SREFINFO* record);
// The stored row of srid given this authority through VYR_sref_def_update; its other
// values (the description among them) are written back as stored. -255 without the row.
int db_spatial_ref_set_authority(DB_INSTANCE* inst, int32_t srid, std::u16string_view auth_name, int32_t auth_srid);
// The srid of a stored reference equal to this coordinate reference; -255 when none is.
int db_spatial_ref_find_equal(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid);
// -255 without the row; -256 while a layer (either of its srids) or a raster column uses it.
int db_spatial_ref_exists(DB_INSTANCE* inst, int32_t srid);
int db_spatial_ref_in_use(DB_INSTANCE* inst, int32_t srid);
// One row (srid) or every row (srid -1), each record with a new coordinate reference.
int db_spatial_ref_read(DB_INSTANCE* inst, int32_t srid, std::vector<DB_SREFINFO>* records);
// A coordinate reference from the row of an authority SRID; -142 for none or several.
int db_srid_get_coordref_by_auth(DB_INSTANCE* inst, int32_t auth_srid, KxCoordRef* ref);
// Frees the coordinate references read by authority SRID; with the instance.
void db_spatial_ref_cache_free(DB_INSTANCE* inst);
// The authority SRID of a definition text; with must_be_native only one SQL Server knows.
int db_srid_from_srtext(DB_INSTANCE* inst, const char* text, bool must_be_native, int32_t* auth_srid);
// The same, asked again after a reconnect while the connection is lost (three times at most).
int db_srid_from_srtext_retry(DB_INSTANCE* inst, const char* text, bool must_be_native, int32_t* auth_srid);

}  // namespace vyr::sqlserver

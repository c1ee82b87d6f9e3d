// Spatial references: equality search, find-or-create, deletion, the default geographic
// reference and seeding from the coordinate-system table, and PostGIS srid mapping.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "connection/pg_instance.h"
#include "spatial_ref/pg_sref_seed.h"
#include "vyr/backend_api.h"
#include "vyr/shape/coordref.h"

// SRID markers: no srid the DBMS knows for a reference, and none at all.
#define PG_SRID_NOT_KNOWN (-999)
#define PG_SRID_NONE (-998)

namespace vyr::pg {

// Storage kinds as layer flags, and as kind codes.
constexpr int32_t kStorageStGeometry = 0x4000000;
constexpr int32_t kStoragePostgis = 0x8000000;
constexpr int32_t kKindStGeometry = 7;
constexpr int32_t kKindPostgis = 8;

// srid of an equal stored reference (preferring 2000..299999): 0, -1 when none, -196
// for another storage kind. The srid goes into the reference too.
int db_spatial_ref_find_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t storage, int32_t* srid);
// Always an srid: the equal one, or a new row from the sequence (committed).
int db_find_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t storage, int32_t* srid);
// Row written through the installed insert (srid 0 draws from the sequence, -1 stores
// 0) or update function on the secondary connection, committed. *srid_out gets the
// srid used by an insert.
int db_spatial_ref_insert_row(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t srid, const std::string& description,
                              const std::string& organization, int32_t* srid_out);
int db_spatial_ref_update_row(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t srid, const std::string& description,
                              const std::string& organization);
// 0 when the srid has a row, -255 when not.
int db_spatial_ref_exists(DB_INSTANCE* inst, int32_t srid);
// 0 when no layer and no raster column uses the srid, -256 otherwise.
int db_spatial_ref_not_in_use(DB_INSTANCE* inst, int32_t srid);
// One reference for a coordinate-system code (500000: the reference 300000), skipped
// when an equal one exists with an srid strictly between low and high.
int db_spatial_ref_create_for_code(DB_INSTANCE* inst, int32_t code, const char* definition, int32_t low,
                                   int32_t high);
// The same for each (code, definition) in order, as one transaction of the secondary
// connection with one prepared insert: values come from the seeds where they were
// worked out from the same definition, else from the projection library. Rows, srids
// and added coordinate systems are those of the one-code path run code by code.
int db_spatial_ref_seed(DB_INSTANCE* inst, const std::vector<std::pair<int32_t, std::string>>& codes, int32_t low,
                        int32_t high, const SrefSeedMap& seeds);

// PostGIS srids: 0 when spatial_ref_sys has the srid, -999 when not.
int db_postgis_srid_exists(DB_INSTANCE* inst, int32_t srid);
// The srid a reference's shapes take in statements; read on the secondary, or on the
// primary for a caller about to use the primary anyway (a query's set-up).
int db_coordref_get_postgis_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t kind, int32_t* srid,
                                 bool on_primary = false);
// Its statement for the engine's srid (one row: the PostGIS srid or -1).
std::string db_postgis_srid_sql(int32_t srid);
// Sends that statement for the reference's srid on the primary without waiting
// (pg_warm.h); the next look-up on the primary of the same srid takes its answer when no
// other statement ran on either connection since. False: not sent.
bool db_postgis_srid_send_ahead(DB_INSTANCE* inst, const KxCoordRef* ref);
// Forgets an answer asked for ahead (its rows, when they come, are dropped).
void db_postgis_srid_ahead_drop(DB_INSTANCE* inst);
int db_coordref_find_postgis_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t kind, int32_t* srid);
// The srid PostGIS shapes of the reference carry: its PostGIS srid, else the engine's own
// (a reference that names no PostGIS system, on a column without an srid of its own).
int db_coordref_native_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, bool on_primary = false);

int db_coordref_is_unset(const KxCoordRef* ref, int check_text);
// The geographic default (4326) into a reference whose description buffer holds 1,024 bytes.
int db_coordref_set_geographic_default(KxCoordRef* ref);

}  // namespace vyr::pg

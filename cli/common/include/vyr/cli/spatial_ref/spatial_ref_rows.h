// The engine's spatial references on a CLI back-end: rows of the spatial-reference table
// written through the admin schema's procedures, read into records with their coordinate
// references, compared with a coordinate reference, and checked for existence and use.
// The tables' and procedures' names and the statement helpers are the build's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/shape/coordref.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::cli {

struct SpatialRefPolicy {
  const PrimaryCalls* calls;
  // The spatial-reference, layer and raster-column tables.
  std::u16string (*srid_table)(const DB_INSTANCE* inst);
  std::u16string (*layer_table)(const DB_INSTANCE* inst);
  std::u16string (*rastercolumns_table)(const DB_INSTANCE* inst);
  // The call text of a row-writing procedure with sixteen markers.
  std::u16string (*write_call)(const DB_INSTANCE* inst, const char16_t* procedure);
  // The procedures that insert and update a row.
  const char16_t* insert_procedure;
  const char16_t* update_procedure;
  // The call that deletes the row of a srid.
  std::u16string (*delete_call)(const DB_INSTANCE* inst, int32_t srid);
  // The next free srid, taken under a lock held to the end of the caller's transaction
  // so that two connections cannot take the same one.
  int (*next_srid)(DB_INSTANCE* inst, int32_t* srid);
  int (*in_user_transaction)(const DB_INSTANCE* inst);
};

// The count(*) a query with one integer marker, bound to srid, answers.
int db_spatial_ref_count(const SpatialRefPolicy& p, DB_INSTANCE* inst, const std::u16string& sql, int32_t srid,
                         int64_t* count);
// The authority code a coordinate reference's definition text names; 0 when none.
int32_t db_coordref_text_auth_srid(const KxCoordRef* ref);
// The row of the record's srid written through the insert or update procedure; nothing
// is committed here.
int db_spatial_ref_insert(const SpatialRefPolicy& p, DB_INSTANCE* inst, const DB_SREFINFO* record);
int db_spatial_ref_update(const SpatialRefPolicy& p, DB_INSTANCE* inst, const DB_SREFINFO* record);
// The stored row of srid given this authority; its other values written back as stored.
// -255 without the row.
int db_spatial_ref_set_authority(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid,
                                 std::u16string_view auth_name, int32_t auth_srid);
// The srid of a stored reference equal to this coordinate reference; -255 when none is.
int db_spatial_ref_find_equal(const SpatialRefPolicy& p, DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid);
// -255 without the row; -256 while a layer (either of its srids) or a raster column uses it.
int db_spatial_ref_exists(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid);
int db_spatial_ref_in_use(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid);
// One row (srid) or every row (srid -1), each record with a new coordinate reference.
int db_spatial_ref_read(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid,
                        std::vector<DB_SREFINFO>* records);

// The exports' bodies.
int db_spatial_ref_create(const SpatialRefPolicy& p, DB_INSTANCE* inst, DB_SREFINFO* record);
int db_spatial_ref_alter(const SpatialRefPolicy& p, DB_INSTANCE* inst, const DB_SREFINFO* record);
int db_spatial_ref_delete(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid);
int db_spatial_ref_check(const SpatialRefPolicy& p, DB_INSTANCE* inst, DB_SREFINFO* record);
int db_spatial_ref_get_info(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid, DB_SREFINFO* record);
int db_spatial_ref_get_info_list(const SpatialRefPolicy& p, DB_INSTANCE* inst, DB_SREFINFO** list, int32_t* count);

}  // namespace vyr::cli

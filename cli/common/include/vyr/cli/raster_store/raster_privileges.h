// Privilege arithmetic of raster columns (2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE): what a
// grant gives the business table and the column's own tables (whose rows an UPDATE
// rewrites, so INSERT and DELETE follow it), and what a revoke takes from each given what
// the grantee holds on the business table.
#pragma once

#include <cstdint>

namespace vyr::cli {

int32_t db_raster_grant_mask(int32_t privileges);
int32_t db_raster_tables_grant_mask(int32_t business);
int32_t db_raster_revoke_mask(int32_t revoke, int32_t held);
int32_t db_raster_tables_revoke_mask(int32_t revoke, int32_t held);

}  // namespace vyr::cli

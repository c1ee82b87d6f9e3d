// What the instance says of itself from its catalogue tables: its status in the server
// configuration, counts and highest ids of the catalogue, and the bitmaps of the layer
// and raster-column numbers in use. The tables' names are the caller's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/core/bitmap.h"

namespace vyr::cli {

enum class CatalogTable { metadata, raster_columns, states, locators, versions, layers, server_config };

struct InstanceCountsPolicy {
  const PrimaryCalls* calls;
  std::u16string (*table)(const DB_INSTANCE* inst, CatalogTable which);
  // The connection role the status is read in: a pooled default-result-set cursor, or
  // the primary connection where the build keeps no pool.
  int32_t status_read_role = vyr::odbc::kCursorDefault;
};

// The exports' bodies.
int db_instance_get_status(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int32_t* status);
int db_instance_set_status(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int32_t status);
int db_instance_get_metadata_count(const InstanceCountsPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* where,
                                   int64_t* count);
int db_instance_get_metadata_count_by_table(const InstanceCountsPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table,
                                            int32_t* count);
int db_instance_get_rascol_count(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int64_t* count);
int db_instance_get_state_count(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int64_t* count);
int db_instance_get_max_state_id(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int64_t* id);
int db_instance_get_max_metadata_id(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int64_t* id);
int db_instance_get_max_locator_id(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int64_t* id);
int db_instance_get_max_version_id(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int32_t* id);
int db_instance_get_layer_number_bitmap(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int32_t n,
                                        MUB_BITMAP** bitmap);
int db_instance_get_rascol_number_bitmap(const InstanceCountsPolicy& p, DB_INSTANCE* inst, int32_t n,
                                         MUB_BITMAP** bitmap);

}  // namespace vyr::cli

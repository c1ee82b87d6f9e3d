// Entries an administration program binds beside the server's: the shared-state
// manager's id setters. The server calls none of them.
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;
struct DB_REGINFO;
struct DB_STATE_INFO;
struct DB_VERSION_INFO;
struct DB_XMLCOLUMN_INFO;
struct DB_XMLINDEX_INFO;
struct DB_INSTANCE_INFO;
struct QO_LAYER;
struct SM_HANDLE;
typedef struct _QO_RasterColumnRecord QO_RASTERCOLUMN;
typedef struct _QO_RasterAttributeRecord QO_RASTERATTRIBUTE;

extern "C" {
// ---- the shared-state manager ----
// Ids come from the DBMS's generators: the setters and returns have nothing to keep.
VYR_EXPORT int SM_next_state_id_set(SM_HANDLE* sm, int64_t state_id);
VYR_EXPORT int SM_next_metadata_id_set(SM_HANDLE* sm, int64_t metadata_id);
VYR_EXPORT int SM_next_locator_id_set(SM_HANDLE* sm, int64_t locator_id);
VYR_EXPORT int SM_next_version_id_set(SM_HANDLE* sm, int32_t version_id);
VYR_EXPORT int SM_available_layer_ids_set(SM_HANDLE* sm, int32_t count, const int32_t* layer_ids);
VYR_EXPORT int SM_available_rastercolumn_ids_set(SM_HANDLE* sm, int32_t count, const int32_t* rastercolumn_ids);
VYR_EXPORT int SM_raster_return_id(SM_HANDLE* sm, const QO_RASTERCOLUMN* column, int32_t raster_id);
VYR_EXPORT int SM_rasterband_return_id(SM_HANDLE* sm, const QO_RASTERCOLUMN* column, int32_t rasterband_id);
// The instances table through the handle's connection (DB_instance_scan's modes).
VYR_EXPORT int SM_instance_scan(SM_HANDLE* sm, int32_t mode, DB_INSTANCE_INFO* row);
// A handle in the client's own process without a listener: not offered.
VYR_EXPORT int SM_local_server_open(DB_INSTANCE* inst, const char* instance_name, SM_HANDLE** out);
}  // extern "C"

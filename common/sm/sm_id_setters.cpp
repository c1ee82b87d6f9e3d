// The id setters and returns of older administration programs, the instances scan
// through a handle, and the local handle that is not offered.
#include <cstdint>

#include "sm_internal.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::sm;

namespace {

// Ids come from the DBMS's generators, so there is no next id or pool to keep; a
// back-end that keeps no shared state answers as for every kept row.
int nothing_to_keep() { return shared_state_in_dbms() ? 0 : QO_FUNCTION_NOT_SUPPORTED; }

}  // namespace

int SM_next_state_id_set(SM_HANDLE*, int64_t) { return nothing_to_keep(); }
int SM_next_metadata_id_set(SM_HANDLE*, int64_t) { return nothing_to_keep(); }
int SM_next_locator_id_set(SM_HANDLE*, int64_t) { return nothing_to_keep(); }
int SM_next_version_id_set(SM_HANDLE*, int32_t) { return nothing_to_keep(); }
int SM_available_layer_ids_set(SM_HANDLE*, int32_t, const int32_t*) { return nothing_to_keep(); }
int SM_available_rastercolumn_ids_set(SM_HANDLE*, int32_t, const int32_t*) { return nothing_to_keep(); }
// A raster or band id given back leaves a gap, as a layer id does.
int SM_raster_return_id(SM_HANDLE*, const QO_RASTERCOLUMN*, int32_t) { return nothing_to_keep(); }
int SM_rasterband_return_id(SM_HANDLE*, const QO_RASTERCOLUMN*, int32_t) { return nothing_to_keep(); }

int SM_instance_scan(SM_HANDLE* sm, int32_t mode, DB_INSTANCE_INFO* row) {
  if (!shared_state_in_dbms()) return QO_FUNCTION_NOT_SUPPORTED;
  if (!sm) return QO_INVALID_POINTER;
  return DB_instance_scan(sm->instance, mode, row);
}

int SM_local_server_open(DB_INSTANCE*, const char*, SM_HANDLE**) { return QO_FUNCTION_NOT_SUPPORTED; }

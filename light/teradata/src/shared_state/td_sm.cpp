// The shared-state exports the light build answers itself: the connection id, closing
// the handle and the registration lists (always empty).
#include "sm_handle.h"
#include "sm_internal.h"
#include "vyr/sm_registration.h"
#include "vyr/backend_api.h"
#include "td_instance.h"
#include "vyr/errors.h"

extern "C" {

int SM_server_close(SM_HANDLE* sm, int32_t free_handle) {
  if (!sm || !free_handle) return 0;
  try {
    vyr::sm::close_scans(sm);
    sm_registrations_release(sm);
    vyr::sm::free_lineage_stamps(sm);
    vyr::sm::free_table_locks(sm);
    vyr::sm::free_layer_locks(sm);
    vyr::sm::free_state_locks(sm);
    vyr::sm::handle_free(sm);
  } catch (...) {
  }
  return 0;
}

int64_t SM_shared_info(SM_HANDLE* sm, int32_t code) {
  if (code != SM_INFO_CONNECTION_ID || !sm) return 0;
  return vyr::teradata::db_get_current_vyr_id(sm->instance);
}

int SM_registration_get_list(SM_HANDLE* sm, const MUB_BITMAP*, DB_REGINFO**, int32_t* count) {
  if (!sm) return QO_INVALID_POINTER;
  if (sm->instance && sm->instance->system_tables) return QO_FUNCTION_NOT_SUPPORTED;
  if (count) *count = 0;
  return 0;
}

int SM_registration_get_masked_list(SM_HANDLE* sm, int32_t, int32_t, DB_REGINFO** list, int32_t* count) {
  if (!sm) return QO_INVALID_POINTER;
  if (sm->instance && sm->instance->system_tables) return QO_FUNCTION_NOT_SUPPORTED;
  if (list) *list = nullptr;
  if (count) *count = 0;
  return 0;
}

}  // extern "C"

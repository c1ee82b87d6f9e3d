// Lock exports this back-end answers itself.
#include <new>

#include "pg_lock_scans.h"
#include "pg_locks.h"
#include "sm_internal.h"
#include "vyr/sm_locks.h"
#include "vyr/errors.h"

using namespace vyr::pg;

extern "C" {

// The held lock changes in the DBMS; the local entry keeps the kind and area it was
// placed with.
int SM_lock_modify(SM_HANDLE* sm, int32_t layer_id, int32_t kind, const SM_AREA* area) {
  if (!sm) return QO_INVALID_POINTER;
  if (kind < 0 || kind > 4) return QO_INVALID_PARAM_VALUE;
  if (kind >= 2 && !area) return QO_INVALID_POINTER;
  if (vyr::sm::locks_off(sm)) return 0;
  try {
    int32_t id = vyr::sm::current_id(sm);
    bool held = false;
    for (SmLayerLockNode* n = sm->layer_locks; n && !held; n = n->next)
      held = n->connection_id == id && n->layer_id == layer_id && n->kind != 4;
    if (!held) return QO_NO_LOCKS;
    SM_AREA a = kind >= 2 ? *area : SM_AREA{0, 0, 0, 0};
    return DBS_layer_lock_modify(sm->instance, id, layer_id, kind, a.minx, a.miny, a.maxx, a.maxy);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_state_lock_record(SM_HANDLE* sm, int64_t state_id, int32_t kind) {
  if (!sm) return QO_INVALID_POINTER;
  if (kind < 0 || kind > 6) return QO_INVALID_PARAM_VALUE;
  auto* n = new (std::nothrow) SmStateLockNode{vyr::sm::current_id(sm), state_id, static_cast<int16_t>(kind), 1,
                                               sm->state_locks};
  if (!n) return QO_OUT_OF_MEMORY;
  sm->state_locks = n;
  return 0;
}

// A callback's non-zero answer stops the callbacks; the rest of the rows is read so
// the scan closes, and the answer is returned. A failing scan answers what it had.
int SM_object_locks_find_by_example(SM_HANDLE* sm, const SM_OBJECT_LOCK* example, void*,
                                    SM_OBJECT_LOCK_CALLBACK callback, void* user) {
  if (!sm || !callback) return QO_INVALID_POINTER;
  if (!sm->instance || !sm->instance->open.system_tables) return 0;
  try {
    SM_OBJECT_LOCK ex{};
    if (example) ex = *example;
    SM_OBJECT_LOCK row{};
    int answer = 0;
    for (int rc = DBS_object_locks_scan(sm->instance, 1, &ex, &row, &sm->object_scan); rc == 0;
         rc = DBS_object_locks_scan(sm->instance, 2, &ex, &row, &sm->object_scan))
      if (answer == 0) answer = callback(user, &row);
    return answer;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

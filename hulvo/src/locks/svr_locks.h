// Workers of the lock requests, of the instance-wide lock and process lists and of the
// instance lists and status, and the handlers the request table points at. Handlers
// carry the names of their requests, workers the same names with "svr_".
#pragma once

#include <cstdint>
#include <cstdlib>

#include <vyr/hulvo/lock_records.h>
#include <vyr/hulvo/records.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

// Lists the workers hand out: malloc'ed, null when the count is 0.
template <class Entry>
void lock_list_free(int32_t count, Entry* list) {
  if (count > 0 && list) std::free(list);
}

// ---- layer locks: client type 1 update, 2 shared; area minx, miny, maxx, maxy ----
int32_t svr_layer_lock_add(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type);
int32_t svr_layer_lock_add_area(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type,
                                const double area[4]);
int32_t svr_layer_lock_modify_area(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type,
                                   const double area[4]);
int32_t svr_layer_lock_delete(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column);
int32_t svr_layer_locks_find(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t* count,
                             SVR_LAYER_LOCK_ENTRY** list);
int32_t svr_locks_release_all(SVR_HANDLE* h);

// ---- table locks: mode 1 shared, 2 exclusive ----
int32_t svr_table_lock_add(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mode);
int32_t svr_table_lock_delete(SVR_HANDLE* h, const VYRWCHAR* table);
int32_t svr_table_locks_find(SVR_HANDLE* h, const VYRWCHAR* table, int32_t* count, SVR_TABLE_LOCK_HOLDER** list);

// ---- object locks of the connection: kind 0 shared, 1 exclusive ----
int32_t svr_object_lock_add(SVR_HANDLE* h, const SVR_OBJECT_LOCK* rec, int16_t kind);
int32_t svr_object_lock_delete(SVR_HANDLE* h, const SVR_OBJECT_LOCK* rec);
int32_t svr_object_locks_find(SVR_HANDLE* h, const SVR_OBJECT_LOCK* example, int32_t* count,
                              SVR_OBJECT_LOCK** list);

// ---- row locks of a registered table (state -1 outside versioned tables) ----
int32_t svr_row_lock_add(SVR_HANDLE* h, const VYRWCHAR* table, int64_t count, int64_t* ids, int64_t state_id,
                         int64_t* failed_id);
int32_t svr_row_lock_remove_by_ids(SVR_HANDLE* h, const VYRWCHAR* table, int64_t count, const int64_t* ids,
                                   int64_t state_id, int64_t* failed_id);
// Removes the user's row locks on the table (state -1: in any state).
int32_t row_lock_remove_by_user(SVR_HANDLE* h, const VYRWCHAR* table, int64_t state_id, const VYRWCHAR* user);
// All locks (empty user) or one user's; users is null for one user's. The lists are
// freed with row_lock_list_free.
int32_t svr_row_lock_get(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* user, int64_t* count, int64_t** ids,
                         VYRWCHAR*** users, int32_t* versioned);
void row_lock_list_free(int64_t count, int64_t* ids, VYRWCHAR** users);

// ---- instance-wide lists; on failure the count is 0 and the list null ----
int32_t svr_layer_locks_get_all(SVR_HANDLE* h, int32_t* count, SVR_INSTANCE_LAYER_LOCK** list);
int32_t svr_object_locks_get_all(SVR_HANDLE* h, int32_t* count, SVR_OBJECT_LOCK** list);
int32_t svr_state_locks_get_all(SVR_HANDLE* h, int32_t* count, SVR_INSTANCE_STATE_LOCK** list);
int32_t svr_table_locks_get_all(SVR_HANDLE* h, int32_t* count, SVR_INSTANCE_TABLE_LOCK** list);
int32_t svr_version_locks_get_all(SVR_HANDLE* h, int32_t* count, SVR_INSTANCE_VERSION_LOCK** list);
int32_t svr_process_stats_get_all(SVR_HANDLE* h, int32_t* count, SVR_PROCESS_STATS** list);
int32_t svr_users_get_all(SVR_HANDLE* h, int32_t* count, SVR_USER_ENTRY** list);

// ---- instances and their status (instance_lists.cpp) ----
int32_t instance_get_status(SVR_HANDLE* h, SVR_INSTANCE_STATUS* out);
int32_t instance_set_status(SVR_HANDLE* h, int32_t status);
int32_t instance_list(SVR_HANDLE* h, int32_t* count, DB_INSTANCE_INFO** list);
void instance_list_free(int32_t count, DB_INSTANCE_INFO* list);

// The lock requests and the instance-wide lock and process lists (locks/lock_requests.cpp).
extern const SvrRequestEntry svr_lock_requests[];
extern const int32_t svr_lock_request_count;

// Lock exports of the shared-state manager: layer, state, table and object locks of
// the connection whose handle SM_server_open made. Results are 0 or a negative code:
// -49 a live lock of another connection conflicts, -48 the connection holds no such
// lock. With the handle's no-shared-state flag (READONLY) placing, changing and
// releasing answer 0 and do nothing.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"

extern "C" {

// Row callbacks of the finds, scans and displays: a non-zero answer stops the walk
// and is returned (-4 counts as 0).
typedef int32_t (*SM_LAYER_LOCK_CALLBACK)(void* user, const SM_LAYER_LOCK* lock);
typedef int32_t (*SM_STATE_LOCK_CALLBACK)(void* user, const SM_STATE_LOCK* lock);
typedef int32_t (*SM_TABLE_LOCK_CALLBACK)(void* user, const SM_TABLE_LOCK* lock);
typedef int32_t (*SM_OBJECT_LOCK_CALLBACK)(void* user, const SM_OBJECT_LOCK* lock);
typedef int32_t (*SM_OBJECT_LOCK_ALL_CALLBACK)(SM_HANDLE* sm, void* user, const SM_OBJECT_LOCK* lock);
// Local state locks, newest first, until the callback answers 0.
typedef int32_t (*SM_STATE_LOCK_LOCAL_CALLBACK)(const SM_STATE_LOCK* lock, void* user);

// Layer locks; kinds 2..4 need the area.
VYR_EXPORT int SM_lock_add(SM_HANDLE* sm, int32_t layer_id, int32_t kind, const SM_AREA* area);
VYR_EXPORT int SM_autolock_add(SM_HANDLE* sm, int32_t layer_id, const SM_AREA* area);
VYR_EXPORT int SM_lock_modify(SM_HANDLE* sm, int32_t layer_id, int32_t kind, const SM_AREA* area);
VYR_EXPORT int SM_lock_delete(SM_HANDLE* sm, int32_t layer_id);
VYR_EXPORT int SM_autolock_delete(SM_HANDLE* sm, int32_t layer_id);
VYR_EXPORT int SM_locks_delete_user(SM_HANDLE* sm, int32_t connection_id);
VYR_EXPORT int SM_locks_find_on_layer(SM_HANDLE* sm, int32_t layer_id, void* unused, SM_LAYER_LOCK_CALLBACK callback,
                                      void* user);
VYR_EXPORT int SM_layer_locks_get_all(void* unused, SM_HANDLE* sm, void* user, SM_LAYER_LOCK_CALLBACK callback);
VYR_EXPORT void SM_lock_display(const SM_LAYER_LOCK* lock, VYR_ERRLOG* log, int32_t number, int32_t show_area);
// Without a callback the rows are printed under a heading; the number of rows.
VYR_EXPORT int32_t SM_locks_display_used(SM_HANDLE* sm, SM_LAYER_LOCK_CALLBACK callback, void* user);

// State locks.
VYR_EXPORT int SM_state_lock_add(SM_HANDLE* sm, int64_t state_id, int32_t kind);
VYR_EXPORT int SM_state_lock_delete(SM_HANDLE* sm, int64_t state_id, int32_t automatic);
// Records a lock placed by other means; nothing goes to the DBMS.
VYR_EXPORT int SM_state_lock_record(SM_HANDLE* sm, int64_t state_id, int32_t kind);
VYR_EXPORT void SM_state_locks_delete_user(SM_HANDLE* sm, int32_t connection_id);
VYR_EXPORT void SM_state_locks_scan_local(SM_HANDLE* sm, SM_STATE_LOCK_LOCAL_CALLBACK callback, void* user);
// 1 when some connection marked the state; state -1 releases the kept query.
VYR_EXPORT int SM_state_is_marked(SM_HANDLE* sm, int64_t state_id);
VYR_EXPORT int SM_state_locks_get_all(void* unused, SM_HANDLE* sm, void* user, SM_STATE_LOCK_CALLBACK callback);
VYR_EXPORT void SM_state_lock_display(const SM_STATE_LOCK* lock, VYR_ERRLOG* log, int32_t number, int32_t unused);
VYR_EXPORT int32_t SM_state_locks_display_used(SM_HANDLE* sm, SM_STATE_LOCK_CALLBACK callback, void* user);

// Table locks (1 shared, 2 exclusive).
VYR_EXPORT int SM_table_lock_add(SM_HANDLE* sm, int32_t registration_id, int32_t kind);
VYR_EXPORT int SM_table_lock_delete(SM_HANDLE* sm, int32_t registration_id);
// Shared locks on the registered tables among the names; the others are skipped.
VYR_EXPORT int SM_table_shared_schema_lock_add(SM_HANDLE* sm, int32_t count, const VYRWCHAR* const* names);
VYR_EXPORT int SM_table_locks_delete_user(SM_HANDLE* sm, int32_t connection_id);
VYR_EXPORT int SM_locks_find_on_table(SM_HANDLE* sm, int32_t registration_id, void* unused,
                                      SM_TABLE_LOCK_CALLBACK callback, void* user);
VYR_EXPORT int SM_table_locks_get_all(void* unused, SM_HANDLE* sm, void* user, SM_TABLE_LOCK_CALLBACK callback);
VYR_EXPORT void SM_table_lock_display(const SM_TABLE_LOCK* lock, VYR_ERRLOG* log, int32_t number, int32_t unused);
VYR_EXPORT int32_t SM_table_locks_display_used(SM_HANDLE* sm, SM_TABLE_LOCK_CALLBACK callback, void* user);

// Object locks: the record names the connection, object, type and application.
VYR_EXPORT int SM_object_lock_add(SM_HANDLE* sm, const SM_OBJECT_LOCK* lock, int32_t kind);
VYR_EXPORT int SM_object_lock_delete(SM_HANDLE* sm, const SM_OBJECT_LOCK* lock, int32_t automatic);
VYR_EXPORT int SM_object_locks_delete_user(SM_HANDLE* sm, int32_t connection_id);
// Rows matching the example's non-zero object id, type and application id.
VYR_EXPORT int SM_object_locks_find_by_example(SM_HANDLE* sm, const SM_OBJECT_LOCK* example, void* unused,
                                               SM_OBJECT_LOCK_CALLBACK callback, void* user);
VYR_EXPORT int SM_object_locks_get_all(void* unused, SM_HANDLE* sm, void* user, SM_OBJECT_LOCK_ALL_CALLBACK callback);
VYR_EXPORT void SM_object_lock_display(const SM_OBJECT_LOCK* lock, VYR_ERRLOG* log, int32_t number, int32_t unused);
VYR_EXPORT int32_t SM_object_locks_display_used(SM_HANDLE* sm, SM_OBJECT_LOCK_CALLBACK callback, void* user);

VYR_EXPORT int SM_delete_all_locks(SM_HANDLE* sm, int32_t connection_id);

}  // extern "C"

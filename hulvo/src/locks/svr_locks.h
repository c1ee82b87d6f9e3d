// Workers of the lock requests and of the instance-wide lock and process lists, and the
// handlers the request table points at.
#pragma once

#include <cstdint>
#include <vector>

#include <vyr/hulvo/lock_records.h>

#include "svr_internal.h"

// Layer locks: client type 1 update, 2 shared; area minx, miny, maxx, maxy.
int32_t layer_lock_add(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type);
int32_t layer_lock_add_area(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type,
                            const double area[4]);
int32_t layer_lock_modify_area(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t type,
                               const double area[4]);
int32_t layer_lock_delete(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column);
int32_t layer_locks_find(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                         std::vector<SVR_LAYER_LOCK_ENTRY>* out);
int32_t locks_release_all(SVR_HANDLE* h);

// Table locks: mode 1 shared, 2 exclusive.
int32_t table_lock_add(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mode);
int32_t table_lock_delete(SVR_HANDLE* h, const VYRWCHAR* table);
int32_t table_locks_find(SVR_HANDLE* h, const VYRWCHAR* table, std::vector<SVR_TABLE_LOCK_HOLDER>* out);

// Object locks of the connection: kind 0 shared, 1 exclusive.
int32_t object_lock_add(SVR_HANDLE* h, const SVR_OBJECT_LOCK* rec, int16_t kind);
int32_t object_lock_delete(SVR_HANDLE* h, const SVR_OBJECT_LOCK* rec);
int32_t object_locks_find(SVR_HANDLE* h, const SVR_OBJECT_LOCK* example, std::vector<SVR_OBJECT_LOCK>* out);

// Instance-wide lists; on failure the list is empty.
int32_t layer_locks_get_all(SVR_HANDLE* h, std::vector<SVR_INSTANCE_LAYER_LOCK>* out);
int32_t object_locks_get_all(SVR_HANDLE* h, std::vector<SVR_OBJECT_LOCK>* out);
int32_t state_locks_get_all(SVR_HANDLE* h, std::vector<SVR_INSTANCE_STATE_LOCK>* out);
int32_t table_locks_get_all(SVR_HANDLE* h, std::vector<SVR_INSTANCE_TABLE_LOCK>* out);
int32_t version_locks_get_all(SVR_HANDLE* h, std::vector<SVR_INSTANCE_VERSION_LOCK>* out);
int32_t process_stats_get_all(SVR_HANDLE* h, std::vector<SVR_PROCESS_STATS>* out);
int32_t users_get_all(SVR_HANDLE* h, std::vector<SVR_USER_ENTRY>* out);

// Handlers (request table).
int32_t req_layer_lock_add(SVR_HANDLE* h, int32_t code);
int32_t req_layer_lock_area(SVR_HANDLE* h, int32_t code);  // 10 add, 11 modify
int32_t req_layer_lock_delete(SVR_HANDLE* h, int32_t code);
int32_t req_layer_locks_find(SVR_HANDLE* h, int32_t code);
int32_t req_locks_release_all(SVR_HANDLE* h, int32_t code);
int32_t req_table_lock_add(SVR_HANDLE* h, int32_t code);
int32_t req_table_lock_delete(SVR_HANDLE* h, int32_t code);
int32_t req_table_locks_find(SVR_HANDLE* h, int32_t code);
int32_t req_table_shared_schema_lock_add(SVR_HANDLE* h, int32_t code);
int32_t req_object_lock_add(SVR_HANDLE* h, int32_t code);
int32_t req_object_lock_delete(SVR_HANDLE* h, int32_t code);
int32_t req_object_locks_find(SVR_HANDLE* h, int32_t code);
int32_t req_layer_locks_get_all(SVR_HANDLE* h, int32_t code);
int32_t req_object_locks_get_all(SVR_HANDLE* h, int32_t code);
int32_t req_state_locks_get_all(SVR_HANDLE* h, int32_t code);
int32_t req_table_locks_get_all(SVR_HANDLE* h, int32_t code);
int32_t req_process_stats_get_all(SVR_HANDLE* h, int32_t code);
int32_t req_users_get_all(SVR_HANDLE* h, int32_t code);
int32_t req_version_locks_get_all(SVR_HANDLE* h, int32_t code);

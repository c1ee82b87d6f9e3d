// The requests this build serves, as (code, handler) pairs; every other code of the table
// ends the connection.
#pragma once

#include "svr_internal.h"

struct SvrRequestEntry {
  int32_t code;
  SVR_REQUEST_FN fn;
};

extern const SvrRequestEntry svr_served_requests[];
extern const int32_t svr_served_request_count;
// The registration requests (registry/reg_requests.cpp).
extern const SvrRequestEntry svr_registry_requests[];
extern const int32_t svr_registry_request_count;
// The lock requests and the instance-wide lock and process lists (locks/lock_requests.cpp).
extern const SvrRequestEntry svr_lock_requests[];
extern const int32_t svr_lock_request_count;
// The query-stream requests (query/query_requests.cpp).
extern const SvrRequestEntry svr_query_requests[];
extern const int32_t svr_query_request_count;
// The statistics requests of query streams (query/query_stats.cpp).
extern const SvrRequestEntry svr_query_stats_requests[];
extern const int32_t svr_query_stats_request_count;

// The connection's own requests (transactions, streams, sessions, the instance), for the
// request table; the codes of areas not built yet answer "not available" (svr_unbuilt.cpp).
#pragma once

#include <cstdint>

#include "core/svr_reply.h"

extern const SvrRequestEntry svr_served_requests[];
extern const int32_t svr_served_request_count;

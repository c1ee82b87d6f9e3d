// The requests of areas not built yet: each reads its arguments and answers "not
// available".
#pragma once

#include <cstdint>

#include "core/svr_reply.h"

// Installs their handlers into the request table.
void svr_unbuilt_requests_install(SVR_REQUEST_FN* table, int32_t size);

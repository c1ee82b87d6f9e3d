// The request loop and the request table of every family's requests.
#pragma once

#include <cstdint>

#include "core/svr_reply.h"

// Handler of a request code (0..361), or null outside the table.
SVR_REQUEST_FN svr_request_handler(int32_t code);
// True for every code of the table: each handler answers and keeps the session (the
// requests of areas not built yet read their arguments and answer "not available").
bool svr_request_is_served(int32_t code);
// Serves requests until the client leaves; returns only after a network failure.
void request_loop(SVR_HANDLE* h);

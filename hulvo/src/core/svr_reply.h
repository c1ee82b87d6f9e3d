// Reading the next request code and answering the client: what every handler calls,
// kept below the request table that calls the handlers (server/svr_loop.cpp).
#pragma once

#include <cstdint>

#include "core/svr_handle.h"

struct KxCoordRef;

typedef int32_t (*SVR_REQUEST_FN)(SVR_HANDLE* h, int32_t code);

// A request code and its handler: each request family lists the requests it serves.
struct SvrRequestEntry {
  int32_t code;
  SVR_REQUEST_FN fn;
};

// The next request code; -10 when the channel failed.
int32_t request_read_code(SVR_HANDLE* h, int32_t* code);
// Return code to the client; a lost connection ends the server with status 2.
void send_return_code(SVR_HANDLE* h, int32_t code);
// The same for the 64-bit results of the log-file requests.
void send_return_code64(SVR_HANDLE* h, int64_t code);
// A shape column's coordinate reference in a column reply; a column the back-end gives no
// layer for goes out with an empty one, so the client reads the reply to its end.
int32_t write_column_coordref(SVR_HANDLE* h, const KxCoordRef* ref);

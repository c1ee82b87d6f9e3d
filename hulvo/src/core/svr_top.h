// What the layers below ask of the server's top (server/): the handler of a request code,
// for a plug-in's in-process connection, and the end of a connection whose client is
// gone or out of step. The top registers both once, at namespace scope; nothing below it
// includes its headers.
#pragma once

#include <cstdint>

#include "core/svr_reply.h"

struct SvrTop {
  // The request table: the handler of a code (0..361), null outside it.
  SVR_REQUEST_FN (*request_handler)(int32_t code);
  // Rolls back the open transaction and ends the server with the exit status; never
  // returns.
  void (*connection_end)(SVR_HANDLE* h, int32_t status);
};
struct SvrTopRegistration {
  explicit SvrTopRegistration(const SvrTop& top);
};

// The registered request table's handler of the code; null outside the table.
SVR_REQUEST_FN top_request_handler(int32_t code);
// The registered end of the connection.
[[noreturn]] void top_connection_end(SVR_HANDLE* h, int32_t status);

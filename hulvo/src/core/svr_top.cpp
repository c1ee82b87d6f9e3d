// The server's top as the layers below reach it (core/svr_top.h).
#include "core/svr_top.h"

#include <cstdlib>

namespace {
// Constant-initialised: the registration made during static start-up finds it ready.
SvrTop g_top = {};
}  // namespace

SvrTopRegistration::SvrTopRegistration(const SvrTop& top) { g_top = top; }

SVR_REQUEST_FN top_request_handler(int32_t code) {
  return g_top.request_handler ? g_top.request_handler(code) : nullptr;
}

void top_connection_end(SVR_HANDLE* h, int32_t status) {
  if (g_top.connection_end) g_top.connection_end(h, status);
  std::abort();  // not reached: the top ends the process or the thread
}

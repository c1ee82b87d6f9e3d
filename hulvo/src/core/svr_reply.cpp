// Reading the next request code and answering the client: what every handler calls, kept
// below the request table that calls the handlers. A lost client ends the connection
// through the server's top (core/svr_top.h).
#include <cstdio>

#include <vyr/chan/channel.h>
#include <vyr/chan/shape_records.h>
#include <vyr/errors.h>

#include "core/svr_reply.h"
#include "core/svr_top.h"

int32_t request_read_code(SVR_HANDLE* h, int32_t* code) {
  return CH_read_command(h->channel, code) == 0 ? 0 : QO_NET_FAILURE;
}

namespace {

// After a failed return-code write: a lost client ends the server, anything else is
// reported and the handler goes on.
void return_code_write_failed(SVR_HANDLE* h) {
  if (!h->channel || CH_is_lost(h->channel)) {
    // Reset, aborted, dropped or broken pipe: the client is gone.
    top_connection_end(h, SVR_EXIT_STARTUP);
  }
  std::fputs("Error writing return code to client\n", stderr);
}

}  // namespace

void send_return_code(SVR_HANDLE* h, int32_t code) {
  if (CH_write_long(h->channel, code) != 0) return_code_write_failed(h);
}

void send_return_code64(SVR_HANDLE* h, int64_t code) {
  if (CH_write_int64(h->channel, code) != 0) return_code_write_failed(h);
}

int32_t write_column_coordref(SVR_HANDLE* h, const KxCoordRef* ref) {
  static char empty_text[1] = "";
  KxCoordRef none{};
  none.description = empty_text;
  return CH_write_coordref(h->channel, ref ? ref : &none);
}

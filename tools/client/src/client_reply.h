// Private to the client's sources: how a request call reads its reply's return code and
// gives up on a channel failure.
#pragma once

#include <cstdint>

#include <vyr/chan/channel.h>
#include <vyr/errors.h>

namespace vyr::client {

inline constexpr int32_t kNet = QO_NET_FAILURE;

}  // namespace vyr::client

// A channel call that fails ends the request call with the network failure code.
#define CHECK(expr)               \
  do {                            \
    if ((expr) != 0) return kNet; \
  } while (0)

namespace vyr::client {

// The return code that leads every reply.
inline int32_t read_rc(VYR_CHANNEL* ch) {
  int32_t rc = 0;
  CHECK(CH_read_long(ch, &rc));
  return rc;
}

}  // namespace vyr::client

// What every request handler does with the channel: read all arguments first, answer a
// failed read with -10, and stop at a failed result write.
#pragma once

#include <vyr/errors.h>

#include "svr_internal.h"

// A failed argument read: answer -10 and end the handler.
#define READ_ARG(expr)                     \
  do {                                     \
    if ((expr) != 0) {                     \
      send_return_code(h, QO_NET_FAILURE); \
      return QO_NET_FAILURE;               \
    }                                      \
  } while (0)

// A failed result write ends the handler with -10.
#define WRITE_RESULT(expr)                  \
  do {                                      \
    if ((expr) != 0) return QO_NET_FAILURE; \
  } while (0)

// Code-only reply.
inline int32_t reply(SVR_HANDLE* h, int32_t rc) {
  send_return_code(h, rc);
  return rc;
}

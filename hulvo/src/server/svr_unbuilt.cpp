// The one code of the request table that no request has (279): it carries no arguments,
// answers "not available", and the session goes on.
#include <vyr/errors.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "core/svr_workers.h"
#include "server/svr_unbuilt.h"

namespace {

int32_t request_not_available(SVR_HANDLE* h, int32_t) { return reply(h, QO_OPERATION_NOT_AVAILABLE); }

}  // namespace

void svr_unbuilt_requests_install(SVR_REQUEST_FN* table, int32_t size) {
  if (SVR_REQ_UNASSIGNED_279 < size) table[SVR_REQ_UNASSIGNED_279] = request_not_available;
}
